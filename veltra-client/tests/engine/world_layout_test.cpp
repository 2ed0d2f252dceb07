#include "internal/engine/world_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "internal/domain/entity/building_kind.h"
#include "tests/engine/engine_rig.h"

namespace veltra::engine {
namespace {

using testing::Def;
using testing::EngineRig;

std::vector<std::string> Ids(const std::vector<LaidBuilding>& laid) {
  std::vector<std::string> ids;
  for (const auto& l : laid) ids.push_back(l.b->ID);
  return ids;
}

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
    EXPECT_EQ(p.def != nullptr, p.b->ID == "m") << p.b->ID;
  }
  ASSERT_EQ(layout.warehouses.size(), 3u);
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
    EXPECT_EQ(layout.resources[c.resource], c.conn->ResourceID);
  }
  std::vector<std::size_t> feeds;
  for (const LaidWarehouse& w : layout.warehouses) {
    for (std::uint32_t pos = 0; pos < layout.conveyors.size(); ++pos) {
      EXPECT_EQ(layout.conveyors[pos].source == w.b, pos >= w.feedBegin && pos < w.feedEnd) << w.b->ID << pos;
    }
    feeds.push_back(w.feedEnd - w.feedBegin);
  }
  std::sort(feeds.begin(), feeds.end());
  EXPECT_EQ(feeds, (std::vector<std::size_t>{0, 1, 3}));
}

TEST(WorldLayoutTest, EveryChangeOfTheMapsOrTheDataIsSeen) {
  struct Case {
    std::string name;
    std::function<void(EngineRig&)> change;
  };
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
    const WorldLayout* first = &layouts.For(rig.cfg->Get(), *rig.root.Workflow);
    EXPECT_TRUE(first->Fits(rig.cfg->Get().get(), *rig.root.Workflow));
    tc.change(rig);
    EXPECT_FALSE(first->Fits(rig.cfg->Get().get(), *rig.root.Workflow));
    const WorldLayout& again = layouts.For(rig.cfg->Get(), *rig.root.Workflow);
    EXPECT_TRUE(again.Fits(rig.cfg->Get().get(), *rig.root.Workflow));
    EXPECT_EQ(again.all.size(), rig.root.Workflow->Buildings.size());
    EXPECT_EQ(again.conveyors.size(), rig.root.Workflow->Connections.size());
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
  EXPECT_EQ(layouts.For(rig.cfg->Get(), *copy).all[0].b, copy->FindBuilding("a"));

  // Both were asked for since the last sweep; after one sweep without being
  // asked the copy's layout is gone, the original's kept when asked again.
  layouts.Sweep();
  layouts.For(rig.cfg->Get(), *rig.root.Workflow);
  layouts.Sweep();
  EXPECT_EQ(layouts.For(rig.cfg->Get(), *rig.root.Workflow).all[0].b, rig.root.Workflow->FindBuilding("a"));
}

}  // namespace
}  // namespace veltra::engine
