#pragma once
// What placing a building costs the world it stands in, and what deleting
// it gives back.

#include "common/error.h"
#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/world.h"

namespace veltra::rules {

// Takes the definition's base cost out of the world's inventory, all or
// nothing: every entry is compared with the stock before any is subtracted;
// "insufficient resources" otherwise. Takes the world's lock once per
// entry; the caller holds the world's workflow lock for writing (so the tick
// cannot change the stock in between) and no world or player lock.
Result<void> DeductBaseCost(entity::World& world, const config::BuildingDef& def);

// Every refundable good goes back into the world: what the buffers hold and
// the definition's base cost (also when placing it was free). Takes the
// world's lock once per entry; the caller holds the world's workflow lock
// for writing and no world or player lock.
void Refund(entity::World& world, const entity::Building& b, const config::GameConfig& cfg);

}  // namespace veltra::rules
