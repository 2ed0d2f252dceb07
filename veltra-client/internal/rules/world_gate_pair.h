#pragma once
// A world gate's sub-world and entry gate, made together for a new gate in
// the current world. Placing a world-gate building and the world-gate request
// both make them this way.

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "internal/config/game_config.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/world.h"
#include "internal/domain/store.h"

namespace veltra::rules {

// Where a sub-world's entry gate stands.
inline constexpr double kEntryGateX = 400;
inline constexpr double kEntryGateY = 300;

// The data's default resources in list order; a later entry for the same
// resource replaces an earlier one. No lock.
entity::AmountMap DefaultResourceMap(const config::GameConfig& cfg);

struct SubWorld {
  std::shared_ptr<entity::World> world;
  std::shared_ptr<entity::Building> entryGate;
};

// Makes the sub-world of `gate` below `parentWorldID`, stocked with
// `resources`, and its entry gate (definition id `entryDefID`) leading back.
// Sets the link and mirror fields of both gates and adds the entry gate to
// the sub-world. Publishes nothing: the caller adds `gate` to the parent
// world's workflow under its lock, then the world to the player, so no task
// ever sees a gate without its link fields (PublishBuilding). Takes only
// the new world's workflow and world locks, which nobody else can reach yet;
// the caller may hold any lock.
SubWorld MakeSubWorld(entity::Building& gate, std::string worldName, const std::string& playerID,
                      const std::string& parentWorldID, const entity::AmountMap& resources, std::string entryDefID);

// The ids the world-gate request answers with.
struct GatePair {
  std::string worldId;
  std::string parentGateId;
  std::string childGateId;
};

// Places a gate at (x, y) in the player's current world with a new
// sub-world named `worldName` below it, stocked with the default resources.
// Fails with "world name required", "not authenticated" or "no current
// world", changing nothing. Takes the current world's workflow lock, then
// the player's lock inside it; the caller holds no model lock.
Result<GatePair> CreateWorldGate(const config::GameConfig& cfg, const domain::Store& store, std::string_view playerID,
                                 const std::string& worldName, double x, double y);

}  // namespace veltra::rules
