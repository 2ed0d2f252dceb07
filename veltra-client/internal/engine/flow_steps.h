#pragma once
// The goods flows of one world pass: conveyors, warehouses, storage access
// and trash. Each runs on the tick task with the world's Workflow->Mu held
// for writing.

#include <cstdint>

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/engine/pass_slices.h"
#include "internal/engine/walk_order.h"
#include "internal/engine/world_layout.h"

namespace veltra::engine {

// Moves along every conveyor of the world what its target takes, walking
// the layout's conveyors from a random start; counts each conveyor in
// `slices` when given.
void processConnections(const config::GameConfig& cfg, const entity::Player& player, entity::World& world,
                        const WorldLayout& layout, const RandomSource& random, PassSlices* slices = nullptr);

// Stores the warehouse's input into the world inventory, then fills its
// outgoing conveyors' resources from it.
void processWarehouse(entity::World& world, const WorldLayout& layout, const LaidWarehouse& w,
                      std::int64_t elapsedMs);

// def: the building's own definition, null when the game data has none.
void processStorageAccess(const config::GameConfig& cfg, const config::BuildingDef* def, entity::World& world,
                          entity::Building& b, std::int64_t elapsedMs);

void processTrash(entity::Building& b);

}  // namespace veltra::engine
