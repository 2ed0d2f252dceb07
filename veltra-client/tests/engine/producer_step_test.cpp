/*
 * Checks one producer step at a time: whether a cycle may start, how progress builds up and when
 * upkeep is charged. Inputs are taken from the building's buffer when a cycle starts and outputs
 * appear when it ends, while maintenance is paid from the world's inventory. Two times are fed in
 * separately: elapsedMs drives the craft, and the rig's clock drives the maintenance period and
 * the recorded start times. A step doesn't move the clock, so the tests set it by hand.
 */
#include "internal/engine/producer_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "internal/domain/entity/building_status.h"
#include "tests/support/engine/engine_rig.h"

namespace veltra::engine {
namespace {

using testing::Amount;
using testing::EngineRig;

// Supplies a rig and the helpers for making and stepping a producer. The ids are fixed, "p" for
// the definition and "b" for the building, so a second Make in one test uses both again.
class ProducerStepTest : public ::testing::Test {
 protected:
  // A producer of definition "p" with the given block in the rig's root world.
  entity::Building& Make(config::ProducerConfig pc) {
    config::BuildingDef def = testing::Def("p");
    def.ProducerConfig = std::move(pc);
    rig_.AddDef(def);
    return rig_.Place("b", entity::kKindProducer, "p");
  }
  void Step(entity::Building& b, std::int64_t elapsedMs = 200) {
    // The clock is passed as a function that reads rig_.nowMs when called, so a test changes the
    // time just by assigning to it.
    processProducer(*rig_.cfg->Get(), rig_.root, b, elapsedMs, [this] { return rig_.nowMs; });
  }

  EngineRig rig_;
};

TEST_F(ProducerStepTest, StartsOnlyWhenInputsAndOutputRoomAllow) {
  struct Case {
    std::string name;
    std::vector<config::ResourceAmount> inputs, outputs;
    entity::AmountMap input, output;
    std::string_view wantStatus;
    entity::AmountMap wantInput;
  };
  // An output buffer holds 6 of a resource: 4 + 2 fits, 5 + 2 does not. Entries naming the same
  // resource are added up first, so 3 held plus 2 + 2 makes 7 and blocks, and two inputs of 2 need
  // 4 ore. When both room and inputs are lacking, the status is full.
  const std::vector<Case> cases = {
      {"room for 2 more", {Amount("ore", 1)}, {Amount("copper", 2)}, {{"ore", 1}}, {{"copper", 4}},
       entity::kStatusWorking, {{"ore", 0}}},
      {"5 held blocks an output of 2", {Amount("ore", 1)}, {Amount("copper", 2)}, {{"ore", 1}}, {{"copper", 5}},
       entity::kStatusFull, {{"ore", 1}}},
      {"an output of 7 never fits", {}, {Amount("copper", 7)}, {}, {}, entity::kStatusFull, {}},
      {"one output named twice counts in total", {}, {Amount("copper", 2), Amount("copper", 2)}, {},
       {{"copper", 3}}, entity::kStatusFull, {}},
      {"inputs short", {Amount("ore", 2)}, {Amount("copper", 1)}, {{"ore", 1}}, {}, entity::kStatusNoResource,
       {{"ore", 1}}},
      {"one input named twice needs the total", {Amount("ore", 2), Amount("ore", 2)}, {Amount("copper", 1)},
       {{"ore", 3}}, {}, entity::kStatusNoResource, {{"ore", 3}}},
      {"both entries paid", {Amount("ore", 2), Amount("ore", 2)}, {Amount("copper", 1)}, {{"ore", 4}}, {},
       entity::kStatusWorking, {{"ore", 0}}},
      {"full is tested before inputs", {Amount("ore", 2)}, {Amount("copper", 7)}, {}, {}, entity::kStatusFull, {}},
      {"no inputs never lacks any", {}, {Amount("copper", 1)}, {}, {}, entity::kStatusWorking, {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The cases share one rig, so the previous building goes before its successor takes the same
    // id; the first time round there is none.
    rig_.root.Workflow->RemoveBuilding("b");
    entity::Building& b = Make(testing::Producer(tc.inputs, tc.outputs, 1000));
    b.InputBuffer = tc.input;
    b.OutputBuffer = tc.output;
    Step(b);
    EXPECT_EQ(b.Status, tc.wantStatus);
    EXPECT_EQ(b.InputBuffer, tc.wantInput);
    EXPECT_EQ(b.OutputBuffer, tc.output);  // nothing finished within 200 ms
    // A started cycle is credited with this very step, 200 / 1000 = 0.2, while a blocked one gains
    // nothing.
    EXPECT_EQ(b.CraftProgress, tc.wantStatus == entity::kStatusWorking ? 0.2 : 0.0);
  }
}

TEST_F(ProducerStepTest, UnusableDefinitionIsIdle) {
  for (auto kind : {"missing", "no block", "no outputs"}) {
    SCOPED_TRACE(kind);
    // A new rig for each kind keeps a definition "p" added for one from being found by another.
    EngineRig rig;
    config::BuildingDef def = testing::Def("p");
    if (std::string_view(kind) == "no outputs") def.ProducerConfig = testing::Producer({}, {}, 1000);
    if (std::string_view(kind) != "missing") rig.AddDef(def);
    entity::Building& b = rig.Place("b", entity::kKindProducer, "p");
    // Set to working beforehand, so that the idle status checked below must come from the step.
    b.Status = std::string(entity::kStatusWorking);
    processProducer(*rig.cfg->Get(), rig.root, b, 200, [] { return std::int64_t{1}; });
    EXPECT_EQ(b.Status, entity::kStatusIdle);
  }
}

TEST_F(ProducerStepTest, CycleRunsOnElapsedTime) {
  entity::Building& b = Make(testing::Producer({Amount("ore", 1)}, {Amount("plate", 1)}, 1000));
  b.InputBuffer["ore"] = 3;
  for (double want : {0.2, 0.4, 0.6, 0.8}) {
    Step(b);
    EXPECT_NEAR(b.CraftProgress, want, 1e-9);
    EXPECT_EQ(b.Status, entity::kStatusWorking);
    EXPECT_EQ(b.InputBuffer["ore"], 2);  // taken at the first tick only
  }
  // The clock has stood still during the four steps, so the start time still equals it although
  // 800 ms of craft have passed.
  EXPECT_EQ(b.CraftStartTime, rig_.nowMs);
  // The fifth 200 ms completes the cycle exactly. No time is left over, so the next cycle doesn't
  // start yet and the ore stays at 2.
  Step(b);
  EXPECT_EQ(b.OutputBuffer["plate"], 1);
  EXPECT_NEAR(b.CraftProgress, 0, 1e-9);
  EXPECT_EQ(b.InputBuffer["ore"], 2);
  // Jumping the clock by 5000 changes the recorded start time but adds no progress, since the step
  // still passes 200 ms.
  rig_.nowMs += 5000;
  Step(b);
  EXPECT_EQ(b.InputBuffer["ore"], 1);
  EXPECT_EQ(b.CraftStartTime, rig_.nowMs);
}

TEST_F(ProducerStepTest, LongTickRunsSeveralCycles) {
  entity::Building& b = Make(testing::Producer({Amount("ore", 1)}, {Amount("plate", 1)}, 1000));
  b.InputBuffer["ore"] = 10;
  // 3500 ms holds three full cycles and half a fourth. The fourth has already paid its ore, so 10
  // - 4 = 6 remain.
  Step(b, 3500);
  EXPECT_EQ(b.OutputBuffer["plate"], 3);
  EXPECT_NEAR(b.CraftProgress, 0.5, 1e-9);
  EXPECT_EQ(b.InputBuffer["ore"], 6);

  // Output room ends the run: at 6 the next cycle cannot start.
  entity::Building& c = Make(testing::Producer({}, {Amount("plate", 2)}, 100));
  // There is time for 100 cycles, but three of them fill the buffer with 3 * 2 = 6; the unused
  // time is dropped and not kept as progress.
  Step(c, 10'000);
  EXPECT_EQ(c.OutputBuffer["plate"], 6);
  EXPECT_EQ(c.Status, entity::kStatusFull);
  EXPECT_EQ(c.CraftProgress, 0);
}

TEST_F(ProducerStepTest, ZeroProductionTimeIsOneCyclePerTick) {
  // With no duration, elapsed time can neither be divided by it nor limit the number of cycles, so
  // a tick runs exactly one and progress stays at 0.
  entity::Building& b = Make(testing::Producer({Amount("ore", 1)}, {Amount("plate", 1)}, 0));
  b.InputBuffer["ore"] = 5;
  for (int tick = 1; tick <= 3; ++tick) {
    Step(b, 200);
    EXPECT_EQ(b.OutputBuffer["plate"], tick);
    EXPECT_EQ(b.CraftProgress, 0);
    EXPECT_EQ(b.Status, entity::kStatusWorking);
  }
}

// Adds upkeep of 5 coal per interval to a producer without inputs, so that missing coal or a full
// output buffer is what can stop it.
class MaintenanceTest : public ProducerStepTest {
 protected:
  entity::Building& MakeMaintained(std::int64_t intervalMs) {
    config::ProducerConfig pc = testing::Producer({}, {Amount("plate", 1)}, 1000);
    pc.Maintenance = config::MaintenanceConfig{{Amount("coal", 5)}, intervalMs};
    return Make(pc);
  }
  std::int64_t Coal() const { return rig_.root.GetResourceAmount("coal"); }
  // Keeps the output buffer empty so that production never blocks.
  void StepEmptied(entity::Building& b) {
    b.OutputBuffer.clear();
    Step(b);
  }
};

TEST_F(MaintenanceTest, PaysBeforeProducingAndAgainEachPeriod) {
  entity::Building& b = MakeMaintained(30'000);
  // One short of the 5 due: the step takes none of the 4 and leaves MaintenanceStartTime at 0, the
  // mark of an unpaid period.
  rig_.root.AddResource("coal", 4);
  Step(b);
  EXPECT_EQ(b.Status, entity::kStatusNoMaintenance);
  EXPECT_EQ(b.CraftProgress, 0);
  EXPECT_EQ(Coal(), 4);
  EXPECT_EQ(b.MaintenanceStartTime, 0);

  rig_.root.AddResource("coal", 6);  // 10
  const std::int64_t paidAt = rig_.nowMs;
  Step(b);
  EXPECT_EQ(b.Status, entity::kStatusWorking);
  EXPECT_EQ(Coal(), 5);
  EXPECT_EQ(b.MaintenanceStartTime, paidAt);

  rig_.nowMs = paidAt + 15'000;
  StepEmptied(b);
  EXPECT_NEAR(b.MaintenanceProgress, 0.5, 1e-9);
  EXPECT_EQ(Coal(), 5);

  // The period is over at exactly 30 s, not after it, and the new one starts from the current
  // clock.
  rig_.nowMs = paidAt + 30'000;
  StepEmptied(b);
  EXPECT_EQ(Coal(), 0);
  EXPECT_EQ(b.MaintenanceStartTime, rig_.nowMs);
  EXPECT_EQ(b.MaintenanceProgress, 0);

  // Due again with no coal left: unpaid, and nothing is produced until paid.
  rig_.nowMs = paidAt + 60'000;
  StepEmptied(b);
  EXPECT_EQ(b.Status, entity::kStatusNoMaintenance);
  EXPECT_EQ(b.MaintenanceStartTime, 0);
  // The progress left from earlier ticks is kept while unpaid, so the test compares it with itself
  // instead of expecting 0.
  const double progress = b.CraftProgress;
  StepEmptied(b);
  EXPECT_EQ(b.Status, entity::kStatusNoMaintenance);
  EXPECT_EQ(b.CraftProgress, progress);
}

TEST_F(MaintenanceTest, BlockedTimeDoesNotCount) {
  entity::Building& b = MakeMaintained(30'000);
  rig_.root.AddResource("coal", 10);
  const std::int64_t paidAt = rig_.nowMs;
  Step(b);
  rig_.nowMs = paidAt + 10'000;
  StepEmptied(b);

  // Full for 10 s: the clock freezes at a third of the period.
  b.OutputBuffer["plate"] = 6;
  // With progress at 0 a new cycle would have to start, and 6 held plus 1 finds no room. A cycle
  // already under way would not meet this test.
  b.CraftProgress = 0;
  Step(b);
  EXPECT_EQ(b.Status, entity::kStatusFull);
  EXPECT_TRUE(b.MaintenancePaused);
  EXPECT_NEAR(b.MaintenanceProgress, 1.0 / 3, 1e-9);
  rig_.nowMs = paidAt + 20'000;
  Step(b);
  EXPECT_NEAR(b.MaintenanceProgress, 1.0 / 3, 1e-9);

  // Running again: the frozen third carries over, so the period ends 40 s after payment.
  StepEmptied(b);
  EXPECT_FALSE(b.MaintenancePaused);
  EXPECT_EQ(b.MaintenanceStartTime, paidAt + 10'000);
  // One second before the shifted end the second 5 coal are still there; without the pause they
  // would have been due at 30 s.
  rig_.nowMs = paidAt + 39'000;
  StepEmptied(b);
  EXPECT_EQ(Coal(), 5);
  rig_.nowMs = paidAt + 40'000;
  StepEmptied(b);
  EXPECT_EQ(Coal(), 0);
}

TEST_F(MaintenanceTest, ListNamingOneResourceTwiceIsPaidInFullOrNotAtAll) {
  config::ProducerConfig pc = testing::Producer({}, {Amount("plate", 1)}, 1000);
  pc.Maintenance = config::MaintenanceConfig{{Amount("coal", 3), Amount("coal", 3)}, 30'000};
  entity::Building& b = Make(pc);
  // 5 covers either entry of 3 but not the total of 6. Checking entry by entry would take 3 and
  // then fail, so the sum has to be tested before anything is paid.
  rig_.root.AddResource("coal", 5);
  Step(b);
  EXPECT_EQ(b.Status, entity::kStatusNoMaintenance);
  EXPECT_EQ(Coal(), 5);
  rig_.root.AddResource("coal", 1);
  Step(b);
  EXPECT_EQ(b.Status, entity::kStatusWorking);
  EXPECT_EQ(Coal(), 0);
}

TEST_F(MaintenanceTest, ZeroIntervalIsDueAtOnceWithoutNaN) {
  entity::Building& b = MakeMaintained(0);
  rig_.root.AddResource("coal", 100);
  Step(b);
  EXPECT_EQ(b.Status, entity::kStatusWorking);
  EXPECT_TRUE(std::isfinite(b.MaintenanceProgress));
  // How much the first tick charges is left open; the tick after it must take exactly 5.
  const std::int64_t afterFirst = Coal();
  EXPECT_LT(afterFirst, 100);
  StepEmptied(b);
  EXPECT_EQ(Coal(), afterFirst - 5);  // one period per tick
  // Blocked: the frozen fraction is finite too, and carrying it over works.
  b.OutputBuffer["plate"] = 6;
  b.CraftProgress = 0;
  Step(b);
  EXPECT_TRUE(std::isfinite(b.MaintenanceProgress));
  StepEmptied(b);
  EXPECT_TRUE(std::isfinite(b.MaintenanceProgress));
  // The start time must not fall back to 0 when the pause ends, as that would mark the period
  // unpaid.
  EXPECT_GT(b.MaintenanceStartTime, 0);
}

}  // namespace
}  // namespace veltra::engine
