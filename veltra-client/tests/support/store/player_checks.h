/*
 * Supplies a richly filled player and two groups of checks on players. RichPlayer nests three
 * worlds and fills them with buildings from RichBuilding. ExpectSameSavedState compares a restored
 * player with its source, while ExpectRunnable needs no source and tests the rules one player must
 * keep by itself. Both also examine the workflow's index of port pairs, since it is held apart
 * from the conveyors. A failed ASSERT leaves only the function it stands in, so a calling test
 * goes on unless it checks for that.
 */
#pragma once
// Shared by the store tests: a player that uses every saved field, a
// field-by-field comparison, and the checks every restored player passes.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>

#include "common/json/json.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/player.h"
#include "internal/savegame/codec.h"
#include "internal/store/repair_player.h"
#include "internal/store/save_mapping.h"

namespace veltra::entity {
// Readable failures: a building prints as its save record.
inline void PrintTo(const Building& b, std::ostream* os) {
  *os << json::Encode(store::buildBuildingData(b)).value_or("<unencodable>");
}
}  // namespace veltra::entity

namespace veltra::store::testing {

// The workflow's port-pair index as "a:0->b:1" -> id of the conveyor holding
// the pair. Caller holds Mu.
inline std::map<std::string, std::string> IndexEntries(const entity::Workflow& f) {
  std::map<std::string, std::string> entries;
  for (const auto& [id, c] : f.Connections) {
    // Compares addresses: a conveyor is listed only if the index leads back to that very object.
    // One whose pair is held by another conveyor is left out.
    if (f.IndexedConnection(entity::PortsOf(*c)) != c.get()) continue;
    // A conveyor "c1" from port 0 of "prod" to port 1 of "store" becomes "prod:0->store:1" ->
    // "c1".
    entries.emplace(c->SourceBuildingID + ":" + std::to_string(c->SourcePortIndex) + "->" + c->TargetBuildingID + ":" +
                        std::to_string(c->TargetPortIndex),
                    id);
  }
  // The walk above starts from the conveyors and cannot meet an index entry whose conveyor is
  // gone; the differing counts reveal it. EXPECT is needed here because ASSERT works only in
  // functions that return void.
  EXPECT_EQ(entries.size(), f.IndexedPairs()) << "index entries without a conveyor";
  return entries;
}

// A building with every field set to a value of its own, ports in an order
// that a sort would change.
inline std::shared_ptr<entity::Building> RichBuilding(const std::string& id, const std::string& type) {
  auto b = entity::NewBuilding(id, type, 12.5, -7.25);
  b->BuildingDefID = "def_" + id;
  b->Level = 3;
  b->Status = "working";
  // The zero and the negative amount show whether a save drops or clamps such entries.
  b->InputBuffer = {{"iron", 4}, {"zero", 0}, {"neg", -2}};
  b->OutputBuffer = {{"plate", 5}};
  b->ResourceType = "copper";
  b->BoundRecipe = "recipe_plate";
  // The fractions here, such as 0.375 = 3/8 and 0.625 = 5/8, are exact in binary, so comparing
  // restored buildings with == does not hang on rounding.
  b->CraftProgress = 0.375;
  b->CraftAccum = 1.5;
  b->CraftStartTime = 1700000000123;
  b->StorageMode = "take";
  b->ResourceFilter = "coal";
  b->TechID = "tech_a";
  b->ResearchProgress = 2.5;
  b->ResearchAccum = 0.625;
  b->ConsumedResources = {{"iron", 3}};
  b->Capacity = 250;
  b->Stored = {{"gold", 9}};
  b->IsManualActive = true;
  b->ManualConsumedInputs = {{"wood", 1}};
  // A filler that RichPlayer replaces on its gates; the other buildings keep it, although no world
  // has that id.
  b->LinkedWorldID = "elsewhere";
  b->MirrorBuildingID = "mirror_" + id;
  b->AddInputPort("pz", "iron", "mz");
  b->AddInputPort("pa", "coal", "ma");
  b->AddOutputPort("q2", "plate", "n2");
  b->AddOutputPort("q1", "", "n1");
  b->MaintenanceProgress = 0.125;
  b->MaintenanceAccum = 0.5;
  b->MaintenanceBuffer = {{"oil", 2}};
  b->MaintenanceStartTime = 1700000000456;
  b->MaintenancePaused = true;
  return b;
}

// Root, a child and a grandchild, joined by gate pairs, with conveyors,
// every set, an active research and a token that is not saved.
inline std::shared_ptr<entity::Player> RichPlayer() {
  auto p = entity::NewPlayer("p1", "alice", "secret");
  p->Token = "tok";
  p->UnlockedTechs = {{"t1", true}, {"t0", false}};
  p->UnlockedRecipes = {{"r1", true}};
  p->UnlockedBuildings = {{"b1", true}, {"b2", false}};
  p->AppliedUpgrades = {{"仓库容量提升-1", true}};
  // Both numbers are nonzero, so a restored start time of 0 is seen to be a reset and not a copy.
  p->ActiveResearch = entity::ResearchProgress{"t2", 987, 4};

  auto root = p->GetRootWorld();
  root->Inventory = {{"iron", 100}, {"empty", 0}, {"debt", -3}};
  root->CreatedAt = 1700000000000;
  auto child = entity::NewWorld("w_child", "子世界", "p1", p->RootWorldID);
  child->CreatedAt = 1700000000001;
  child->Inventory = {{"coal", 7}};
  auto grand = entity::NewWorld("w_grand", "深处 <&>", "p1", std::string("w_child"));
  grand->CreatedAt = 1700000000002;

  // Filled without taking the workflow's lock, since no other thread knows this player yet.
  auto& rf = *root->Workflow;
  rf.AddBuilding(RichBuilding("prod", "producer"));
  rf.AddBuilding(RichBuilding("store", "storage_access"));
  auto gate = RichBuilding("gate_down", "world_gate");
  // Overwrites the filler links so that the gates form pairs: gate_down in the root with gate_up
  // in the child, then gate_down2 in the child with gate_up2 in the grandchild.
  gate->LinkedWorldID = "w_child";
  gate->MirrorBuildingID = "gate_up";
  rf.AddBuilding(gate);
  EXPECT_TRUE(rf.AddConnection(entity::NewConnection("c1", "prod", "store", 0, 1, "plate")));
  // Leaves "prod" by port 1, because c1 uses port 0, and has an empty resource.
  EXPECT_TRUE(rf.AddConnection(entity::NewConnection("c2", "prod", "gate_down", 1, 0, "")));

  auto up = RichBuilding("gate_up", "world_gate");
  up->LinkedWorldID = p->RootWorldID;
  up->MirrorBuildingID = "gate_down";
  child->Workflow->AddBuilding(up);
  auto down2 = RichBuilding("gate_down2", "world_gate");
  down2->LinkedWorldID = "w_grand";
  down2->MirrorBuildingID = "gate_up2";
  child->Workflow->AddBuilding(down2);
  EXPECT_TRUE(child->Workflow->AddConnection(entity::NewConnection("c3", "gate_up", "gate_down2", 0, 0, "iron")));

  auto up2 = RichBuilding("gate_up2", "world_gate");
  up2->LinkedWorldID = "w_child";
  up2->MirrorBuildingID = "gate_down2";
  grand->Workflow->AddBuilding(up2);

  p->AddWorld(child);
  p->AddWorld(grand);
  // Comes after the worlds are added, so that the id is known to the player. Choosing the
  // grandchild means a restore that fell back to the root would fail the comparison.
  EXPECT_TRUE(p->SetCurrentWorld("w_grand"));
  return p;
}

// Everything but what is not saved: password, token, the research's start
// time (restored as 0) and locks.
inline void ExpectSameSavedState(const entity::Player& want, const entity::Player& got) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Username, want.Username);
  EXPECT_EQ(got.RootWorldID, want.RootWorldID);
  EXPECT_EQ(got.CurrentWorldID, want.CurrentWorldID);
  EXPECT_EQ(got.UnlockedTechs, want.UnlockedTechs);
  EXPECT_EQ(got.UnlockedRecipes, want.UnlockedRecipes);
  EXPECT_EQ(got.UnlockedBuildings, want.UnlockedBuildings);
  EXPECT_EQ(got.AppliedUpgrades, want.AppliedUpgrades);
  // Must stop on a mismatch, because the block below reads got.ActiveResearch whenever want has
  // one.
  ASSERT_EQ(got.ActiveResearch.has_value(), want.ActiveResearch.has_value());
  if (want.ActiveResearch) {
    EXPECT_EQ(got.ActiveResearch->TechID, want.ActiveResearch->TechID);
    EXPECT_EQ(got.ActiveResearch->Progress, want.ActiveResearch->Progress);
    EXPECT_EQ(got.ActiveResearch->StartTime, 0);
  }
  // Equal sizes, together with finding each wanted key below, prove that the key sets are the
  // same, so surplus worlds need no second loop. Buildings and conveyors are compared in the same
  // way.
  ASSERT_EQ(got.Worlds.size(), want.Worlds.size());
  for (const auto& [key, ww] : want.Worlds) {
    SCOPED_TRACE("world " + key);
    auto it = got.Worlds.find(key);
    ASSERT_NE(it, got.Worlds.end());
    const entity::World& gw = *it->second;
    EXPECT_EQ(gw.ID, ww->ID);
    EXPECT_EQ(gw.Name, ww->Name);
    EXPECT_EQ(gw.PlayerID, ww->PlayerID);
    EXPECT_EQ(gw.ParentWorldID, ww->ParentWorldID);
    EXPECT_EQ(gw.Inventory, ww->Inventory);
    EXPECT_EQ(gw.CreatedAt, ww->CreatedAt);
    const auto& wf = *ww->Workflow;
    const auto& gf = *gw.Workflow;
    ASSERT_EQ(gf.Buildings.size(), wf.Buildings.size());
    for (const auto& [id, b] : wf.Buildings) {
      auto gb = gf.Buildings.find(id);
      ASSERT_NE(gb, gf.Buildings.end()) << id;
      // The maps hold pointers; the dereference makes this compare contents and not addresses.
      EXPECT_EQ(*gb->second, *b);
    }
    ASSERT_EQ(gf.Connections.size(), wf.Connections.size());
    for (const auto& [id, c] : wf.Connections) {
      auto gc = gf.Connections.find(id);
      ASSERT_NE(gc, gf.Connections.end()) << id;
      EXPECT_EQ(*gc->second, *c);
    }
    // Equal conveyors do not prove an equal index, so the index is compared on its own.
    EXPECT_EQ(IndexEntries(gf), IndexEntries(wf));
  }
}

// What any restored player must satisfy for the tick and the handlers.
inline void ExpectRunnable(const entity::Player& p) {
  EXPECT_FALSE(p.ID.empty());
  // Has to be an ASSERT: the at() call two lines down throws when the root is missing.
  ASSERT_TRUE(p.Worlds.contains(p.RootWorldID)) << p.RootWorldID;
  EXPECT_TRUE(p.Worlds.contains(p.CurrentWorldID)) << p.CurrentWorldID;
  EXPECT_FALSE(p.Worlds.at(p.RootWorldID)->ParentWorldID.has_value());
  if (p.ActiveResearch) {
    EXPECT_GE(p.ActiveResearch->Progress, 0);
    EXPECT_LE(p.ActiveResearch->Progress, static_cast<double>(kMaxRestoredNumber));
  }
  const auto bounded = [](const entity::AmountMap& m) {
    for (const auto& [id, v] : m) {
      // Both ends are allowed, and negative amounts pass as long as they stay within the same
      // distance from zero.
      if (v < -kMaxRestoredNumber || v > kMaxRestoredNumber) return false;
    }
    return true;
  };
  for (const auto& [key, w] : p.Worlds) {
    SCOPED_TRACE("world " + key);
    ASSERT_NE(w, nullptr);
    // Parents lead to the root in fewer steps than there are worlds.
    std::string cur = key;
    std::size_t steps = 0;
    // In RichPlayer the walk from w_grand takes two steps: w_child, then the root. In a parent
    // cycle it would never arrive, so the step limit ends it, after four steps for three worlds,
    // and the check below reports the cycle.
    while (cur != p.RootWorldID && steps <= p.Worlds.size()) {
      const auto& parent = p.Worlds.at(cur)->ParentWorldID;
      ASSERT_TRUE(parent.has_value()) << cur;
      ASSERT_TRUE(p.Worlds.contains(*parent)) << *parent;
      cur = *parent;
      ++steps;
    }
    EXPECT_EQ(cur, p.RootWorldID) << "parent cycle";
    EXPECT_TRUE(bounded(w->Inventory));

    const auto& f = *w->Workflow;
    for (const auto& [id, b] : f.Buildings) {
      EXPECT_EQ(id, b->ID);
      EXPECT_NE(b->LinkedWorldID, key) << id << " links its own world";
      // Only these three are held to 0..1: RichBuilding passes with 0.375, 0.625 and 0.125, while
      // its CraftAccum of 1.5 and ResearchProgress of 2.5 are not tested. NaN fails, since it
      // compares false.
      for (double frac : {b->CraftProgress, b->ResearchAccum, b->MaintenanceProgress}) {
        EXPECT_TRUE(frac >= 0 && frac <= 1) << id << " " << frac;
      }
      for (const auto* m : {&b->InputBuffer, &b->OutputBuffer, &b->ConsumedResources, &b->Stored,
                            &b->ManualConsumedInputs, &b->MaintenanceBuffer}) {
        EXPECT_TRUE(bounded(*m)) << id;
      }
      EXPECT_LE(std::abs(b->MaintenanceStartTime), kMaxRestoredNumber);
      EXPECT_LE(std::abs(b->CraftStartTime), kMaxRestoredNumber);
    }
    // With the lookup of each conveyor below, this rules out two conveyors on one port pair as
    // well as index entries left without a conveyor.
    EXPECT_EQ(f.IndexedPairs(), f.Connections.size());
    for (const auto& [id, c] : f.Connections) {
      EXPECT_EQ(id, c->ID);
      EXPECT_TRUE(f.Buildings.contains(c->SourceBuildingID)) << id;
      EXPECT_TRUE(f.Buildings.contains(c->TargetBuildingID)) << id;
      EXPECT_EQ(f.IndexedConnection(entity::PortsOf(*c)), c.get()) << id;
    }
  }
  // And it can be saved again.
  auto again = savegame::Encode(buildSavegameData(*p.Snapshot()));
  // gtest evaluates the streamed text only on failure, so error() is read only when there is an
  // error.
  EXPECT_TRUE(again.has_value()) << again.error().text;
}

}  // namespace veltra::store::testing
