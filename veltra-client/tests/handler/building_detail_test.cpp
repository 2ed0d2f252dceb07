/*
 * Checks the reply that describes one building: which members it has, in which order, and how the
 * capacities follow from the building's definition, recipe and ports. Most tests put a building
 * straight into the root world, set its fields and ask the handler for it. The last two cover the
 * quick read, which may decline when the world is locked, first against a lock held on purpose and
 * then against a running tick engine. In both, a declined read must have sent nothing, so that the
 * ordinary read can still give the one reply.
 */
#include "internal/handler/building_detail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/engine/tick_engine.h"
#include "internal/protocol/message_catalogue.h"
#include "tests/support/engine/engine_rig.h"
#include "tests/support/handler/building_fixture.h"

namespace veltra::handler::testing {
namespace {

using boost::json::array;
using boost::json::object;

class BuildingDetailTest : public BuildingFixture {
 protected:
  // The 2016 reply for a building placed straight into the root world.
  object Detail(const std::string& defID, const std::string& kind,
                const std::function<void(entity::Building&)>& setUp = nullptr) {
    auto b = Place(root_, defID, kind);
    // The fields are set under the world's lock, and the block ends before the request is made.
    // The handler reads the building under that same lock and would otherwise wait for this
    // thread.
    if (setUp) {
      std::unique_lock lock(root_->Workflow->Mu);
      setUp(*b);
    }
    auto client = Ask(&BuildingHandler::HandleGetBuildingDetail, object{{"buildingId", b->ID}});
    EXPECT_EQ(client.Last().id, protocol::GET_BUILDING_DETAIL_RESPONSE);
    EXPECT_EQ(client.LastText("message"), "ok");
    return client.Last().payload.is_object() ? client.Last().payload.as_object() : object{};
  }
};

TEST_F(BuildingDetailTest, FailuresInCheckOrder) {
  // Each row gives the payload, the player bound to the connection, whether the current world is
  // taken away, and the expected message. "x" names no building in any row, so the earlier
  // messages show that the player and the world are checked before the building is looked up.
  const std::vector<RequestFailure> cases = {
      {"id as a number", object{{"buildingId", 2}}, "p1", false, "invalid request"},
      {"unbound connection", object{{"buildingId", "x"}}, "", false, "player not found"},
      {"no current world", object{{"buildingId", "x"}}, "p1", true, "no current world"},
      {"no such building", object{{"buildingId", "x"}}, "p1", false, "building not found"},
  };
  ExpectFailures(&BuildingHandler::HandleGetBuildingDetail, protocol::GET_BUILDING_DETAIL_RESPONSE, cases);
}

TEST_F(BuildingDetailTest, ProducerWithMaintenanceCarriesEveryMemberInOrder) {
  // Every field gets a value of its own, so that a member filled from the wrong field would be
  // noticed.
  const object got = Detail("kiln", "producer", [](entity::Building& b) {
    b.Status = "working";
    b.CraftProgress = 0.25;
    b.CraftStartTime = 1700000000000;
    b.ResearchProgress = 2;
    b.InputBuffer = {{"ore", 3}};
    b.OutputBuffer = {{"brick", 1}};
    b.StorageMode = "m";
    b.ResourceFilter = "f";
    b.MaintenanceProgress = 0.5;
    b.MaintenanceStartTime = 1700000001000;
    b.MaintenancePaused = true;
    b.MaintenanceBuffer = {{"coal", 2}};
  });
  std::vector<std::string> keys;
  // The JSON object keeps its members in the order they were added, so this list checks the order
  // as well as the names. linkedWorldName is absent because this building has no linked world.
  for (const auto& m : got) keys.emplace_back(m.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "code", "message", "id", "type", "buildingDefId", "status", "craftProgress",
                      "craftStartTime", "researchProgress", "inputBuffer", "outputBuffer", "inputPorts",
                      "outputPorts", "linkedWorldId", "storageMode", "resourceFilter", "maintenanceProgress",
                      "maintenanceStartTime", "maintenancePaused", "maintenanceBuffer", "maintenanceInterval",
                      "inputCapacity", "outputCapacity"}));
  EXPECT_EQ(got.at("code"), 0);
  EXPECT_EQ(got.at("type"), "producer");
  EXPECT_EQ(got.at("buildingDefId"), "kiln");
  EXPECT_EQ(got.at("status"), "working");
  EXPECT_EQ(got.at("craftProgress"), 0.25);
  EXPECT_EQ(got.at("craftStartTime"), 1700000000000);
  EXPECT_EQ(got.at("researchProgress"), 2);
  EXPECT_EQ(got.at("inputBuffer"), (object{{"ore", 3}}));
  EXPECT_EQ(got.at("outputBuffer"), (object{{"brick", 1}}));
  EXPECT_EQ(got.at("inputPorts"), array{});
  EXPECT_EQ(got.at("linkedWorldId"), "");
  EXPECT_EQ(got.at("storageMode"), "m");
  EXPECT_EQ(got.at("resourceFilter"), "f");
  EXPECT_EQ(got.at("maintenanceProgress"), 0.5);
  EXPECT_EQ(got.at("maintenanceStartTime"), 1700000001000);
  EXPECT_EQ(got.at("maintenancePaused"), true);
  EXPECT_EQ(got.at("maintenanceBuffer"), (object{{"coal", 2}}));
  // Not set on the building above, so this comes from the definition, as do the capacities below.
  // The input capacity is empty although the input buffer holds ore: what a buffer contains does
  // not decide its capacity.
  EXPECT_EQ(got.at("maintenanceInterval"), 30000);
  EXPECT_EQ(got.at("inputCapacity"), object{});
  EXPECT_EQ(got.at("outputCapacity"), (object{{"brick", 6}}));
}

TEST_F(BuildingDetailTest, MaintenanceMembersOnlyForAProducerWithAMaintenanceBlock) {
  struct Case {
    std::string defID;
    std::string kind;
    bool present;
  };
  const std::vector<Case> cases = {
      {"kiln", "producer", true},
      {"kiln", "warehouse", false},  // the kind decides, not the definition
      {"mine", "producer", false},
      {"gone", "producer", false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.defID + " as " + tc.kind);
    const object got = Detail(tc.defID, tc.kind);
    // The five members come and go together. A building of another kind lacks them even when its
    // definition has a maintenance block.
    for (const char* key : {"maintenanceProgress", "maintenanceStartTime", "maintenancePaused", "maintenanceBuffer",
                            "maintenanceInterval"}) {
      EXPECT_EQ(got.contains(key), tc.present) << key;
    }
  }
}

TEST_F(BuildingDetailTest, CapacityRules) {
  struct Case {
    std::string name;
    std::string defID;
    std::string kind;
    std::function<void(entity::Building&)> setUp;
    // Null and an empty object mean different things: a gate without ports still has both members,
    // each empty, while a building to which no capacity rule applies has neither.
    json::Value in;  // null: both members absent
    json::Value out;
  };
  // Returns a set-up step that binds the recipe. The id is captured by value, because the step
  // runs long after this call has returned.
  auto recipe = [](const std::string& id) { return [id](entity::Building& b) { b.BoundRecipe = id; }; };
  // Two input ports share the resource "r" on purpose. The expected capacity is then 100 and not
  // 200, since it is given once per resource and not added up over the ports.
  auto ports = [](entity::Building& b) {
    b.AddInputPort("p1", "r", "m1");
    b.AddInputPort("p2", "r", "m2");
    b.AddOutputPort("p3", "s", "m3");
  };
  // The rows run through the rules in turn. "assembler" shows which one wins: with the recipe it
  // has 20 plates and 10 gears, and without a usable one it falls back to the producer's 6 and 6.
  // "press" has no producer rule to fall back on, so without a recipe it has no capacities at all.
  const std::vector<Case> cases = {
      {"producer block", "mine", "producer", nullptr, object{{"ore", 6}}, object{{"plate", 6}}},
      {"producer block whatever the kind", "mine", "warehouse", nullptr, object{{"ore", 6}}, object{{"plate", 6}}},
      {"manufacturer without buffer size replaces the producer rule", "assembler", "producer", recipe("make_gear"),
       object{{"plate", 20}}, object{{"gear", 10}}},
      {"manufacturer without a recipe keeps the producer rule", "assembler", "producer", nullptr,
       object{{"ore", 6}}, object{{"plate", 6}}},
      {"manufacturer with an unknown recipe keeps the producer rule", "assembler", "producer", recipe("nope"),
       object{{"ore", 6}}, object{{"plate", 6}}},
      {"manufacturer with buffer size", "press", "producer", recipe("make_gear"), object{{"plate", 6}},
       object{{"gear", 3}}},
      {"manufacturer alone without a recipe", "press", "producer", nullptr, nullptr, nullptr},
      {"gate without buffer size", "gate", "world_gate", ports, object{{"r", 100}}, object{{"s", 100}}},
      {"gate with buffer size", "big_gate", "world_gate", ports, object{{"r", 50}}, object{{"s", 50}}},
      {"gate without ports", "gate", "world_gate", nullptr, object{}, object{}},
      {"no block", "crate", "warehouse", nullptr, nullptr, nullptr},
      {"definition missing", "gone", "producer", recipe("make_gear"), nullptr, nullptr},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const object got = Detail(tc.defID, tc.kind, tc.setUp);
    if (tc.in.is_null()) {
      EXPECT_FALSE(got.contains("inputCapacity"));
      EXPECT_FALSE(got.contains("outputCapacity"));
      continue;
    }
    ASSERT_TRUE(got.contains("inputCapacity"));
    ASSERT_TRUE(got.contains("outputCapacity"));
    EXPECT_EQ(got.at("inputCapacity"), tc.in);
    EXPECT_EQ(got.at("outputCapacity"), tc.out);
  }
}

TEST_F(BuildingDetailTest, LinkedWorldNameOnlyWhenTheLinkedWorldExists) {
  auto client = Ask(&BuildingHandler::HandleCreateBuilding, object{{"buildingId", "gate"}});
  const std::string gateID = client.LastText("buildingId");
  // Creating the gate also made the world it leads to; its id is read from the building so that
  // the world can be removed below.
  const std::string subID = Find(root_, gateID)->LinkedWorldID;

  client = Ask(&BuildingHandler::HandleGetBuildingDetail, object{{"buildingId", gateID}});
  EXPECT_EQ(client.LastText("linkedWorldId"), subID);
  EXPECT_EQ(client.LastText("linkedWorldName"), "子世界");

  // Takes away the world but leaves the gate, which still carries the old id. The reply then keeps
  // linkedWorldId and drops only the name, which can no longer be looked up.
  ASSERT_TRUE(player_->RemoveWorld(subID));
  client = Ask(&BuildingHandler::HandleGetBuildingDetail, object{{"buildingId", gateID}});
  EXPECT_EQ(client.LastText("linkedWorldId"), subID);
  EXPECT_FALSE(client.Last().payload.as_object().contains("linkedWorldName"));
}

// The quick read, made on a network thread, answers every request as the
// ordinary read does; while a change holds the world's lock it sends
// nothing and declines, and the request goes to the ordinary read.
TEST_F(BuildingDetailTest, QuickReadAnswersAsTheOrdinaryOneOrDeclinesWhileAChangeHoldsTheWorld) {
  auto b = Place(root_, "kiln", "producer");
  const struct {
    const char* name;
    object payload;
    std::string player;
  } cases[] = {
      {"present", object{{"buildingId", b->ID}}, "p1"},
      {"id as a number", object{{"buildingId", 2}}, "p1"},
      {"unbound connection", object{{"buildingId", b->ID}}, ""},
      {"no such building", object{{"buildingId", "x"}}, "p1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::FakeConn ordinary(c.player), quick(c.player);
    handler_->HandleGetBuildingDetail(ordinary, c.payload);
    // True means that the request was answered, not that it succeeded: the three failing cases
    // return true as well, each with the same error reply as the ordinary read.
    EXPECT_TRUE(handler_->TryGetBuildingDetail(quick, c.payload));
    ASSERT_EQ(quick.sent.size(), 1u);
    ASSERT_EQ(ordinary.sent.size(), 1u);
    EXPECT_EQ(quick.Last().id, ordinary.Last().id);
    EXPECT_EQ(quick.Last().payload, ordinary.Last().payload);
  }

  // Two flags pass control between the threads. "held" tells this thread that the lock is really
  // taken, so the quick read cannot get in before it, and "done" lets the other thread go. Both
  // are declared before the thread and so outlive it.
  std::atomic<bool> held = false, done = false;
  std::jthread change([&] {
    std::unique_lock lock(root_->Workflow->Mu);
    held = true;
    while (!done) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  test_support::FakeConn declined("p1");
  EXPECT_FALSE(handler_->TryGetBuildingDetail(declined, object{{"buildingId", b->ID}}));
  EXPECT_TRUE(declined.sent.empty());
  // Must be set before the scope ends, because the thread is joined there and holds the lock until
  // it sees this flag.
  done = true;
}

// Quick reads of a world whose passes run in slices, as the network thread
// makes them while the tick runs, falling back to the ordinary read when
// declined: each is answered once, from a whole building. Meant for the
// ThreadSanitizer build as much as for the ordinary one.
TEST_F(BuildingDetailTest, QuickReadsWhileTheTickPassesInSlices) {
  // 12288 buildings make the world large enough for the engine to split a pass over it into
  // slices, which gives reads a chance to fall between them.
  constexpr int kBuildings = 3 * 4096;
  std::vector<std::string> ids;
  for (int i = 0; i < kBuildings; ++i) ids.push_back(Place(root_, "kiln", "producer")->ID);
  auto hub = std::make_shared<engine::testing::FakePlayerChannel>();
  hub->Bind("p1");
  auto quiet = [](std::string_view) {};
  // Runs on the fixture's own store, so it ticks the very buildings that the reads ask for.
  engine::TickEngine engine(cfg_, store_, hub, std::make_shared<logger::Logger>(quiet, quiet));
  std::atomic<bool> done = false;
  std::jthread tick([&] {
    while (!done) engine.CountAndTick(200);
  });
  // Through several ticks, each of several slices.
  for (std::size_t i = 0; engine.TickCounter() < 10; ++i) {
    test_support::FakeConn client("p1");
    // Steps through the ids 31 at a time, wrapping at 12288: 0, 31, 62 and so on up to 12276, then
    // 19. As 31 and 12288 share no factor, no building is asked for twice until all have had their
    // turn.
    const object payload{{"buildingId", ids[i * 31 % ids.size()]}};
    // A declined read leaves the connection empty, so the fallback brings the count to exactly one
    // reply either way.
    if (!handler_->TryGetBuildingDetail(client, payload)) handler_->HandleGetBuildingDetail(client, payload);
    ASSERT_EQ(client.sent.size(), 1u);
    ASSERT_EQ(client.LastText("message"), "ok");
    EXPECT_EQ(client.LastText("buildingDefId"), "kiln");
  }
  done = true;
}

}  // namespace
}  // namespace veltra::handler::testing
