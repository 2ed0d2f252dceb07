#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/workflow.h"

namespace veltra::entity {

// One world of a player: its inventory and its production graph.
//
// The world's own lock guards Name and Inventory; the operations below take
// it themselves, so a caller must not hold it around them. A caller may hold
// the world's Workflow->Mu (lock order: workflow, then world, then player).
// ID, PlayerID, ParentWorldID and CreatedAt are set when the world is made
// and not changed afterwards.
class World {
 public:
  std::string ID;
  std::string Name;
  std::string PlayerID;
  // Absent for the root world; otherwise the world holding the gate that
  // leads here.
  std::optional<std::string> ParentWorldID;
  // Never null.
  std::unique_ptr<entity::Workflow> Workflow = NewWorkflow();
  AmountMap Inventory;
  std::int64_t CreatedAt = 0;  // Unix ms

  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // For code that reads or changes Name or Inventory directly.
  [[nodiscard]] std::shared_lock<std::shared_mutex> ReadLock() const { return std::shared_lock(mu_); }
  [[nodiscard]] std::unique_lock<std::shared_mutex> WriteLock() const { return std::unique_lock(mu_); }

  // Read lock.
  std::string GetName() const;
  // Write lock.
  void SetName(std::string name);

  // Read lock: a copy of the inventory.
  AmountMap GetInventory() const;
  // Write lock: adds the amount to the entry, creating it; a negative amount
  // subtracts without any floor.
  void AddResource(std::string_view resourceID, std::int64_t amount);
  // Write lock: false and no change when the entry (0 if absent) is below
  // the amount; otherwise subtracts and answers true (the entry stays, also
  // at 0).
  bool RemoveResource(std::string_view resourceID, std::int64_t amount);
  // Read lock: the entry, 0 when absent.
  std::int64_t GetResourceAmount(std::string_view resourceID) const;
  // Write lock: sets each given entry, replacing what was there; other
  // entries stay.
  void InitDefaultResources(const AmountMap& resources);
  // No lock: the sum; the world's state plays no part.
  std::int64_t GetTotalStorageCapacity(std::int64_t baseCapacity, std::int64_t upgradeBonus) const;

  // Deep copy with its own, unlocked locks. Takes Workflow->Mu's steady read
  // lock (so never part way through a tick's pass), then the world's lock
  // for reading, and holds them only while the objects are copied; the
  // caller holds neither.
  std::shared_ptr<World> Clone() const;

 private:
  mutable std::shared_mutex mu_;
};

// Empty workflow and inventory, CreatedAt = now in Unix milliseconds.
std::shared_ptr<World> NewWorld(std::string id, std::string name, std::string playerID,
                                std::optional<std::string> parentWorldID);

}  // namespace veltra::entity
