/*
 * Walks the tree of worlds below a deleted gate breadth first and detaches each from the player.
 * LinkedSubWorld decides which gates lead down, and the growing list serves as both the queue and
 * the record of worlds already met.
 */
#include "internal/rules/world_cascade.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "internal/domain/entity/building_kind.h"

namespace veltra::rules {

std::shared_ptr<entity::World> LinkedSubWorld(const entity::Player& player, const entity::Building& gate,
                                              std::string_view gateWorldID) {
  if (gate.Type != entity::kKindWorldGate || gate.LinkedWorldID.empty()) return nullptr;
  auto linked = player.GetWorld(gate.LinkedWorldID);
  // The partner gate in a sub-world links back to the parent, whose own parent is a different
  // world, so it is rejected here.
  if (!linked || linked->ParentWorldID != gateWorldID) return nullptr;
  return linked;
}

std::vector<std::string> RemoveWorldsBelow(entity::Player& player, std::shared_ptr<entity::World> top,
                                           const std::string& gateWorldID) {
  std::string rootID;
  {
    auto lock = player.ReadLock();
    rootID = player.RootWorldID;
  }
  std::vector<std::shared_ptr<entity::World>> list;
  // Also stops loops: if A leads to B and B back to A, A is already listed and is not queued
  // again.
  auto listed = [&](const std::string& id) {
    return id == gateWorldID || id == rootID ||
           std::any_of(list.begin(), list.end(), [&](const auto& w) { return w->ID == id; });
  };
  if (!top || listed(top->ID)) return {};
  list.push_back(std::move(top));

  std::vector<std::string> removed;
  // The list grows while it is walked: index, not iterators.
  for (std::size_t i = 0; i < list.size(); ++i) {
    // A copy, since push_back may move the list's elements, and it keeps the world alive until its
    // lock is released after the erase.
    const std::shared_ptr<entity::World> world = list[i];
    std::unique_lock lock(world->Workflow->Mu);
    for (const auto& [id, b] : world->Workflow->Buildings) {
      if (auto sub = LinkedSubWorld(player, *b, world->ID); sub && !listed(sub->ID)) list.push_back(std::move(sub));
    }
    // Taken only after the scan, because LinkedSubWorld calls into the player and needs its lock
    // free.
    auto playerLock = player.WriteLock();
    if (player.CurrentWorldID == world->ID) {
      player.CurrentWorldID = player.Worlds.contains(gateWorldID) ? gateWorldID : rootID;
    }
    player.Worlds.erase(world->ID);
    removed.push_back(world->ID);
  }
  return removed;
}

}  // namespace veltra::rules
