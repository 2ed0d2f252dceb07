#include "internal/store/repair_player.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "pkg/utils/generate_id.h"

namespace veltra::store {
namespace {

using entity::AmountMap;
using entity::Building;
using entity::Player;
using entity::Workflow;
using entity::World;

std::int64_t Bound(std::int64_t v) { return std::clamp(v, -kMaxRestoredNumber, kMaxRestoredNumber); }

// A non-finite number could never be written to a save again.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

double Fraction(double v) { return std::clamp(Finite(v), 0.0, 1.0); }

void BoundAmounts(AmountMap& m) {
  for (auto& [id, amount] : m) amount = Bound(amount);
}

void RepairNumbers(Building& b) {
  b.X = Finite(b.X);
  b.Y = Finite(b.Y);
  b.CraftProgress = Fraction(b.CraftProgress);
  b.CraftAccum = Finite(b.CraftAccum);
  b.CraftStartTime = Bound(b.CraftStartTime);
  b.ResearchProgress = Finite(b.ResearchProgress);
  b.ResearchAccum = Fraction(b.ResearchAccum);
  b.MaintenanceProgress = Fraction(b.MaintenanceProgress);
  b.MaintenanceAccum = Finite(b.MaintenanceAccum);
  b.MaintenanceStartTime = Bound(b.MaintenanceStartTime);
  for (AmountMap* m : {&b.InputBuffer, &b.OutputBuffer, &b.ConsumedResources, &b.Stored, &b.ManualConsumedInputs,
                       &b.MaintenanceBuffer}) {
    BoundAmounts(*m);
  }
}

std::vector<std::string> SortedKeys(const Player& p) {
  std::vector<std::string> keys;
  keys.reserve(p.Worlds.size());
  for (const auto& [key, w] : p.Worlds) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Worlds are found by their key in Player::Worlds, so parents are followed
// by key. Every chain must end at the root: a chain that ends elsewhere or
// runs in a circle is cut where it goes wrong and hung onto the root.
// Sorted keys make the cut the same on every load of the same file.
void RepairTree(Player& p) {
  p.Worlds.at(p.RootWorldID)->ParentWorldID.reset();
  std::unordered_set<std::string> settled{p.RootWorldID};
  for (const std::string& start : SortedKeys(p)) {
    std::vector<std::string> path;
    std::unordered_set<std::string> onPath;
    std::string cur = start;
    while (!settled.contains(cur)) {
      World& w = *p.Worlds.at(cur);
      path.push_back(cur);
      onPath.insert(cur);
      const auto& parent = w.ParentWorldID;
      if (!parent || !p.Worlds.contains(*parent) || onPath.contains(*parent)) {
        w.ParentWorldID = p.RootWorldID;
        break;
      }
      cur = *parent;
    }
    settled.insert(path.begin(), path.end());
  }
}

}  // namespace

bool JoinsTwoBuildings(const Workflow& flow, const entity::Connection& c) {
  return flow.Buildings.contains(c.SourceBuildingID) && flow.Buildings.contains(c.TargetBuildingID);
}

void KeepOneConveyorPerPair(Workflow& flow) {
  // As many entries as conveyors: each holds its own, nothing to drop.
  if (flow.IndexedPairs() == flow.Connections.size()) return;
  // A port pair holds one conveyor: one that lost its entry to another keeps
  // none, unless the pair has become free.
  std::vector<std::string> doomed;
  for (const auto& [id, c] : flow.Connections) {
    if (!flow.ClaimPorts(*c)) doomed.push_back(id);
  }
  for (const auto& id : doomed) flow.RemoveConnection(id);
}

void RepairBuilding(Building& b, std::string_view worldKey) {
  RepairNumbers(b);
  // The tick would wait on the lock it already holds for this world.
  if (b.LinkedWorldID == worldKey) {
    b.LinkedWorldID.clear();
    b.MirrorBuildingID.clear();
  }
}

void RepairInventory(World& w) { BoundAmounts(w.Inventory); }

void RepairWorld(World& w, std::string_view key) {
  RepairInventory(w);
  Workflow& flow = *w.Workflow;
  for (const auto& [id, b] : flow.Buildings) RepairBuilding(*b, key);
  // Afterwards every connection joins two buildings of the workflow and
  // owns the one index entry under its port pair.
  std::vector<std::string> doomed;
  for (const auto& [id, c] : flow.Connections) {
    if (!JoinsTwoBuildings(flow, *c)) doomed.push_back(id);
  }
  for (const auto& id : doomed) flow.RemoveConnection(id);
  KeepOneConveyorPerPair(flow);
}

void RepairPlayer(Player& p) {
  RepairPlayerItself(p);
  for (auto& [key, w] : p.Worlds) RepairWorld(*w, key);
}

void RepairPlayerItself(Player& p) {
  // A connection not bound to any player carries an empty player id; a
  // player with that id would answer for it.
  if (p.ID.empty()) p.ID = utils::GenerateID();
  if (p.RootWorldID.empty()) p.RootWorldID = p.ID + std::string(entity::kRootWorldSuffix);
  std::erase_if(p.Worlds, [](const auto& entry) { return entry.second == nullptr; });
  if (!p.Worlds.contains(p.RootWorldID)) {
    p.Worlds.emplace(p.RootWorldID,
                     entity::NewWorld(p.RootWorldID, std::string(entity::kRootWorldName), p.ID, std::nullopt));
  }
  RepairTree(p);
  if (!p.Worlds.contains(p.CurrentWorldID)) p.CurrentWorldID = p.RootWorldID;

  if (p.ActiveResearch) {
    double& progress = p.ActiveResearch->Progress;
    progress = std::clamp(Finite(progress), 0.0, static_cast<double>(kMaxRestoredNumber));
  }
}

}  // namespace veltra::store
