#pragma once
// Goods entering a world gate's input ports appear in the output buffer of
// its mirror gate in the linked world.

#include <memory>
#include <vector>

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/engine/walk_order.h"

namespace veltra::engine {

// For every world of the list, the world's gates send into their mirrors.
// Takes each world's Workflow->Mu for writing, and inside it the linked
// world's; the caller holds no lock. Only the tick task holds two workflow
// locks, so two gates of a pair taking them in opposite orders cannot
// deadlock. `gates` is a reused buffer.
void processWorldGateSyncs(const config::GameConfig& cfg, const entity::Player& player,
                           const std::vector<std::shared_ptr<entity::World>>& worlds, const RandomSource& random,
                           std::vector<entity::Building*>& gates);

// Moves what fits from the gate's input ports into the mirror's output
// buffer. The caller holds both workflows' locks.
void SyncGate(const config::GameConfig& cfg, entity::Building& gate, entity::Building& mirror);

}  // namespace veltra::engine
