#pragma once
// One research building for one tick: it pays shares of the active
// technology's cost out of its input buffer, one share set per cycle, and
// each finished cycle counts once towards the player's shared progress. The
// cycle that reaches the total unlocks the technology.

#include <cstdint>

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/engine/player_channel.h"
#include "pkg/logger/logger.h"

namespace veltra::engine {

// Runs with the world's Workflow->Mu held for writing and no world or
// player lock; takes the player's lock for writing while it reads and
// changes the research state.
void processResearch(const config::GameConfig& cfg, entity::Player& player, entity::World& world, entity::Building& b,
                     std::int64_t elapsedMs, PlayerChannel& hub, const logger::Logger& log);
// The same with the building's definition already looked up (null when the
// game data has none).
void processResearch(const config::GameConfig& cfg, const config::BuildingDef* def, entity::Player& player,
                     entity::World& world, entity::Building& b, std::int64_t elapsedMs, PlayerChannel& hub,
                     const logger::Logger& log);

}  // namespace veltra::engine
