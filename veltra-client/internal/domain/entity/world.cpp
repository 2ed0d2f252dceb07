/*
 * Implements the world entity: making one, reading and changing its name and inventory, and deep
 * copying it. Each accessor takes the world's lock itself and hands back copies, so nothing refers
 * to guarded data once the lock is gone. NewWorld fills a world before anyone else can see it and
 * so needs no lock. Clone spans both the workflow and the world, and is the one method here that
 * needs two locks in a fixed order.
 */
#include "internal/domain/entity/world.h"

#include <chrono>
#include <utility>

namespace veltra::entity {

std::shared_ptr<World> NewWorld(std::string id, std::string name, std::string playerID,
                                std::optional<std::string> parentWorldID) {
  auto w = std::make_shared<World>();
  w->ID = std::move(id);
  w->Name = std::move(name);
  w->PlayerID = std::move(playerID);
  w->ParentWorldID = std::move(parentWorldID);
  w->CreatedAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return w;
}

std::string World::GetName() const {
  std::shared_lock lock(mu_);
  return Name;
}

void World::SetName(std::string name) {
  std::unique_lock lock(mu_);
  Name = std::move(name);
}

AmountMap World::GetInventory() const {
  std::shared_lock lock(mu_);
  return Inventory;
}

void World::AddResource(std::string_view resourceID, std::int64_t amount) {
  std::unique_lock lock(mu_);
  AddAmount(Inventory, resourceID, amount);
}

// The check and the subtraction share one write lock, so two callers cannot both spend the same
// stock. With 5 held, asking for 7 answers false and leaves 5. Asking for 0 of an absent resource
// succeeds and creates its entry at 0.
bool World::RemoveResource(std::string_view resourceID, std::int64_t amount) {
  std::unique_lock lock(mu_);
  auto it = Inventory.find(resourceID);
  const std::int64_t have = it == Inventory.end() ? 0 : it->second;
  if (have < amount) return false;
  if (it == Inventory.end()) it = Inventory.emplace(std::string(resourceID), 0).first;
  it->second = SaturatingSub(have, amount);
  return true;
}

std::int64_t World::GetResourceAmount(std::string_view resourceID) const {
  std::shared_lock lock(mu_);
  return AmountOf(Inventory, resourceID);
}

void World::InitDefaultResources(const AmountMap& resources) {
  std::unique_lock lock(mu_);
  // Sets rather than adds: an entry at 5 that is given 20 ends at 20, not 25.
  for (const auto& [id, amount] : resources) Inventory.insert_or_assign(id, amount);
}

std::int64_t World::GetTotalStorageCapacity(std::int64_t baseCapacity, std::int64_t upgradeBonus) const {
  return SaturatingAdd(baseCapacity, upgradeBonus);
}

std::shared_ptr<World> World::Clone() const {
  auto copy = std::make_shared<World>();
  entity::Workflow::Copy objects = Workflow->PrepareCopy();
  {
    // Workflow first, then the world: the tick takes them in that order.
    // The steady lock waits for a tick's pass to end, so the copy is of the
    // world between two passes; under it the objects are only copied into
    // room made before.
    SteadyReadLock flowLock(Workflow->Mu);
    std::shared_lock lock(mu_);
    copy->ID = ID;
    copy->Name = Name;
    copy->PlayerID = PlayerID;
    copy->ParentWorldID = ParentWorldID;
    copy->Inventory = Inventory;
    copy->CreatedAt = CreatedAt;
    Workflow->CopyHeld(objects);
  }
  // Runs after the block above has released both locks, and replaces the empty workflow the new
  // world was constructed with.
  copy->Workflow = std::move(objects).Build();
  return copy;
}

}  // namespace veltra::entity
