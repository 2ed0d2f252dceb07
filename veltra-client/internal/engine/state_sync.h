#pragma once
// What the pushes 4003 and 4004 carry, built from a player's current world.

#include <cstdint>
#include <vector>

#include "internal/config/game_config.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/engine/push_payloads.h"

namespace veltra::engine {

// The states of every building of the world, with the player's active
// research when there is one. Takes the world's Workflow->Mu for reading,
// releases it, then the player's lock for reading; the caller holds none.
BuildingStateUpdate BuildStateUpdate(const config::GameConfig& cfg, const entity::Player& player,
                                     const entity::World& world, std::uint64_t serverTick);

// The inventory entries to push: all of them on the first visit (no last),
// else those whose amount differs from last (a missing entry counts as 0),
// then those of last that are gone, as 0.
std::vector<InventoryChange> InventoryChanges(const entity::AmountMap& now, const entity::AmountMap* last);

}  // namespace veltra::engine
