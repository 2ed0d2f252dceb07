/*
 * Drives whole ticks over a test player and checks the order of the work and the messages pushed.
 * For a bound player a tick moves goods along conveyors before it runs the buildings, simulates
 * the current world and others alike, and sends the current world's inventory changes and, every
 * fifth tick, its building states. Most tests call Tick by hand, so their counts are exact; the
 * last runs the engine's own loop on a thread in real time. Take removes the pushes it returns, so
 * each check sees those sent since the one before.
 */
#include "internal/engine/tick_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "internal/domain/entity/building_status.h"
#include "internal/protocol/message_catalogue.h"
#include "tests/support/engine/engine_rig.h"

namespace veltra::engine {
namespace {

using testing::Amount;
using testing::EngineRig;

// The tick counter advances whether or not the player is bound. Meanwhile the buildings stand
// still, and even the fifth tick, which would otherwise carry a state push, sends nothing.
TEST(TickEngineTest, NothingRunsForAnUnboundPlayer) {
  EngineRig rig;
  entity::Building& sa = rig.Place("sa", entity::kKindStorageAccess, "none");
  sa.InputBuffer = {{"iron", 5}};
  rig.root.AddResource("copper", 1);
  rig.hub->Unbind("p1");
  for (int i = 0; i < 5; ++i) rig.Tick();
  EXPECT_EQ(rig.engine.TickCounter(), 5u);
  EXPECT_EQ(sa.InputBuffer["iron"], 5);
  EXPECT_EQ(rig.hub->Count(), 0u);

  rig.hub->Bind("p1");
  rig.Tick();
  EXPECT_EQ(sa.InputBuffer["iron"], 4);
}

TEST(TickEngineTest, EachConveyorHopTakesOneTick) {
  EngineRig rig;
  config::BuildingDef maker = testing::Def("maker");
  maker.ProducerConfig = testing::Producer({}, {Amount("plate", 6)}, 200);
  rig.AddDef(maker);
  config::BuildingDef user = testing::Def("user");
  user.ProducerConfig = testing::Producer({Amount("plate", 6)}, {Amount("gear", 1)}, 1000);
  rig.AddDef(user);
  entity::Building& a = rig.Place("a", entity::kKindProducer, "maker");
  entity::Building& b = rig.Place("b", entity::kKindProducer, "user");
  rig.Connect("ab", "a", "b", "plate");

  // Conveyors run before buildings, so in the first tick a's output is still empty when its
  // conveyor is served, and b finds no plate. The 6 made now wait for the next tick.
  rig.Tick();
  EXPECT_EQ(a.OutputBuffer["plate"], 6);
  EXPECT_EQ(b.InputBuffer["plate"], 0);
  EXPECT_EQ(b.Status, entity::kStatusNoResource);
  rig.Tick();
  // The conveyor moved all 6 before b ran, and b started its cycle at once.
  EXPECT_EQ(b.InputBuffer["plate"], 0);
  EXPECT_EQ(b.Status, entity::kStatusWorking);
  EXPECT_EQ(a.OutputBuffer["plate"], 6);  // made again this tick
}

TEST(TickEngineTest, WarehouseStoresAndFeedsWithinOneTick) {
  EngineRig rig;
  rig.AddDef(testing::Def("wh"));
  entity::Building& w = rig.Place("w", entity::kKindWarehouse, "wh");
  entity::Building& t = rig.Place("t", entity::kKindTrash, "none");
  rig.Connect("wt", "w", "t", "iron");
  w.InputBuffer = {{"iron", 5}};
  rig.Tick();
  // Stored 2, then pulled the 2 back out for the conveyor.
  EXPECT_EQ(w.InputBuffer["iron"], 3);
  EXPECT_EQ(w.OutputBuffer["iron"], 2);
  // The stock is back at 0 because what was stored went out again. Storing has to come before
  // pulling, or the empty inventory would have had nothing to give in this tick.
  EXPECT_EQ(rig.root.GetResourceAmount("iron"), 0);
  // The conveyor first takes the 2 waiting units to t. That empties the output, and the warehouse
  // then stores 2 more, leaving 3 - 2 = 1, and pulls 2 again.
  rig.Tick();
  EXPECT_TRUE(t.InputBuffer.empty());  // delivered, then destroyed in the same tick
  EXPECT_EQ(w.OutputBuffer["iron"], 2);
  EXPECT_EQ(w.InputBuffer["iron"], 1);
}

// Nothing here tells the engine of the changes, so a tick must not work from the conveyors and
// targets as they stood at the one before.
TEST(TickEngineTest, ConveyorsAndBuildingsChangedBetweenTicksCountAtTheNext) {
  EngineRig rig;
  entity::Building& s = rig.Place("s", entity::kKindProducer, "none");
  rig.Place("a", entity::kKindProducer, "none");
  entity::Building& b = rig.Place("b", entity::kKindProducer, "none");
  rig.Connect("sa", "s", "a", "iron");
  s.OutputBuffer = {{"iron", 4}};
  rig.Tick();
  EXPECT_EQ(entity::AmountOf(s.OutputBuffer, "iron"), 0);

  // The target and its conveyor go; a new conveyor to b carries at once.
  rig.root.Workflow->RemoveBuilding("a");
  rig.Connect("sb", "s", "b", "iron");
  s.OutputBuffer = {{"iron", 3}};
  rig.Tick();
  EXPECT_EQ(entity::AmountOf(b.InputBuffer, "iron"), 3);
  EXPECT_EQ(rig.root.Workflow->Connections.size(), 1u);

  // A conveyor set to carry another resource carries that one from the next tick.
  rig.root.Workflow->SetConnectionResource(*rig.root.Workflow->Connections.at("sb"), "copper");
  s.OutputBuffer = {{"iron", 2}, {"copper", 5}};
  // The conveyor's resource decides what leaves the buffer: the 5 copper go and the 2 iron stay,
  // though it carried iron a tick ago.
  rig.Tick();
  EXPECT_EQ(entity::AmountOf(b.InputBuffer, "copper"), 5);
  EXPECT_EQ(entity::AmountOf(s.OutputBuffer, "iron"), 2);
}

TEST(TickEngineTest, StatePushEveryFifthTick) {
  EngineRig rig;
  config::BuildingDef gate = testing::Def("gate");
  gate.WorldGateConfig = config::WorldGateConfig{4, 20};
  rig.AddDef(gate);
  entity::Building& g = rig.Place("g", entity::kKindWorldGate, "gate");
  // Full means at or above the gate's capacity of 20: iron at 20 and output copper at 25 are
  // listed, input copper at 19 is not.
  g.InputBuffer = {{"iron", 20}, {"copper", 19}};
  g.OutputBuffer = {{"copper", 25}};
  auto child = entity::NewWorld("child", "子世界", "p1", std::string("p1_root"));
  rig.player->AddWorld(child);
  rig.Place("elsewhere", entity::kKindTrash, "none", child.get());

  for (int i = 1; i <= 4; ++i) rig.Tick();
  EXPECT_TRUE(rig.hub->Take(protocol::BUILDING_STATE_UPDATE).empty());
  rig.Tick();
  auto pushes = rig.hub->Take(protocol::BUILDING_STATE_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].player, "p1");
  // Without active research its key is left out altogether. The child world's building is absent
  // too, since the root world is the current one.
  EXPECT_EQ(pushes[0].payload,
            R"({"buildings":[{"id":"g","inputBufferFull":["iron"],"outputBufferFull":["copper"],)"
            R"("status":"idle"}],"serverTick":5,"worldId":"p1_root"})");

  // Below capacity: empty lists. An unknown technology has 0 cycles.
  g.InputBuffer.clear();
  g.OutputBuffer = {{"copper", 3}};
  rig.player->ActiveResearch = entity::ResearchProgress{"ghost", 0, 2};
  for (int i = 0; i < 5; ++i) rig.Tick();
  pushes = rig.hub->Take(protocol::BUILDING_STATE_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].payload,
            R"({"activeResearch":{"progress":2,"techId":"ghost","totalCycles":0},)"
            R"("buildings":[{"id":"g","inputBufferFull":[],"outputBufferFull":[],"status":"idle"}],)"
            R"("serverTick":10,"worldId":"p1_root"})");

  // The total is the smallest cost, 30. No building researches here, so the progress stays at 7.
  rig.AddTech(testing::Tech("t", {Amount("iron", 100), Amount("copper", 30)}));
  rig.player->ActiveResearch = entity::ResearchProgress{"t", 0, 7};
  rig.TickUntilBeforeStatePush();
  rig.Tick();
  pushes = rig.hub->Take(protocol::BUILDING_STATE_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  const auto v = testing::ParsePush(pushes[0]);
  EXPECT_EQ(v.at("activeResearch").at("progress").as_int64(), 7);
  EXPECT_EQ(v.at("activeResearch").at("totalCycles").as_int64(), 30);

  // The current world alone is pushed.
  ASSERT_TRUE(rig.player->SetCurrentWorld("child"));
  rig.TickUntilBeforeStatePush();
  rig.Tick();
  pushes = rig.hub->Take(protocol::BUILDING_STATE_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  const auto w = testing::ParsePush(pushes[0]);
  EXPECT_EQ(w.at("worldId").as_string(), "child");
  ASSERT_EQ(w.at("buildings").as_array().size(), 1u);
  EXPECT_EQ(w.at("buildings").as_array()[0].at("id").as_string(), "elsewhere");
}

TEST(TickEngineTest, StatePushOfAnEmptyWorld) {
  EngineRig rig;
  for (int i = 0; i < 5; ++i) rig.Tick();
  auto pushes = rig.hub->Take(protocol::BUILDING_STATE_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].payload, R"({"buildings":[],"serverTick":5,"worldId":"p1_root"})");
}

TEST(TickEngineTest, InventoryPushSendsChangesOnly) {
  EngineRig rig;
  rig.root.AddResource("iron", 3);
  rig.root.AddResource("coal", 0);
  // Nothing has been sent for this world yet, so the first push carries its whole inventory; later
  // ones are compared with what was last sent.
  rig.Tick();
  auto pushes = rig.hub->Take(protocol::INVENTORY_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  auto v = testing::ParsePush(pushes[0]);
  EXPECT_EQ(v.at("serverTick").as_int64(), 1);
  EXPECT_EQ(v.at("worldId").as_string(), "p1_root");
  EXPECT_EQ(v.at("changes").as_array().size(), 2u);  // the zero entry too

  rig.Tick();
  EXPECT_TRUE(rig.hub->Take(protocol::INVENTORY_UPDATE).empty());

  ASSERT_TRUE(rig.root.RemoveResource("iron", 3));
  rig.Tick();
  pushes = rig.hub->Take(protocol::INVENTORY_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].payload, R"({"changes":[{"amount":0,"resourceId":"iron"}],"serverTick":3,"worldId":"p1_root"})");

  // An entry that vanishes (a loaded save) is sent once as 0.
  {
    // Coal was already sent as 0, yet its disappearance counts as a change of its own. The map is
    // edited directly, so the world's write lock is taken, and the block releases it before the
    // next tick.
    auto lock = rig.root.WriteLock();
    rig.root.Inventory.erase("coal");
  }
  rig.Tick();
  pushes = rig.hub->Take(protocol::INVENTORY_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].payload, R"({"changes":[{"amount":0,"resourceId":"coal"}],"serverTick":4,"worldId":"p1_root"})");
  rig.Tick();
  EXPECT_TRUE(rig.hub->Take(protocol::INVENTORY_UPDATE).empty());
}

// A single snapshot for all worlds would report iron as 0 on entering the child world and send
// sand as 0 on the way back.
TEST(TickEngineTest, InventorySnapshotIsKeptPerWorld) {
  EngineRig rig;
  auto child = entity::NewWorld("child", "子世界", "p1", std::string("p1_root"));
  rig.player->AddWorld(child);
  rig.root.AddResource("iron", 1);
  child->AddResource("sand", 4);
  rig.Tick();
  rig.hub->Take(protocol::INVENTORY_UPDATE);

  ASSERT_TRUE(rig.player->SetCurrentWorld("child"));
  rig.Tick();
  auto pushes = rig.hub->Take(protocol::INVENTORY_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].payload, R"({"changes":[{"amount":4,"resourceId":"sand"}],"serverTick":2,"worldId":"child"})");

  // Back in the root world, only what changed meanwhile is sent.
  rig.root.AddResource("iron", 1);
  ASSERT_TRUE(rig.player->SetCurrentWorld("p1_root"));
  rig.Tick();
  pushes = rig.hub->Take(protocol::INVENTORY_UPDATE);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].payload, R"({"changes":[{"amount":2,"resourceId":"iron"}],"serverTick":3,"worldId":"p1_root"})");
}

TEST(TickEngineTest, WorldsOtherThanTheCurrentAreSimulated) {
  EngineRig rig;
  auto child = entity::NewWorld("child", "子世界", "p1", std::string("p1_root"));
  rig.player->AddWorld(child);
  entity::Building& sa = rig.Place("sa", entity::kKindStorageAccess, "none", child.get());
  sa.InputBuffer = {{"iron", 5}};
  // The child world is not the current one, yet its storage access moves one iron into the child's
  // own inventory.
  rig.Tick();
  EXPECT_EQ(child->GetResourceAmount("iron"), 1);
}

TEST(TickEngineTest, RunTicksOnElapsedTimeAndStops) {
  EngineRig rig;
  config::BuildingDef def = testing::Def("sa");
  def.StorageAccessConfig = config::StorageAccessConfig{"store", 1000};  // one unit per millisecond
  rig.AddDef(def);
  entity::Building& sa = rig.Place("sa", entity::kKindStorageAccess, "sa");
  {
    std::unique_lock lock(rig.root.Workflow->Mu);
    // At one unit per millisecond this supply lasts 1,000 s, far beyond the 20 s deadline below,
    // so the amount moved depends on elapsed time alone.
    sa.InputBuffer = {{"iron", 1'000'000}};
  }
  {
    // Leaving the block destroys the std::jthread, which requests a stop and joins. The counters,
    // the inventory and the log are therefore read below only once the loop can no longer change
    // them.
    std::jthread loop([&](std::stop_token stop) { rig.engine.Run(stop); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rig.hub->Asked() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const std::size_t ticks = rig.hub->Asked();
  ASSERT_GE(ticks, 2u);
  EXPECT_EQ(rig.engine.TickCounter(), ticks);
  // Each tick moved what its real elapsed time allows; the ticks together
  // cover at least 200 ms apiece, less the milliseconds truncated.
  const auto n = static_cast<std::int64_t>(ticks);
  // Cutting to whole milliseconds loses less than 1 ms per tick, so two ticks must have moved at
  // least 400 - 2 = 398 units.
  EXPECT_GE(rig.root.GetResourceAmount("iron"), n * 200 - n);
  const auto lines = rig.LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines.front().ends_with(" Tick engine started, interval: 200ms\n")) << lines.front();
  EXPECT_TRUE(lines.back().ends_with(" Tick engine stopped\n")) << lines.back();
}

}  // namespace
}  // namespace veltra::engine
