#pragma once
// Placing a building in the player's current world, and deleting one with
// the worlds below it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/domain/store.h"
#include "pkg/logger/logger.h"

namespace veltra::rules {

// Adds `building` to `world` and `subWorld` (when not null) to the player,
// both under the world's workflow lock held for writing: the lock that
// removing a world holds, so nothing is placed in a world already gone and
// no sub-world is left without its parent. "no current world" when `world`
// has left the player. Takes that workflow lock, then the player's lock
// inside it; the caller holds no model lock.
Result<void> PublishBuilding(entity::Player& player, entity::World& world, std::shared_ptr<entity::Building> building,
                             std::shared_ptr<entity::World> subWorld);

// Places a building of definition `defID` at (x, y) in the current world of
// the player `playerID` and answers its id. `deductCost`: the base cost is
// paid first, all or nothing. A world gate comes with its sub-world and
// entry gate. Fails with "unknown building: <id>", "not authenticated", "no
// current world" or "insufficient resources", changing nothing. Takes the
// workflow lock of the current world (twice, one after the other) and the
// player's lock, never together but in that order; the caller holds no
// model lock.
Result<std::string> PlaceBuilding(const logger::Logger& log, const config::GameConfig& cfg, const domain::Store& store,
                                  std::string_view playerID, const std::string& defID, double x, double y,
                                  bool deductCost);

// Deletes the building `buildingID` of the player's current world with its
// conveyors, refunds it, and when it is a gate leading down removes the
// worlds below it; answers the ids of the removed worlds. Fails with "not
// authenticated", "no current world" or "building not found". Takes the
// world's workflow lock for writing, releases it, then the workflow lock of
// each world below in turn; the caller holds no model lock.
Result<std::vector<std::string>> DeleteBuilding(const logger::Logger& log, const config::GameConfig& cfg,
                                                const domain::Store& store, std::string_view playerID,
                                                const std::string& buildingID);

}  // namespace veltra::rules
