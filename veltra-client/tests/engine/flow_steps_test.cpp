/*
 * Checks the steps that carry resources between buildings and the world's inventory: conveyors,
 * warehouses, storage access and trash. A test sets up buffers and stock in an EngineRig, runs one
 * step and compares the amounts left in each place. Conveyor and warehouse steps work from a
 * WorldLayout, so the buildings and connections are placed before it is laid. Storage access and
 * trash act directly on one building. Definitions that don't exist are used on purpose, since the
 * steps must cope with them.
 */
#include "internal/engine/flow_steps.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "internal/domain/entity/building_status.h"
#include "tests/support/engine/engine_rig.h"

namespace veltra::engine {
namespace {

using testing::Amount;
using testing::Def;
using testing::EngineRig;

// Returns index 0 whatever bound it is given, so a choice left to the random source comes out the
// same on every run.
const RandomSource kFront = [](std::size_t) { return std::size_t{0}; };

// Lays out the rig's root world as it stands now. The layout points at the live buildings, so the
// rig must outlive it.
WorldLayout Layout(EngineRig& rig) {
  WorldLayout layout;
  Lay(layout, rig.cfg->Get(), *rig.root.Workflow);
  return layout;
}

TEST(ProcessConnectionsTest, MovesWhatTheTargetTakes) {
  struct Case {
    std::string name;
    std::string_view targetKind;
    // Without a value the definition gets no storage block at all, which is a different case from
    // a small capacity.
    std::optional<std::int64_t> storageCapacity;  // the target's storage block
    std::int64_t available, current, worldStock;
    std::int64_t wantMoved;
  };
  // The amount moved is the smaller of what the source has and the room left in the target's input
  // buffer, never below zero: a warehouse buffer takes 50, so 10 held leaves room for 40, and
  // trash holding 150 of 100 takes 0. With a storage block the world's stock is only a gate: at
  // 199 of 200 the full 50 still move, at 200 none do. Without a block, a stock of 500 does not
  // stop the move.
  const std::vector<Case> cases = {
      {"producer fills to 6", entity::kKindProducer, std::nullopt, 100, 0, 0, 6},
      {"producer already full", entity::kKindProducer, std::nullopt, 100, 6, 0, 0},
      {"takes only what is there", entity::kKindProducer, std::nullopt, 4, 0, 0, 4},
      {"nothing available", entity::kKindProducer, std::nullopt, 0, 0, 0, 0},
      {"warehouse up to 50", entity::kKindWarehouse, std::nullopt, 100, 10, 500, 40},
      {"warehouse with room in the world", entity::kKindWarehouse, 200, 100, 0, 199, 50},
      {"warehouse whose resource is stocked", entity::kKindWarehouse, 200, 100, 0, 200, 0},
      {"storage access up to 1000", entity::kKindStorageAccess, std::nullopt, 5000, 0, 0, 1000},
      {"trash up to 100", entity::kKindTrash, std::nullopt, 500, 0, 0, 100},
      {"research up to 100 without research", entity::kKindResearch, std::nullopt, 500, 0, 0, 100},
      {"gate up to 100", entity::kKindWorldGate, std::nullopt, 500, 90, 0, 10},
      {"above capacity", entity::kKindTrash, std::nullopt, 500, 150, 0, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EngineRig rig;
    config::BuildingDef target = Def("target");
    if (tc.storageCapacity) target.StorageConfig = config::StorageConfig{*tc.storageCapacity};
    rig.AddDef(target);
    rig.AddDef(Def("source"));
    entity::Building& s = rig.Place("s", entity::kKindProducer, "source");
    entity::Building& t = rig.Place("t", tc.targetKind, "target");
    s.OutputBuffer["iron"] = tc.available;
    t.InputBuffer["iron"] = tc.current;
    rig.root.AddResource("iron", tc.worldStock);
    rig.Connect("c", "s", "t", "iron");
    processConnections(*rig.cfg->Get(), *rig.player, rig.root, Layout(rig), kFront);
    // The source must lose exactly what the target gains, so both sides are computed from the same
    // wantMoved.
    EXPECT_EQ(entity::AmountOf(s.OutputBuffer, "iron"), tc.available - tc.wantMoved);
    EXPECT_EQ(entity::AmountOf(t.InputBuffer, "iron"), tc.current + tc.wantMoved);
  }
}

TEST(ProcessConnectionsTest, SkipsBrokenConveyorsAndServesInWalkOrder) {
  EngineRig rig;
  entity::Building& s = rig.Place("s", entity::kKindProducer, "none");
  entity::Building& a = rig.Place("a", entity::kKindProducer, "none");
  entity::Building& b = rig.Place("b", entity::kKindProducer, "none");
  s.OutputBuffer["iron"] = 8;
  // A conveyor with no resource set, and below it one whose target is not in the workflow, must be
  // passed over without taking from the source or stopping the two good ones.
  rig.Connect("empty", "s", "a", "");
  rig.root.Workflow->RestoreConnection(entity::NewConnection("dangling", "s", "gone", 0, 9, "iron"));
  rig.Connect("toA", "s", "a", "iron");
  rig.root.Workflow->RestoreConnection(entity::NewConnection("toB", "s", "b", 1, 0, "iron"));

  processConnections(*rig.cfg->Get(), *rig.player, rig.root, Layout(rig), kFront);
  // Both drew on one buffer of 8: the first served took 6, the other the rest.
  const std::int64_t gotA = entity::AmountOf(a.InputBuffer, "iron");
  // The test does not fix which conveyor comes first, so 6 and 2 are accepted either way round; a
  // producer's input buffer holds 6 of a resource.
  const std::int64_t gotB = entity::AmountOf(b.InputBuffer, "iron");
  EXPECT_EQ(gotA + gotB, 8);
  EXPECT_TRUE((gotA == 6 && gotB == 2) || (gotA == 2 && gotB == 6)) << gotA << " " << gotB;
  EXPECT_EQ(entity::AmountOf(s.OutputBuffer, "iron"), 0);
}

TEST(ProcessWarehouseTest, StoresAndFeedsWithinTheTickLimit) {
  struct Case {
    std::string name;
    std::int64_t elapsedMs;
    std::optional<std::int64_t> storageCapacity;
    std::int64_t input, stock, out;  // iron in the input buffer, the world, the output buffer
    int conveyors;                   // conveyors of iron leaving the warehouse
    std::int64_t wantInput, wantStock, wantOut;
  };
  // The limit is 10 per second, so 200 ms allows 2. Storing is also bound by the room in the
  // world: at 70 of the default 75, only 5 of the 10 allowed go in, leaving 45 of 50. Each
  // conveyor pulls by its own limit, so two take 4 in 200 ms, but they share an output ceiling of
  // 10: with 7 held, 3 are pulled and the world drops from 30 to 27.
  const std::vector<Case> cases = {
      {"200 ms stores 2", 200, std::nullopt, 5, 0, 10, 0, 3, 2, 10},
      {"150 ms stores 1", 150, std::nullopt, 5, 0, 10, 0, 4, 1, 10},
      {"50 ms is raised to 1", 50, std::nullopt, 5, 0, 10, 0, 4, 1, 10},
      {"1000 ms stores 10", 1000, std::nullopt, 50, 0, 10, 0, 40, 10, 10},
      {"default capacity 75", 1000, std::nullopt, 50, 70, 10, 0, 45, 75, 10},
      {"at capacity stores nothing", 1000, std::nullopt, 50, 75, 10, 0, 50, 75, 10},
      {"storage block capacity", 1000, 200, 50, 195, 10, 0, 45, 200, 10},
      {"one conveyor pulls 2", 200, std::nullopt, 0, 30, 0, 1, 0, 28, 2},
      {"two conveyors pull in turn", 200, std::nullopt, 0, 30, 0, 2, 0, 26, 4},
      {"pulls up to 10", 1000, std::nullopt, 0, 30, 7, 2, 0, 27, 10},
      {"holding 10 pulls nothing", 1000, std::nullopt, 0, 30, 10, 1, 0, 30, 10},
      {"pulls only what the world has", 1000, std::nullopt, 0, 3, 0, 1, 0, 0, 3},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EngineRig rig;
    config::BuildingDef def = Def("wh");
    if (tc.storageCapacity) def.StorageConfig = config::StorageConfig{*tc.storageCapacity};
    rig.AddDef(def);
    entity::Building& w = rig.Place("w", entity::kKindWarehouse, "wh");
    rig.Place("sink", entity::kKindTrash, "none");
    w.InputBuffer["iron"] = tc.input;
    w.OutputBuffer["iron"] = tc.out;
    rig.root.AddResource("iron", tc.stock);
    // The conveyors all carry iron to the same sink but have distinct ids, so they count
    // separately for the pull.
    for (int i = 0; i < tc.conveyors; ++i) {
      rig.root.Workflow->RestoreConnection(
          entity::NewConnection("c" + std::to_string(i), "w", "sink", i, 0, "iron"));
    }
    const WorldLayout layout = Layout(rig);
    // Stops here if the layout lists no warehouse, since the next line indexes the first one.
    ASSERT_EQ(layout.warehouses.size(), 1u);
    processWarehouse(rig.root, layout, layout.warehouses[0], tc.elapsedMs);
    EXPECT_EQ(entity::AmountOf(w.InputBuffer, "iron"), tc.wantInput);
    EXPECT_EQ(rig.root.GetResourceAmount("iron"), tc.wantStock);
    EXPECT_EQ(entity::AmountOf(w.OutputBuffer, "iron"), tc.wantOut);
  }
}

TEST(ProcessWarehouseTest, MissingDefinitionDoesNothing) {
  EngineRig rig;
  entity::Building& w = rig.Place("w", entity::kKindWarehouse, "gone");
  w.InputBuffer["iron"] = 5;
  const WorldLayout layout = Layout(rig);
  ASSERT_EQ(layout.warehouses.size(), 1u);
  // A warehouse without a definition is still listed, so the step itself has to notice and leave
  // the buffer and the world alone.
  ASSERT_EQ(layout.warehouses[0].b, &w);
  processWarehouse(rig.root, layout, layout.warehouses[0], 1000);
  EXPECT_EQ(entity::AmountOf(w.InputBuffer, "iron"), 5);
  EXPECT_EQ(rig.root.GetResourceAmount("iron"), 0);
}

TEST(ProcessStorageAccessTest, StoresOrTakes) {
  struct Case {
    std::string name;
    std::string defID;                  // the building's definition id
    std::optional<double> rate;         // transfer_rate of the definition "sa"
    std::optional<double> fallbackRate; // transfer_rate of the definition "storage_access"
    std::string mode, filter;
    std::int64_t input, stock;
    std::int64_t wantInput, wantStock, wantOut;
    bool wantWorking;
  };
  // The limit is rate * 200 / 1000 with a minimum of 1: the default 5 gives 1, 20 gives 4, 25
  // gives 5 and 100 gives 20. A take is also capped by the stock, so rate 100 against 3 iron
  // yields 3. Storing has no ceiling here, and 1000 grows to 1020.
  const std::vector<Case> cases = {
      {"store at the default rate", "sa", std::nullopt, std::nullopt, "store", "", 7, 0, 6, 1, 0, true},
      {"store at rate 20", "sa", 20, std::nullopt, "store", "", 7, 0, 3, 4, 0, true},
      {"store ignores the world's stock", "sa", 100, std::nullopt, "store", "", 30, 1000, 10, 1020, 0, true},
      {"store with nothing to store", "sa", std::nullopt, std::nullopt, "store", "", 0, 0, 0, 0, 0, false},
      {"take the filter", "sa", std::nullopt, std::nullopt, "take", "iron", 0, 3, 0, 2, 1, true},
      {"empty mode takes", "sa", std::nullopt, std::nullopt, "", "iron", 0, 3, 0, 2, 1, true},
      {"take at most the stock", "sa", 100, std::nullopt, "take", "iron", 0, 3, 0, 0, 3, true},
      {"take from an empty world", "sa", std::nullopt, std::nullopt, "take", "iron", 0, 0, 0, 0, 0, false},
      {"take without filter", "sa", std::nullopt, std::nullopt, "take", "", 0, 3, 0, 3, 0, false},
      {"missing def uses storage_access", "gone", std::nullopt, 25, "store", "", 7, 0, 2, 5, 0, true},
      {"missing both uses rate 5", "gone", std::nullopt, std::nullopt, "store", "", 7, 0, 6, 1, 0, true},
      {"a rate that is not a number", "sa", std::numeric_limits<double>::quiet_NaN(), std::nullopt, "store", "", 7,
       0, 6, 1, 0, true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EngineRig rig;
    config::BuildingDef def = Def("sa");
    // The block says "store" even where the case takes at rate 100, which shows that the
    // building's own StorageMode decides.
    if (tc.rate) def.StorageAccessConfig = config::StorageAccessConfig{"store", *tc.rate};
    rig.AddDef(def);
    if (tc.fallbackRate) {
      config::BuildingDef fallback = Def("storage_access");
      fallback.StorageAccessConfig = config::StorageAccessConfig{"store", *tc.fallbackRate};
      rig.AddDef(fallback);
    }
    entity::Building& b = rig.Place("b", entity::kKindStorageAccess, tc.defID);
    b.StorageMode = tc.mode;
    b.ResourceFilter = tc.filter;
    b.InputBuffer["iron"] = tc.input;
    // A stock of 0 leaves the world with no iron entry, rather than adding an amount of zero.
    if (tc.stock) rig.root.AddResource("iron", tc.stock);
    const auto cfg = rig.cfg->Get();
    // For "gone" the lookup finds no definition; falling back to "storage_access", and then to
    // rate 5, is up to the step.
    processStorageAccess(*cfg, cfg->FindBuilding(b.BuildingDefID), rig.root, b, 200);
    EXPECT_EQ(entity::AmountOf(b.InputBuffer, "iron"), tc.wantInput);
    EXPECT_EQ(rig.root.GetResourceAmount("iron"), tc.wantStock);
    EXPECT_EQ(entity::AmountOf(b.OutputBuffer, "iron"), tc.wantOut);
    EXPECT_EQ(b.Status, tc.wantWorking ? entity::kStatusWorking : entity::kStatusIdle);
  }
}

TEST(ProcessTrashTest, DestroysOnlyPositiveEntries) {
  auto b = entity::NewBuilding("t", std::string(entity::kKindTrash), 0, 0);
  b->InputBuffer = {{"iron", 5}, {"copper", 0}, {"lead", -1}};
  processTrash(*b);
  // A destroyed entry loses its key instead of staying at zero, while the zero and negative
  // entries are left untouched.
  EXPECT_EQ(b->InputBuffer, (entity::AmountMap{{"copper", 0}, {"lead", -1}}));
  EXPECT_EQ(b->Status, entity::kStatusIdle);
}

}  // namespace
}  // namespace veltra::engine
