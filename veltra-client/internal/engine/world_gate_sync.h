#pragma once
// Goods entering a world gate's input ports appear in the output buffer of
// its mirror gate in the linked world.

#include <memory>
#include <string>
#include <vector>

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/engine/walk_order.h"
#include "internal/engine/world_layout.h"

namespace veltra::engine {

// A world gate of one world as the sync pass finds it.
struct GateRef {
  std::string id;
  std::string linkedWorldID;
};

// For every world of the list, the world's gates send into their mirrors.
// Each gate moves under its own world's and the linked world's
// Workflow->Mu, taken together for writing by the deadlock-avoiding
// std::scoped_lock: the two gates of a pair ask for the same two locks in
// opposite orders. Gates walked one after another into the same world
// share one hold, which lets readers in every few thousand gates; a gate
// touches only itself and its mirror, so what moves is the same. The
// caller holds no lock. `gates` is a reused buffer.
// The worlds' gates are found through their layouts in `layouts`.
void processWorldGateSyncs(const std::shared_ptr<const config::GameConfig>& cfg, const entity::Player& player,
                           const std::vector<std::shared_ptr<entity::World>>& worlds, const RandomSource& random,
                           WorldLayouts& layouts, std::vector<GateRef>& gates);

// Moves what fits from the gate's input ports into the mirror's output
// buffer. The caller holds both workflows' locks.
void SyncGate(const config::GameConfig& cfg, entity::Building& gate, entity::Building& mirror);

}  // namespace veltra::engine
