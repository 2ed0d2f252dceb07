#pragma once
// Builds the full sync's copy of one building.

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/protocol/building_entry.h"

namespace veltra::handler {

// The caller holds the workflow lock of `world`, the building's world
// (reading is enough), and no world or player lock; a gate's linked world
// is looked up under the player's lock and named under its own.
protocol::BuildingEntry MakeBuildingEntry(const config::GameConfig& cfg, const entity::Player& player,
                                          const entity::World& world, const entity::Building& b);

}  // namespace veltra::handler
