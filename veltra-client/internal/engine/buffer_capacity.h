#pragma once
// How much of one resource a building's buffers take. The input figure
// limits conveyor deliveries; both decide the full flags of the state push.

#include <cstdint>
#include <string_view>

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"

namespace veltra::engine {

inline constexpr std::int64_t DefaultBufferCapacity = 6;

// Takes the player's lock for reading for a research building; the caller
// may hold the building's workflow lock but no world or player lock.
// The same with the building's definition already looked up (null when the
// game data has none).
std::int64_t InputBufferCapacity(const config::GameConfig& cfg, const config::BuildingDef* def,
                                 const entity::Player& player, const entity::Building& b,
                                 std::string_view resourceID);
std::int64_t OutputBufferCapacity(const config::BuildingDef* def, const entity::Building& b);
std::int64_t getInputBufferCapacity(const config::GameConfig& cfg, const entity::Player& player,
                                    const entity::Building& b, std::string_view resourceID);

std::int64_t getOutputBufferCapacity(const config::GameConfig& cfg, const entity::Building& b,
                                     std::string_view resourceID);

// The research input capacity for the player's active technology; the caller
// holds the player's lock.
std::int64_t ResearchInputCapacityHeld(const config::GameConfig& cfg, const entity::Player& player,
                                       std::string_view resourceID);

}  // namespace veltra::engine
