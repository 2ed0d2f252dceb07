#pragma once
// The 4003 push in two steps: the building states are captured under the
// workflow's lock, compactly and into room kept from the capture before,
// and then encoded without any lock, on the thread that sends them. A
// million buildings take a few tens of megabytes of capture against about
// a hundred of JSON, and no quoting or escaping happens under the lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "internal/config/game_config.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/engine/world_layout.h"
#include "internal/protocol/push_payloads.h"

namespace veltra::engine {

struct CapturedStates {
  std::optional<protocol::ActiveResearchState> research;
  std::uint64_t serverTick = 0;
  std::string worldId;
  std::size_t buildings = 0;
  // Per building, in the layout's order (the workflow's map order): its id,
  // its status, then its full inputs and its full outputs, each list led by
  // its count. Counts and lengths are 32-bit, in the machine's byte order.
  std::string texts;
};

// The states of every building of the world, with the player's active
// research when there is one, into `into` (its room reused). The caller
// holds the world's Workflow->Mu (for reading at least) and the layout fits
// it; the player's lock is taken for reading inside.
void CaptureStates(const config::GameConfig& cfg, const entity::Player& player, const entity::World& world,
                   const WorldLayout& layout, std::uint64_t serverTick, CapturedStates& into);

// The encoded 4003 payload of a capture, as the JSON writer would put the
// record; empty when it cannot be encoded. Takes no lock.
std::string EncodeCapturedStates(const CapturedStates& states);

}  // namespace veltra::engine
