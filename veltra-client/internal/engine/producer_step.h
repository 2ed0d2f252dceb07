#pragma once
// One producer for one tick: maintenance paid from the world inventory on a
// wall-clock period, then as many production cycles as the elapsed time,
// the inputs and the output limit allow.

#include <cstdint>

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/world.h"
#include "internal/engine/wall_clock.h"

namespace veltra::engine {

// A cycle starts only while every output fits in the output buffer under
// this amount.
inline constexpr std::int64_t ProducerBufferLimit = 6;

// Runs with the world's Workflow->Mu held for writing and no world or
// player lock.
void processProducer(const config::GameConfig& cfg, entity::World& world, entity::Building& b,
                     std::int64_t elapsedMs, const WallClock& now);
// The same with the building's definition already looked up (null when the
// game data has none).
void processProducer(const config::BuildingDef* def, entity::World& world, entity::Building& b,
                     std::int64_t elapsedMs, const WallClock& now);

}  // namespace veltra::engine
