#pragma once
// The payloads the engine pushes: 4003 building states, 4004 inventory
// changes, 4006 technology unlocks. Members are listed in ascending key
// order, the order the protocol writes map-built objects in.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/fields.h"

namespace veltra::protocol {

struct BuildingState {
  std::string id;
  // Resources at or above the building's input (output) capacity.
  std::vector<std::string> inputBufferFull;
  std::vector<std::string> outputBufferFull;
  std::string status;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"id", &BuildingState::id},
                      json::Field{"inputBufferFull", &BuildingState::inputBufferFull},
                      json::Field{"outputBufferFull", &BuildingState::outputBufferFull},
                      json::Field{"status", &BuildingState::status}};
  }
};

struct ActiveResearchState {
  std::int64_t progress = 0;
  std::string techId;
  std::int64_t totalCycles = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"progress", &ActiveResearchState::progress},
                      json::Field{"techId", &ActiveResearchState::techId},
                      json::Field{"totalCycles", &ActiveResearchState::totalCycles}};
  }
};

// 4003 BUILDING_STATE_UPDATE. EncodeStateUpdate writes this form straight
// from the buildings; the record states it, and tests read pushes into it.
struct BuildingStateUpdate {
  std::optional<ActiveResearchState> activeResearch;  // left out without an active research
  std::vector<BuildingState> buildings;
  std::uint64_t serverTick = 0;
  std::string worldId;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"activeResearch", &BuildingStateUpdate::activeResearch, json::kOmitEmpty},
                      json::Field{"buildings", &BuildingStateUpdate::buildings},
                      json::Field{"serverTick", &BuildingStateUpdate::serverTick},
                      json::Field{"worldId", &BuildingStateUpdate::worldId}};
  }
};

struct InventoryChange {
  // The absolute amount now, never a difference.
  std::int64_t amount = 0;
  std::string resourceId;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"amount", &InventoryChange::amount},
                      json::Field{"resourceId", &InventoryChange::resourceId}};
  }

  friend bool operator==(const InventoryChange&, const InventoryChange&) = default;
};

// 4004 INVENTORY_UPDATE.
struct InventoryUpdate {
  std::vector<InventoryChange> changes;  // never empty
  std::uint64_t serverTick = 0;
  std::string worldId;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"changes", &InventoryUpdate::changes},
                      json::Field{"serverTick", &InventoryUpdate::serverTick},
                      json::Field{"worldId", &InventoryUpdate::worldId}};
  }
};

// 4006 TECH_UNLOCK_NOTIFY. A list the game data does not give is null.
struct TechUnlockNotify {
  std::optional<std::vector<std::string>> newlyUnlockedBuildings;
  std::optional<std::vector<std::string>> newlyUnlockedRecipes;
  std::string techId;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"newlyUnlockedBuildings", &TechUnlockNotify::newlyUnlockedBuildings},
                      json::Field{"newlyUnlockedRecipes", &TechUnlockNotify::newlyUnlockedRecipes},
                      json::Field{"techId", &TechUnlockNotify::techId}};
  }
};

}  // namespace veltra::protocol
