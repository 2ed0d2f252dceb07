#pragma once
// What the pushes 4003 and 4004 carry, built from a player's current world.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/config/game_config.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/engine/world_layout.h"
#include "internal/protocol/push_payloads.h"

namespace veltra::engine {

// The encoded 4003 payload: the states of every building of the world (in
// the workflow's map order, which the layout keeps), with the player's
// active research when there is one: CaptureStates and EncodeCapturedStates
// (state_capture.h) in one. The caller holds the world's Workflow->Mu (for
// reading at least) and the layout fits it; the player's lock is taken for
// reading inside. Empty when it cannot be encoded.
std::string EncodeStateUpdate(const config::GameConfig& cfg, const entity::Player& player,
                              const entity::World& world, const WorldLayout& layout, std::uint64_t serverTick);

// The inventory entries to push: all of them on the first visit (no last),
// else those whose amount differs from last (a missing entry counts as 0),
// then those of last that are gone, as 0.
std::vector<protocol::InventoryChange> InventoryChanges(const entity::AmountMap& now, const entity::AmountMap* last);

}  // namespace veltra::engine
