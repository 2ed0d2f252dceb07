/*
 * Checks the lists that Lay builds from a workflow's buildings and conveyors, and the ways to
 * avoid building them again. A kept layout carries the workflow revision it was made for:
 * WorldLayouts hands it out while it fits, and Patch moves it forward over the changes since that
 * revision. The tests compare such layouts with the live maps, with a fresh Lay, or with a plain
 * walk of the maps. Layouts refer to buildings, conveyors and definitions by pointer, so most
 * checks compare addresses and not contents.
 */
#include "internal/engine/world_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "internal/domain/entity/building_kind.h"
#include "tests/support/engine/engine_rig.h"

namespace veltra::engine {
namespace {

using testing::Def;
using testing::EngineRig;

// Keeps the order of the list, so comparing the result with a vector checks the order as well as
// the ids.
std::vector<std::string> Ids(const std::vector<LaidBuilding>& laid) {
  std::vector<std::string> ids;
  for (const auto& l : laid) ids.push_back(l.b->ID);
  return ids;
}

// One small world holds a case for each list. The warehouses w, v and u get three, one and no
// outgoing conveyors, and x names a definition that was never added.
TEST(WorldLayoutTest, SortsKindsAndResolvesEnds) {
  EngineRig rig;
  rig.AddDef(Def("wh"));
  rig.AddDef(Def("mine"));
  rig.Place("w", entity::kKindWarehouse, "wh");
  rig.Place("m", entity::kKindProducer, "mine");
  rig.Place("x", entity::kKindProducer, "gone");
  rig.Place("g", entity::kKindWorldGate, "gate");
  rig.Place("t", entity::kKindTrash, "none");
  rig.Connect("m->w", "m", "w", "ore");
  rig.Connect("w->t", "w", "t", "ore");
  rig.Connect("w->x", "w", "x", "");
  // RestoreConnection takes a conveyor whose target does not exist, which AddConnection would
  // refuse, so this is the way to get a null end into the layout.
  rig.root.Workflow->RestoreConnection(entity::NewConnection("dangling", "w", "nowhere", 7, 0, "ore"));
  rig.Place("v", entity::kKindWarehouse, "wh");
  rig.Place("u", entity::kKindWarehouse, "wh");
  rig.Connect("v->t", "v", "t", "ore");
  rig.Connect("m->v", "m", "v", "ore");

  WorldLayout layout;
  Lay(layout, rig.cfg->Get(), *rig.root.Workflow);
  EXPECT_EQ(layout.all.size(), 7u);
  ASSERT_EQ(layout.producers.size(), 2u);
  for (const auto& p : layout.producers) {
    // A producer without a definition stays in the list with a null def; code that walks the
    // producers has to allow for it.
    EXPECT_EQ(p.def != nullptr, p.b->ID == "m") << p.b->ID;
  }
  ASSERT_EQ(layout.warehouses.size(), 3u);
  // The definition is the very object in the published data, not a copy. All three warehouses use
  // "wh", so it does not matter which one comes first.
  EXPECT_EQ(layout.warehouses[0].def, rig.cfg->Get()->FindBuilding("wh"));
  EXPECT_EQ(Ids(layout.trash), std::vector<std::string>{"t"});
  ASSERT_EQ(layout.gates.size(), 1u);
  EXPECT_EQ(layout.gates[0]->ID, "g");

  // Every conveyor, the dangling one with a null end; each warehouse's
  // feeds are exactly the conveyors leaving it (three, one and none).
  ASSERT_EQ(layout.conveyors.size(), 6u);
  for (const LaidConveyor& c : layout.conveyors) {
    EXPECT_EQ(c.source, rig.root.Workflow->FindBuilding(c.conn->SourceBuildingID));
    EXPECT_EQ(c.target, rig.root.Workflow->FindBuilding(c.conn->TargetBuildingID));
    EXPECT_EQ(c.target == nullptr, c.conn->ID == "dangling");
    // A conveyor holds a position in layout.resources and not the text, so the two are only
    // meaningful together.
    EXPECT_EQ(layout.resources[c.resource], c.conn->ResourceID);
  }
  std::vector<std::size_t> feeds;
  for (const LaidWarehouse& w : layout.warehouses) {
    for (std::uint32_t pos = 0; pos < layout.conveyors.size(); ++pos) {
      // Checked in both directions over the half-open range from feedBegin to feedEnd: a conveyor
      // of this warehouse outside the range fails, and so does a stranger inside it. This can only
      // hold if conveyors with the same source lie next to each other.
      EXPECT_EQ(layout.conveyors[pos].source == w.b, pos >= w.feedBegin && pos < w.feedEnd) << w.b->ID << pos;
    }
    feeds.push_back(w.feedEnd - w.feedBegin);
  }
  // Sorted first, because the test does not depend on the order in which the warehouses were laid.
  std::sort(feeds.begin(), feeds.end());
  EXPECT_EQ(feeds, (std::vector<std::size_t>{0, 1, 3}));
}

// Each case gets its own rig, makes one change, and expects the old layout to stop fitting and the
// next For to return one that does.
TEST(WorldLayoutTest, EveryChangeOfTheMapsOrTheDataIsSeen) {
  struct Case {
    std::string name;
    std::function<void(EngineRig&)> change;
  };
  // Counting entries would not be enough to notice these: replacing building "a" leaves two
  // buildings as before, and publishing game data leaves the workflow untouched. Fits therefore
  // has to look at both of its arguments.
  const std::vector<Case> cases = {
      {"building added", [](EngineRig& r) { r.Place("new", entity::kKindTrash, "none"); }},
      {"building replaced", [](EngineRig& r) { r.Place("a", entity::kKindTrash, "none"); }},
      {"building removed", [](EngineRig& r) { r.root.Workflow->RemoveBuilding("b"); }},
      {"conveyor added", [](EngineRig& r) { r.Connect("back", "b", "a", "ore"); }},
      {"conveyor restored",
       [](EngineRig& r) { r.root.Workflow->RestoreConnection(entity::NewConnection("r", "a", "b", 5, 5, "ore")); }},
      {"conveyor removed", [](EngineRig& r) { r.root.Workflow->RemoveConnection("a->b"); }},
      {"game data published", [](EngineRig& r) { r.AddDef(Def("more")); }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EngineRig rig;
    rig.Place("a", entity::kKindProducer, "none");
    rig.Place("b", entity::kKindProducer, "none");
    rig.Connect("a->b", "a", "b", "ore");
    WorldLayouts layouts;
    // Used only until the next call of For, which is free to replace the layout behind it.
    const WorldLayout* first = &layouts.For(rig.cfg->Get(), *rig.root.Workflow);
    EXPECT_TRUE(first->Fits(rig.cfg->Get().get(), *rig.root.Workflow));
    tc.change(rig);
    EXPECT_FALSE(first->Fits(rig.cfg->Get().get(), *rig.root.Workflow));
    const WorldLayout& again = layouts.For(rig.cfg->Get(), *rig.root.Workflow);
    EXPECT_TRUE(again.Fits(rig.cfg->Get().get(), *rig.root.Workflow));
    // Compared with the live maps, since the cases end with different counts: adding a building
    // gives three, replacing one leaves two.
    EXPECT_EQ(again.all.size(), rig.root.Workflow->Buildings.size());
    EXPECT_EQ(again.conveyors.size(), rig.root.Workflow->Connections.size());
  }
}

// A layout's lists as plain values, comparable between two layouts of one
// workflow; resources by text, since their numbering may differ.
struct Shape {
  // Building and definition by address. That works because the two layouts compared come from the
  // same workflow and the same published data.
  std::vector<std::tuple<const entity::Building*, const config::BuildingDef*>> all, storageAccess, research,
      producers, trash;
  // The last two values are the feed range, so equal shapes also need the conveyors at the same
  // positions.
  std::vector<std::tuple<const entity::Building*, const config::BuildingDef*, std::uint32_t, std::uint32_t>>
      warehouses;
  std::vector<const entity::Building*> gates;
  std::vector<std::tuple<const entity::Connection*, const entity::Building*, const entity::Building*,
                         const config::BuildingDef*, std::string>>
      conveyors;
  std::size_t unresolved = 0;
  // Compares member by member and the vectors in order, so a patched layout with the right entries
  // in another order counts as different.
  bool operator==(const Shape&) const = default;
};

Shape ShapeOf(const WorldLayout& l) {
  Shape s;
  const auto put = [](auto& to, const std::vector<LaidBuilding>& from) {
    for (const auto& x : from) to.emplace_back(x.b, x.def);
  };
  put(s.all, l.all);
  put(s.storageAccess, l.storageAccess);
  put(s.research, l.research);
  put(s.producers, l.producers);
  put(s.trash, l.trash);
  for (const auto& w : l.warehouses) s.warehouses.emplace_back(w.b, w.def, w.feedBegin, w.feedEnd);
  s.gates.assign(l.gates.begin(), l.gates.end());
  for (const auto& c : l.conveyors) s.conveyors.emplace_back(c.conn, c.source, c.target, c.targetDef, l.resources[c.resource]);
  s.unresolved = l.unresolved;
  return s;
}

// Random edits of every sort, a few between two looks; the patched layout
// must always be the one a fresh lay-out gives.
TEST(WorldLayoutTest, PatchedLayoutsMatchFreshOnes) {
  const std::vector<std::string_view> kinds = {entity::kKindProducer, entity::kKindWarehouse,
                                               entity::kKindStorageAccess, entity::kKindResearch,
                                               entity::kKindTrash, entity::kKindWorldGate, "collector"};
  const std::vector<std::string> resources = {"ore", "", "coal", "plate"};
  // The seed is in the trace, so a failure can be run again with the same build. Another compiler
  // or standard library may make other edits from it, as the order of evaluating arguments and the
  // results of uniform_int_distribution are left to them.
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rnd(seed);
    // Gives 0 to n - 1. With n = 0 the upper bound would wrap around to the largest size_t, so
    // callers check for empty lists first.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rnd); };
    EngineRig rig;
    rig.AddDef(Def("known"));
    entity::Workflow& flow = *rig.root.Workflow;
    // Ids are added here but not taken out when the building or conveyor goes, so later edits also
    // hit things that no longer exist.
    std::vector<std::string> ids, conns;
    int next = 0;
    const auto anyId = [&]() -> std::string { return ids.empty() ? "none" : ids[pick(ids.size())]; };
    // Makes one of nine equally likely draws. Placing and connecting have two each, so they come
    // up twice as often as the other edits.
    const auto edit = [&] {
      switch (pick(9)) {
        case 0:
        case 1: {  // placed
          ids.push_back("b" + std::to_string(next++));
          rig.Place(ids.back(), kinds[pick(kinds.size())], pick(2) ? "known" : "unknown");
          break;
        }
        case 2:  // replaced under its id
          // The id drawn may belong to a building removed earlier; then this places it anew
          // instead of replacing it.
          if (pick(4) == 0 && !ids.empty()) rig.Place(anyId(), kinds[pick(kinds.size())], "known");
          break;
        case 3:  // removed, or an id no building has
          flow.RemoveBuilding(pick(3) ? anyId() : "none");
          break;
        case 4:
        case 5: {  // connected
          // The id is noted even if the connection is refused, so removals and resource changes
          // are also tried on conveyors that never existed. Buildings and conveyors share the
          // counter, which keeps new ids distinct.
          conns.push_back("c" + std::to_string(next++));
          // Refused when an end is missing, as it may be.
          auto r = flow.AddConnection(
              entity::NewConnection(conns.back(), anyId(), anyId(), next++, 0, resources[pick(resources.size())]));
          (void)r;
          break;
        }
        case 6: {  // restored, with an end that may not exist or over another conveyor's id
          const std::string id = pick(2) && !conns.empty() ? conns[pick(conns.size())] : "r" + std::to_string(next++);
          conns.push_back(id);
          // About one target in four is "later0", "later1" or "later2", which stays missing until
          // resolve places a building under that id.
          flow.RestoreConnection(entity::NewConnection(id, anyId(), pick(4) ? anyId() : "later" + std::to_string(pick(3)),
                                                       next++, 0, resources[pick(resources.size())]));
          break;
        }
        case 7:
          if (!conns.empty()) flow.RemoveConnection(conns[pick(conns.size())]);
          break;
        case 8:
          if (!conns.empty()) {
            // The id may be of a conveyor that was refused or removed, so it is looked up before
            // anything is dereferenced.
            if (auto it = flow.Connections.find(conns[pick(conns.size())]); it != flow.Connections.end()) {
              flow.SetConnectionResource(*it->second, resources[pick(resources.size())]);
            }
          }
          break;
      }
    };
    // A building placed later under an id a restored conveyor named.
    const auto resolve = [&] { rig.Place("later" + std::to_string(pick(3)), entity::kKindTrash, "known"); };

    // Laid once and then carried through all the rounds, so an error left by one patch also shows
    // in the rounds after it.
    WorldLayout kept;
    Lay(kept, rig.cfg->Get(), flow);
    int patched = 0;
    for (int round = 0; round < 300; ++round) {
      const std::size_t n = 1 + pick(6);
      for (std::size_t i = 0; i < n; ++i) edit();
      if (pick(20) == 0) resolve();
      // There may be no list of changes, or Patch may turn it down. In both cases a full Lay takes
      // over, and the comparison below holds either way.
      const auto changes = flow.ChangesSince(kept.revision);
      if (changes && Patch(kept, flow, *changes)) {
        ++patched;
      } else {
        Lay(kept, rig.cfg->Get(), flow);
      }
      WorldLayout fresh;
      Lay(fresh, rig.cfg->Get(), flow);
      // The next round asks for the changes since this revision; if it lagged or ran ahead, edits
      // would be applied twice or missed.
      ASSERT_EQ(kept.revision, flow.Revision());
      ASSERT_TRUE(ShapeOf(kept) == ShapeOf(fresh)) << "round " << round;
    }
    // Without this the test could pass by falling back to Lay in every round, comparing Lay with
    // itself. More than 100 of the 300 rounds must go through Patch.
    EXPECT_GT(patched, 100);
  }
}

TEST(WorldLayoutTest, CopiesAndSweptLayoutsStartAfresh) {
  EngineRig rig;
  rig.Place("a", entity::kKindProducer, "none");
  WorldLayouts layouts;
  const WorldLayout& original = layouts.For(rig.cfg->Get(), *rig.root.Workflow);
  // A copy is another workflow: its revision was never laid out.
  const auto copy = rig.root.Workflow->Clone();
  EXPECT_FALSE(original.Fits(rig.cfg->Get().get(), *copy));
  // The copy has a building "a" of its own, and its layout must point to that one and not to the
  // original's.
  EXPECT_EQ(layouts.For(rig.cfg->Get(), *copy).all[0].b, copy->FindBuilding("a"));

  // Both were asked for since the last sweep; after one sweep without being
  // asked the copy's layout is gone, the original's kept when asked again.
  layouts.Sweep();
  layouts.For(rig.cfg->Get(), *rig.root.Workflow);
  layouts.Sweep();
  EXPECT_EQ(layouts.For(rig.cfg->Get(), *rig.root.Workflow).all[0].b, rig.root.Workflow->FindBuilding("a"));
}

// A world large enough to be laid out on several threads comes out as a
// walk of its maps on one thread would lay it: each conveyor's ends, its
// target's definition and its resource, and the resources in the order the
// walk meets them (a rare one first met late in the walk included).
TEST(WorldLayoutTest, LargeLayoutsMatchAWalkOfTheMaps) {
  EngineRig rig;
  rig.AddDef(Def("known"));
  constexpr int kBuildings = 3 * 32768;
  // Every third building, starting with b0, names a definition that does not exist, so null
  // definitions are spread over the whole world.
  for (int i = 0; i < kBuildings; ++i) rig.Place("b" + std::to_string(i), entity::kKindTrash, i % 3 ? "known" : "gone");
  entity::Workflow& flow = *rig.root.Workflow;
  const std::vector<std::string> resources = {"ore", "", "coal", "plate"};
  for (int i = 0; i < kBuildings; ++i) {
    // Every thousandth conveyor leads nowhere. The others are scattered: c1 goes to b8, c2 to b15,
    // and the remainder brings large numbers back into range.
    const std::string to = i % 1000 == 0 ? "nowhere" : "b" + std::to_string((i * 7 + 1) % kBuildings);
    // The resource changes every 5000 conveyors and repeats after 20000. Conveyor 98299 would
    // carry "plate" (98299 / 5000 = 19, 19 % 4 = 3) but gets the rare one.
    const std::string resource = i == kBuildings - 5 ? "rare" : resources[(i / 5000) % resources.size()];
    flow.RestoreConnection(entity::NewConnection("c" + std::to_string(i), "b" + std::to_string(i), to, i, 0, resource));
  }

  WorldLayout layout;
  Lay(layout, rig.cfg->Get(), flow);
  std::vector<std::string> met;
  for (const auto& [id, c] : flow.Connections) {
    // A linear search is enough, as there are at most five different texts.
    if (std::find(met.begin(), met.end(), c->ResourceID) == met.end()) met.push_back(c->ResourceID);
  }
  EXPECT_EQ(layout.resources, met);
  ASSERT_EQ(layout.all.size(), flow.Buildings.size());
  for (const LaidBuilding& l : layout.all) ASSERT_EQ(l.def, rig.cfg->Get()->FindBuilding(l.b->BuildingDefID)) << l.b->ID;
  ASSERT_EQ(layout.conveyors.size(), flow.Connections.size());
  for (const LaidConveyor& c : layout.conveyors) {
    ASSERT_EQ(c.source, flow.FindBuilding(c.conn->SourceBuildingID)) << c.conn->ID;
    ASSERT_EQ(c.target, flow.FindBuilding(c.conn->TargetBuildingID)) << c.conn->ID;
    // Null has two causes here: no target, as for c0, or a target without a definition, as for c2,
    // whose target b15 is one of the "gone" ones.
    ASSERT_EQ(c.targetDef, c.target ? rig.cfg->Get()->FindBuilding(c.target->BuildingDefID) : nullptr) << c.conn->ID;
    ASSERT_EQ(layout.resources.at(c.resource), c.conn->ResourceID) << c.conn->ID;
  }
  // The conveyors 0, 1000 and so on up to 98000 have no target: 98304 / 1000 + 1 = 99.
  EXPECT_EQ(layout.unresolved, static_cast<std::size_t>(kBuildings / 1000 + 1));
  // Sources are ordered by address, which keeps each building's outgoing conveyors together.
  // std::less is used because plain < on unrelated pointers gives no guaranteed order.
  EXPECT_TRUE(std::is_sorted(layout.conveyors.begin(), layout.conveyors.end(),
                             [](const LaidConveyor& x, const LaidConveyor& y) { return std::less<>{}(x.source, y.source); }));
}

}  // namespace
}  // namespace veltra::engine
