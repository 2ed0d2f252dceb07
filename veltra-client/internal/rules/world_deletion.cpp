#include "internal/rules/world_deletion.h"

#include <mutex>
#include <string>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/rules/player_world.h"
#include "internal/rules/rules.h"

namespace veltra::rules {
namespace {

// A sub-world counts as empty when it holds nothing but the gate that leads
// back to its parent; a gate leading further down, or any other building,
// would leave goods or worlds behind. Caller holds the world's workflow Mu.
bool HoldsOnlyEntryGate(const entity::World& w) {
  const auto& buildings = w.Workflow->Buildings;
  if (buildings.empty()) return true;
  if (buildings.size() > 1) return false;
  const auto& b = *buildings.begin()->second;
  return b.Type == entity::kKindWorldGate && w.ParentWorldID && b.LinkedWorldID == *w.ParentWorldID;
}

}  // namespace

Result<std::shared_ptr<entity::World>> DeleteWorld(const domain::Store& store, std::string_view playerID,
                                                   std::string_view worldID) {
  auto found = FindPlayer(store, playerID);
  if (!found) return std::unexpected(std::move(found.error()));
  entity::Player& player = **found;
  if (worldID == player.RootWorldID) return Fail("cannot delete root world");
  auto world = player.GetWorld(worldID);
  if (!world) return Fail(kWorldNotFound);

  {
    // Held until the world has left the player, so nothing can be placed in
    // it between the check and the removal.
    std::unique_lock lock(world->Workflow->Mu);
    if (!HoldsOnlyEntryGate(*world)) return Fail("world must be empty before deletion");
    // One write lock for both, so a switch to this world cannot slip in
    // between and leave the player with a current world that is gone.
    auto playerLock = player.WriteLock();
    if (player.CurrentWorldID == world->ID) player.CurrentWorldID = player.RootWorldID;
    player.Worlds.erase(world->ID);
  }

  if (world->ParentWorldID) {
    if (auto parent = player.GetWorld(*world->ParentWorldID)) {
      auto& wf = *parent->Workflow;
      std::unique_lock lock(wf.Mu);
      std::string gateID;
      for (const auto& [id, b] : wf.Buildings) {
        if (b->Type == entity::kKindWorldGate && b->LinkedWorldID == world->ID) {
          gateID = id;
          break;
        }
      }
      if (!gateID.empty()) wf.RemoveBuilding(gateID);
    }
  }
  return world;
}

}  // namespace veltra::rules
