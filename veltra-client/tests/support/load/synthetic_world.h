#pragma once
// Synthetic game worlds for the load runs and the benchmarks: a repeating
// block of ten buildings (three collectors, two manufacturers with
// maintenance, a warehouse, storage access in both modes, research, trash
// and, in every tenth block, a world gate into a child world) joined by
// about 1.3 conveyors per building, with game data made in code to match.

#include <cstddef>
#include <memory>
#include <string>

#include "internal/config/game_config.h"
#include "internal/domain/entity/player.h"

namespace veltra::load {

// The game data the synthetic buildings refer to.
config::GameConfig SyntheticGameData();

struct SyntheticGame {
  std::shared_ptr<entity::Player> player;
  // Buildings of every world of the player (the root world and the gates' child world).
  std::size_t buildings = 0;
  std::size_t conveyors = 0;
};

// A player "p1" whose root world (the current one) holds about `buildings`
// buildings, rounded up to whole blocks; the gates' mirrors are in a child world.
SyntheticGame BuildSyntheticGame(std::size_t buildings);

// Resident bytes of this process (from /proc/self/statm), 0 when unreadable.
std::size_t ResidentBytes();

}  // namespace veltra::load
