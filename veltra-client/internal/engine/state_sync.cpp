/*
 * Builds push contents: the building states by capturing and encoding in one call, the inventory
 * by comparing two snapshots.
 */
#include "internal/engine/state_sync.h"

#include "internal/engine/state_capture.h"

namespace veltra::engine {

std::string EncodeStateUpdate(const config::GameConfig& cfg, const entity::Player& player,
                              const entity::World& world, const WorldLayout& layout, std::uint64_t serverTick) {
  CapturedStates states;
  CaptureStates(cfg, player, world, layout, serverTick, states);
  return EncodeCapturedStates(states);
}

// With last {a: 5, b: 2} and now {a: 5, c: 1}, the changes are c as 1, then b as 0.
std::vector<protocol::InventoryChange> InventoryChanges(const entity::AmountMap& now, const entity::AmountMap* last) {
  std::vector<protocol::InventoryChange> changes;
  for (const auto& [r, amount] : now) {
    if (!last || entity::AmountOf(*last, r) != amount) changes.push_back({amount, r});
  }
  if (last) {
    for (const auto& [r, amount] : *last) {
      if (!now.contains(r)) changes.push_back({0, r});
    }
  }
  return changes;
}

}  // namespace veltra::engine
