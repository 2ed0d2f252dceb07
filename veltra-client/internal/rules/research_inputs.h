#pragma once
// Switching or clearing the research drops the conveyors that feed research
// buildings, so goods meant for the old research stop flowing in.

#include <cstddef>
#include <optional>

#include "internal/domain/entity/player.h"

namespace veltra::rules {

// Removes every conveyor of the player's root world that ends at a research
// building; research buildings of other worlds keep theirs. The number
// removed, or nullopt when the player has no root world. Takes the root
// world's workflow lock for writing; the caller holds no model lock.
std::optional<std::size_t> ClearResearchInputs(const entity::Player& player);

}  // namespace veltra::rules
