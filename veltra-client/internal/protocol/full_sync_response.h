#pragma once
// The full-sync reply (4002): the player's current world, its worlds and
// research, and the game data snapshot. Every member of the record is a copy,
// so it is encoded after every lock is released.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json/json.h"
#include "internal/protocol/amount_entry.h"
#include "internal/protocol/building_entry.h"
#include "internal/protocol/game_config_snapshot.h"
#include "internal/protocol/world_messages.h"

namespace veltra::protocol {

struct ConnectionEntry {
  std::string id;
  std::string sourceBuildingId;
  std::string targetBuildingId;
  std::int64_t sourcePortIndex = 0;
  std::int64_t targetPortIndex = 0;
  std::string resourceId;

  static constexpr auto JsonFields() {
    using E = ConnectionEntry;
    return std::tuple{json::Field{"id", &E::id},
                      json::Field{"sourceBuildingId", &E::sourceBuildingId},
                      json::Field{"targetBuildingId", &E::targetBuildingId},
                      json::Field{"sourcePortIndex", &E::sourcePortIndex},
                      json::Field{"targetPortIndex", &E::targetPortIndex},
                      json::Field{"resourceId", &E::resourceId}};
  }
};

struct ActiveResearchEntry {
  std::string techId;
  std::int64_t progress = 0;  // completed cycles, fraction dropped
  std::int64_t totalCycles = 0;

  static constexpr auto JsonFields() {
    using E = ActiveResearchEntry;
    return std::tuple{json::Field{"techId", &E::techId}, json::Field{"progress", &E::progress},
                      json::Field{"totalCycles", &E::totalCycles}};
  }
};

// The reply's first two members, the lists of BuildingEntry and
// ConnectionEntry records, are written straight from the workflow while its
// lock is held (lists of copies would outgrow the reply itself in a large
// world); this record's members follow them.
inline constexpr std::string_view kFullSyncBuildingsKey = "buildings";
inline constexpr std::string_view kFullSyncConnectionsKey = "connections";

struct FullSyncResponse {
  std::vector<AmountEntry> inventory;
  std::vector<std::string> unlockedTechs;
  std::int64_t serverTick = 0;
  GameConfigSnapshot gameConfig;
  std::vector<WorldEntry> worlds;
  std::string currentWorldId;
  std::string rootWorldId;
  std::int64_t storageCapacity = 0;
  // Only while the player has an active research.
  std::optional<ActiveResearchEntry> activeResearch;

  static constexpr auto JsonFields() {
    using R = FullSyncResponse;
    return std::tuple{json::Field{"inventory", &R::inventory},
                      json::Field{"unlockedTechs", &R::unlockedTechs},
                      json::Field{"serverTick", &R::serverTick},
                      json::Field{"gameConfig", &R::gameConfig},
                      json::Field{"worlds", &R::worlds},
                      json::Field{"currentWorldId", &R::currentWorldId},
                      json::Field{"rootWorldId", &R::rootWorldId},
                      json::Field{"storageCapacity", &R::storageCapacity},
                      json::Field{"activeResearch", &R::activeResearch, json::kOmitEmpty}};
  }
};

}  // namespace veltra::protocol
