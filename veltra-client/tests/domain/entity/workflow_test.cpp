/*
 * Checks a workflow's buildings and conveyors together with the index that maps each port pair to
 * one conveyor. Conveyors enter either through AddConnection, which can refuse them, or through
 * RestoreConnection, which takes records as a save holds them, even two for one pair or one to an
 * absent building. The tests then remove, replace, claim or copy, and compare the Connections map
 * with the index, since the two must stay in step. Copies are made in one go with Clone, or in
 * steps: PrepareCopy, then CopyHeld under the steady read lock, then Build.
 */
#include "internal/domain/entity/workflow.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace veltra::entity {
namespace {

// The id of the conveyor holding the port pair in the index, empty when none does.
std::string Holder(const Workflow& wf, std::string_view from, std::int64_t fromPort, std::string_view to,
                   std::int64_t toPort) {
  // The key lists each building next to its port, while a Connection lists both buildings first
  // and then both ports.
  const Connection* c = wf.IndexedConnection({from, fromPort, to, toPort});
  return c ? c->ID : "";
}

// Buildings a, b, c; connections are added in order and each outcome checked.
struct AddCase {
  std::string name;
  std::vector<Connection> first;  // stored beforehand as a save holds them
  Connection add;
  std::string wantError;  // empty: success
};

// GoogleTest builds a new fixture for each test, so each starts with buildings a, b and c, no
// conveyors and an empty index.
class WorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* id : {"a", "b", "c"}) wf_.AddBuilding(NewBuilding(id, "producer", 0, 0));
  }

  // Every connection holds the index entry of its own port pair.
  void ExpectIndexConsistent() const {
    // Equal counts rule out stale entries, and the lookups below rule out missing or wrong ones.
    // This fails by design while two records share a port pair, so tests in that state count
    // IndexedPairs directly.
    EXPECT_EQ(wf_.IndexedPairs(), wf_.Connections.size());
    for (const auto& [id, c] : wf_.Connections) EXPECT_EQ(wf_.IndexedConnection(PortsOf(*c)), c.get()) << id;
  }

  Workflow wf_;
};

TEST_F(WorkflowTest, AddConnectionChecksInOrder) {
  // The fields run id, source, target, source port, target port, resource: c1 goes from port 0 of
  // a to port 1 of b.
  const Connection ab{"c1", "a", "b", 0, 1, "iron"};
  const std::vector<AddCase> cases = {
      {"fresh pair", {}, ab, ""},
      {"same ports other resource",
       {ab},
       {"c2", "a", "b", 0, 1, "copper"},
       "connection already exists between these ports"},
      {"other target port", {ab}, {"c2", "a", "b", 0, 2, "iron"}, ""},
      {"other source port", {ab}, {"c2", "a", "b", 1, 1, "iron"}, ""},
      {"reverse direction", {ab}, {"c2", "b", "a", 1, 0, "iron"}, ""},
      {"missing source", {}, {"c2", "x", "b", 0, 0, ""}, "source building x not found"},
      {"missing target", {}, {"c2", "a", "y", 0, 0, ""}, "target building y not found"},
      {"both missing reports source", {}, {"c2", "x", "y", 0, 0, ""}, "source building x not found"},
      {"duplicate beats missing buildings",
       {{"c1", "x", "y", 0, 0, ""}},
       {"c2", "x", "y", 0, 0, ""},
       "connection already exists between these ports"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Workflow wf;
    for (const char* id : {"a", "b", "c"}) wf.AddBuilding(NewBuilding(id, "producer", 0, 0));
    // RestoreConnection makes no check for the buildings, which lets the last case store a
    // conveyor between the absent x and y. Each case gets a copy of its own, as the table is
    // const.
    for (const auto& c : tc.first) wf.RestoreConnection(std::make_shared<Connection>(c));
    const auto before = wf.Connections.size();
    auto r = wf.AddConnection(std::make_shared<Connection>(tc.add));
    if (tc.wantError.empty()) {
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(wf.Connections.at(tc.add.ID)->ResourceID, tc.add.ResourceID);
      EXPECT_EQ(wf.IndexedConnection(PortsOf(tc.add)), wf.Connections.at(tc.add.ID).get());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text, tc.wantError);
      EXPECT_EQ(wf.Connections.size(), before);
      // A refused conveyor must leave no trace in the index either. The stored conveyors of a case
      // have distinct pairs, so one count serves for both.
      EXPECT_EQ(wf.IndexedPairs(), before);
    }
  }
}

// Ids a save may hold can contain the characters a written-out key would use
// as separators; two different port pairs must never count as one.
TEST(PortPairTest, PairsDifferInAnyOfTheirFourFields) {
  Workflow wf;
  // Written out as text, c1 (a, port 0, to b:1->c, port 2) and c2 (a:0->b, port 1, to c, port 2)
  // would both read a:0->b:1->c:2. Comparing the four fields one by one keeps them apart.
  for (const char* id : {"a", "a:0->b", "b", "b:1->c", "c"}) wf.AddBuilding(NewBuilding(id, "producer", 0, 0));
  ASSERT_TRUE(wf.AddConnection(NewConnection("c1", "a", "b:1->c", 0, 2, "")));
  EXPECT_TRUE(wf.AddConnection(NewConnection("c2", "a:0->b", "c", 1, 2, "")));
  // Differs from c1 only in the sign of the target port, so the sign has to count too.
  EXPECT_TRUE(wf.AddConnection(NewConnection("c3", "a", "b:1->c", 0, -2, "")));
  EXPECT_EQ(wf.IndexedPairs(), 3u);
  EXPECT_EQ(Holder(wf, "a", 0, "b:1->c", 2), "c1");
  EXPECT_EQ(Holder(wf, "a:0->b", 1, "c", 2), "c2");
  EXPECT_EQ(Holder(wf, "a", 0, "b:1->c", -2), "c3");
  EXPECT_EQ(Holder(wf, "a", 0, "b", 1), "");
}

TEST_F(WorkflowTest, RemoveBuildingTakesItsConnectionsOnly) {
  ASSERT_TRUE(wf_.AddConnection(NewConnection("in", "a", "b", 0, 0, "iron")));
  ASSERT_TRUE(wf_.AddConnection(NewConnection("out", "b", "c", 0, 0, "iron")));
  ASSERT_TRUE(wf_.AddConnection(NewConnection("other", "a", "c", 1, 1, "iron")));
  // Building b is the target of "in" and the source of "out", so both ends must be looked at;
  // "other" runs from a to c and stays.
  wf_.RemoveBuilding("b");
  EXPECT_EQ(wf_.FindBuilding("b"), nullptr);
  EXPECT_EQ(wf_.Connections.size(), 1u);
  EXPECT_TRUE(wf_.Connections.contains("other"));
  ExpectIndexConsistent();
  // The freed port pair can be connected again.
  wf_.AddBuilding(NewBuilding("b", "producer", 0, 0));
  // This succeeds only if removing b also dropped the index entry of "in"; a leftover entry would
  // make it a duplicate. Building b has to be back first, or the target would be reported as not
  // found.
  EXPECT_TRUE(wf_.AddConnection(NewConnection("again", "a", "b", 0, 0, "iron")));
}

TEST_F(WorkflowTest, RemoveAbsentBuildingStillRemovesItsConnections) {
  // A restored save may hold a connection to a building that is not there.
  wf_.RestoreConnection(NewConnection("dangling", "a", "ghost", 0, 0, "iron"));
  // The removal cannot stop early when the building is not found, or the conveyor would keep its
  // index entry for good.
  wf_.RemoveBuilding("ghost");
  EXPECT_TRUE(wf_.Connections.empty());
  EXPECT_EQ(wf_.IndexedPairs(), 0u);
  EXPECT_EQ(wf_.Buildings.size(), 3u);
}

TEST_F(WorkflowTest, RemoveConnection) {
  ASSERT_TRUE(wf_.AddConnection(NewConnection("c1", "a", "b", 0, 0, "iron")));
  wf_.RemoveConnection("nope");
  EXPECT_EQ(wf_.Connections.size(), 1u);
  wf_.RemoveConnection("c1");
  EXPECT_TRUE(wf_.Connections.empty());
  EXPECT_EQ(wf_.IndexedPairs(), 0u);
}

TEST_F(WorkflowTest, TwoRecordsForOnePortPairNeverUnindexEachOther) {
  // A save can hold two connections for one port pair: the later takes the
  // index entry. Removing the earlier must leave the later findable.
  wf_.RestoreConnection(NewConnection("old", "a", "b", 0, 0, "iron"));
  wf_.RestoreConnection(NewConnection("new", "a", "b", 0, 0, "copper"));
  EXPECT_EQ(Holder(wf_, "a", 0, "b", 0), "new");
  EXPECT_EQ(wf_.IndexedPairs(), 1u);
  // Removing a conveyor may clear the index entry only if that entry leads to this very conveyor.
  // Clearing by port pair alone would leave "new" stored but unindexed, and the add below would be
  // let through.
  wf_.RemoveConnection("old");
  EXPECT_EQ(Holder(wf_, "a", 0, "b", 0), "new");
  EXPECT_FALSE(wf_.AddConnection(NewConnection("third", "a", "b", 0, 0, "")));
  wf_.RemoveConnection("new");
  EXPECT_EQ(wf_.IndexedPairs(), 0u);
}

TEST_F(WorkflowTest, ClaimPortsOnlyTakesAFreePair) {
  wf_.RestoreConnection(NewConnection("old", "a", "b", 0, 0, "iron"));
  wf_.RestoreConnection(NewConnection("new", "a", "b", 0, 0, "copper"));
  EXPECT_FALSE(wf_.ClaimPorts(*wf_.Connections.at("old")));
  // Claiming a pair the conveyor already holds counts as success and changes nothing.
  EXPECT_TRUE(wf_.ClaimPorts(*wf_.Connections.at("new")));
  EXPECT_EQ(Holder(wf_, "a", 0, "b", 0), "new");
  wf_.RemoveConnection("new");
  // Removing the holder frees the pair but does not hand it to the other record; "old" stays
  // unindexed until it claims the pair.
  EXPECT_TRUE(wf_.ClaimPorts(*wf_.Connections.at("old")));
  ExpectIndexConsistent();
}

TEST_F(WorkflowTest, CloneKeepsWhichConveyorHoldsAPair) {
  wf_.RestoreConnection(NewConnection("old", "a", "b", 0, 0, "iron"));
  wf_.RestoreConnection(NewConnection("new", "a", "b", 0, 0, "copper"));
  // Both records are in the Connections map, which does not tell which one holds the pair. The
  // copy has to carry that over from the original's index.
  auto copy = wf_.Clone();
  // The copy's entry leads to its own conveyor, not the original's.
  EXPECT_EQ(copy->IndexedConnection({"a", 0, "b", 0}), copy->Connections.at("new").get());
  EXPECT_EQ(copy->IndexedPairs(), 1u);
  copy->RemoveConnection("new");
  // "old" is still among the copy's conveyors here, but it never held the pair.
  EXPECT_EQ(copy->IndexedPairs(), 0u);
  EXPECT_EQ(Holder(wf_, "a", 0, "b", 0), "new");
}

TEST_F(WorkflowTest, ReplacingAConnectionIdReleasesItsOldPorts) {
  ASSERT_TRUE(wf_.AddConnection(NewConnection("c1", "a", "b", 0, 0, "iron")));
  // The id c1 moves from the pair a to b over to a to c. The entry of the first pair must go with
  // the replaced conveyor, otherwise c2 below would be refused for a conveyor that is no longer
  // stored.
  ASSERT_TRUE(wf_.AddConnection(NewConnection("c1", "a", "c", 0, 0, "iron")));
  ExpectIndexConsistent();
  EXPECT_TRUE(wf_.AddConnection(NewConnection("c2", "a", "b", 0, 0, "iron")));
}

TEST_F(WorkflowTest, AddBuildingReplacesSameId) {
  auto second = NewBuilding("a", "warehouse", 5, 6);
  wf_.AddBuilding(second);
  // A null building is ignored, so the count stays at three.
  wf_.AddBuilding(nullptr);
  EXPECT_EQ(wf_.Buildings.size(), 3u);
  EXPECT_EQ(wf_.FindBuilding("a"), second.get());
}

TEST_F(WorkflowTest, CloneIsDeep) {
  ASSERT_TRUE(wf_.AddConnection(NewConnection("c1", "a", "b", 0, 0, "iron")));
  wf_.FindBuilding("a")->OutputBuffer["iron"] = 4;

  auto copy = wf_.Clone();
  ASSERT_EQ(copy->Buildings.size(), 3u);
  // The pointers must differ while the buildings they lead to are equal: the copy owns its
  // objects.
  EXPECT_NE(copy->FindBuilding("a"), wf_.FindBuilding("a"));
  EXPECT_EQ(*copy->FindBuilding("a"), *wf_.FindBuilding("a"));
  EXPECT_NE(copy->Connections.at("c1"), wf_.Connections.at("c1"));
  EXPECT_EQ(copy->IndexedConnection({"a", 0, "b", 0}), copy->Connections.at("c1").get());
  EXPECT_EQ(copy->IndexedPairs(), 1u);

  copy->FindBuilding("a")->OutputBuffer["iron"] = 9;
  copy->Connections.at("c1")->ResourceID = "copper";
  // This takes c1 out of the copy and its index; the original's index must still lead to its own
  // c1.
  copy->RemoveBuilding("b");
  EXPECT_EQ(wf_.FindBuilding("a")->OutputBuffer.at("iron"), 4);
  EXPECT_EQ(wf_.Connections.at("c1")->ResourceID, "iron");
  EXPECT_EQ(Holder(wf_, "a", 0, "b", 0), "c1");

  wf_.FindBuilding("c")->Status = "working";
  EXPECT_EQ(copy->FindBuilding("c")->Status, "idle");
  // The copy's lock is its own and free.
  EXPECT_TRUE(copy->Mu.try_lock());
  copy->Mu.unlock();
}


// Two workflows hold equal buildings and conveyors under the same ids, and
// the same conveyor holds each port pair.
void ExpectSameObjects(const Workflow& got, const Workflow& want) {
  // With equal counts, finding each wanted id in got is enough to show that got holds nothing
  // extra.
  ASSERT_EQ(got.Buildings.size(), want.Buildings.size());
  for (const auto& [id, b] : want.Buildings) {
    const Building* copy = got.FindBuilding(id);
    ASSERT_NE(copy, nullptr) << id;
    EXPECT_EQ(*copy, *b) << id;
  }
  ASSERT_EQ(got.Connections.size(), want.Connections.size());
  for (const auto& [id, c] : want.Connections) {
    auto it = got.Connections.find(id);
    ASSERT_NE(it, got.Connections.end()) << id;
    EXPECT_EQ(*it->second, *c) << id;
    // The holders are compared by id, since the two workflows own different objects. Either may be
    // null, when no conveyor holds the pair.
    const Connection* holder = want.IndexedConnection(PortsOf(*c));
    const Connection* copyHolder = got.IndexedConnection(PortsOf(*c));
    EXPECT_EQ(copyHolder ? copyHolder->ID : "", holder ? holder->ID : "") << id;
  }
  EXPECT_EQ(got.IndexedPairs(), want.IndexedPairs());
}

// The copy in steps is of the workflow as CopyHeld finds it, whatever came
// between the two steps: the first copies are brought up to date in place,
// and a building or conveyor that came or went makes CopyHeld list anew.
struct CopyStepsCase {
  std::string name;
  // Runs under the write lock, after PrepareCopy and before CopyHeld.
  std::function<void(Workflow&)> between;
};

TEST_F(WorkflowTest, CopyInStepsIsOfTheWorkflowAsCopyHeldFindsIt) {
  const std::string longText(40, 'x');  // beyond a string's own room
  const std::vector<CopyStepsCase> cases = {
      {"nothing", [](Workflow&) {}},
      {"buffers grow and status changes",
       [](Workflow& wf) {
         Building& a = *wf.FindBuilding("a");
         a.OutputBuffer = {{"iron", 9}, {"copper", 2}, {"tin", 1}};
         a.InputBuffer["coal"] = 3;
         a.Status = "working";
         a.CraftProgress = 0.5;
       }},
      {"buffers shrink", [](Workflow& wf) { wf.FindBuilding("a")->OutputBuffer.clear(); }},
      {"ports and long texts",
       [&](Workflow& wf) {
         Building& b = *wf.FindBuilding("b");
         b.AddInputPort("p9", "iron", "");
         b.BoundRecipe = longText;
         wf.FindBuilding("a")->InputPorts.clear();
       }},
      {"conveyor resource", [](Workflow& wf) { wf.SetConnectionResource(*wf.Connections.at("c1"), "copper"); }},
      {"building added", [](Workflow& wf) { wf.AddBuilding(NewBuilding("d", "trash", 1, 2)); }},
      {"building removed with its conveyor", [](Workflow& wf) { wf.RemoveBuilding("b"); }},
      {"newer conveyor takes the pair",
       [](Workflow& wf) { wf.RestoreConnection(NewConnection("c3", "a", "b", 0, 0, "tin")); }},
      {"building replaced under its id", [](Workflow& wf) { wf.AddBuilding(NewBuilding("c", "warehouse", 0, 0)); }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Workflow wf;
    for (const char* id : {"a", "b", "c"}) wf.AddBuilding(NewBuilding(id, "producer", 0, 0));
    // One entry to start with lets the cases grow the buffer to three entries or shrink it to
    // none, so a copy updated in place must both add and drop entries.
    wf.FindBuilding("a")->OutputBuffer = {{"iron", 4}};
    wf.FindBuilding("a")->AddInputPort("p1", "coal", "");
    wf.FindBuilding("c")->BoundRecipe = longText;
    ASSERT_TRUE(wf.AddConnection(NewConnection("c1", "a", "b", 0, 0, "iron")));
    ASSERT_TRUE(wf.AddConnection(NewConnection("c2", "b", "c", 0, 0, "iron")));

    Workflow::Copy copy = wf.PrepareCopy();
    {
      std::unique_lock lock(wf.Mu);
      tc.between(wf);
    }
    {
      // The write lock above is released at the end of its block; taking this one while still
      // holding it would leave the thread waiting for itself.
      SteadyReadLock lock(wf.Mu);
      wf.CopyHeld(copy);
    }
    // Build uses the copy up and needs no lock, as it runs after the steady lock is released.
    auto built = std::move(copy).Build();
    ExpectSameObjects(*built, wf);
    // The built workflow has a revision of its own, so a revision of one cannot be mistaken for a
    // revision of the other.
    EXPECT_NE(built->Revision(), wf.Revision());
  }
}

// Past the size at which the copy runs on several threads: every building
// changed between the steps; then also every conveyor, and one building
// removed.
TEST_F(WorkflowTest, LargeCopyInStepsIsOfTheWorkflowAsCopyHeldFindsIt) {
  Workflow wf;
  constexpr int kBuildings = 40'000;
  for (int i = 0; i < kBuildings; ++i) wf.AddBuilding(NewBuilding("b" + std::to_string(i), "producer", i, 0));
  // The conveyors form one chain, ci running from b(i-1) to bi, which makes 39,999 of them, each
  // with its own port pair.
  for (int i = 1; i < kBuildings; ++i) {
    ASSERT_TRUE(wf.AddConnection(
        NewConnection("c" + std::to_string(i), "b" + std::to_string(i - 1), "b" + std::to_string(i), 0, 0, "iron")));
  }
  // Both rounds work on the same workflow: iron goes from none to 1 and then to 2, and the status
  // from idle to working and back, so each round changes every building.
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "conveyors changed, one building removed" : "buildings changed");
    Workflow::Copy copy = wf.PrepareCopy();
    {
      std::unique_lock lock(wf.Mu);
      for (const auto& [id, b] : wf.Buildings) {
        b->OutputBuffer["iron"] += 1;
        b->Status = remove ? "idle" : "working";
      }
      if (remove) {
        for (const auto& [id, c] : wf.Connections) wf.SetConnectionResource(*c, "copper");
        // Takes c7 (b6 to b7) and c8 (b7 to b8) along, leaving 39,999 buildings and 39,997
        // conveyors. It comes after the loop because it erases from the map the loop walks.
        wf.RemoveBuilding("b7");
      }
    }
    {
      SteadyReadLock lock(wf.Mu);
      wf.CopyHeld(copy);
    }
    ExpectSameObjects(*std::move(copy).Build(), wf);
  }
}

}  // namespace
}  // namespace veltra::entity
