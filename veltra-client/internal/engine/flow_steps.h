#pragma once
// The goods flows of one world pass: conveyors, warehouses, storage access
// and trash. Each runs on the tick task with the world's Workflow->Mu held
// for writing.

#include <cstdint>
#include <vector>

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/engine/walk_order.h"

namespace veltra::engine {

// A conveyor leaving a warehouse, which the warehouse fills from the world
// inventory. Kept sorted by warehouse so each warehouse finds its own
// without walking every conveyor of the world.
struct WarehouseFeed {
  const entity::Building* warehouse = nullptr;
  const entity::Connection* conn = nullptr;
};

// Reused buffers of a world pass, so that a tick allocates nothing once
// they have grown to the world's size.
struct FlowScratch {
  std::vector<entity::Connection*> connections;
  std::vector<WarehouseFeed> feeds;
};

// Moves along every conveyor of the world what its target takes, and
// records into scratch.feeds the conveyors that leave warehouses (those with
// a resource), in walk order per warehouse.
void processConnections(const config::GameConfig& cfg, const entity::Player& player, entity::World& world,
                        const RandomSource& random, FlowScratch& scratch);

// Stores the warehouse's input into the world inventory, then fills its
// outgoing conveyors' resources from it. feeds as processConnections left it.
void processWarehouse(const config::GameConfig& cfg, entity::World& world, entity::Building& b,
                      std::int64_t elapsedMs, const std::vector<WarehouseFeed>& feeds);

void processStorageAccess(const config::GameConfig& cfg, entity::World& world, entity::Building& b,
                          std::int64_t elapsedMs);

void processTrash(entity::Building& b);

}  // namespace veltra::engine
