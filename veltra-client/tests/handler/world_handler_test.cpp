/*
 * Drives the world handler with JSON requests and checks both halves of the result: the reply
 * recorded by a fake connection and the state left in the player's worlds. Each test starts with
 * one player in one root world. Most then create a gate pair, whose ids lead to the new world and
 * to the gate on either side. Rejected requests run as tables of payload and expected message
 * through a shared helper. Whenever a test looks into a workflow or changes one directly, it holds
 * that world's lock, and player state is checked again after failures to show that nothing was
 * half done.
 */
#include "internal/handler/world_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "internal/config/game_config_manager.h"
#include "internal/domain/entity/connection.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/store/client_store.h"
#include "tests/support/fake_conn.h"
#include "tests/support/handler/request_failures.h"

namespace veltra::handler {
namespace {

using test_support::FakeConn;
using testing::RequestFailure;

// What 5002 answered.
struct GatePair {
  // The new world, on the far side of the parent gate.
  std::string worldId;
  // Stands in the world that was current when the request was made.
  std::string parentGateId;
  // Stands in the new world and leads back to the parent gate's world.
  std::string childGateId;
};

// GoogleTest builds a new fixture for each test, so worlds, ports and log lines never carry over
// from one to the next.
class WorldRequestTest : public ::testing::Test {
 protected:
  // A fatal failure in here makes GoogleTest skip the test body, so no test runs against a
  // configuration that did not load. The handler shares the configuration and store with the
  // fixture, which lets a test change either one afterwards.
  void SetUp() override {
    cfg_ = config::NewGameConfigManager();
    ASSERT_TRUE(cfg_->LoadScenario({std::string(VELTRA_FIXTURES_DIR) + "/world"}));
    store_ = store::NewClientStore(nullptr);
    player_ = store_->CreateNewPlayer("p1", "alice", {});
    root_ = player_->GetRootWorld();
    // The view is copied into a string because it need not outlive the call. The same sink serves
    // both log streams, so a search finds a line whichever stream it went to.
    auto sink = [this](std::string_view line) { logLines_.emplace_back(line); };
    handler_ = NewWorldHandler(cfg_, store_, std::make_shared<logger::Logger>(sink, sink));
  }

  // A gate pair made by 5001 from the current world.
  GatePair CreateGate(const std::string& name, double x = 0, double y = 0) {
    handler_->HandleCreateWorldGate(
        client_, boost::json::object{{"worldName", name}, {"position", boost::json::object{{"x", x}, {"y", y}}}});
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the test goes on with whatever ids the reply
    // holds.
    EXPECT_EQ(client_.LastCode(), 0) << client_.LastText("message");
    return {client_.LastText("worldId"), client_.LastText("parentGateId"), client_.LastText("childGateId")};
  }

  // A copy of a building, taken under its world's lock; null when absent.
  std::shared_ptr<entity::Building> Building(const std::string& worldID, const std::string& id) const {
    auto w = player_->GetWorld(worldID);
    if (!w) return nullptr;
    std::shared_lock lock(w->Workflow->Mu);
    const auto* b = w->Workflow->FindBuilding(id);
    // The pointer found above belongs to the workflow and may be read only under the lock. The
    // clone lets the caller inspect the building after the lock is gone.
    return b ? b->Clone() : nullptr;
  }

  // Puts a building straight into a workflow, without a request. The assertion on a missing world
  // ends only this helper, so the calling test would still carry on.
  void Place(const std::string& worldID, std::shared_ptr<entity::Building> b) {
    auto w = player_->GetWorld(worldID);
    ASSERT_NE(w, nullptr);
    std::unique_lock lock(w->Workflow->Mu);
    w->Workflow->AddBuilding(std::move(b));
  }

  // The current world is guarded by the player's lock, not by a workflow's. The returned string is
  // copied before that lock is released.
  std::string CurrentWorldID() const {
    auto lock = player_->ReadLock();
    return player_->CurrentWorldID;
  }

  // Matches part of a line, because the logger puts a prefix, the time and a source position
  // before the message. Lines from earlier requests in the same test count as well.
  bool Logged(const std::string& text) const {
    for (const auto& line : logLines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Takes a pointer to a handler method so that one runner serves each kind of request. A row
  // holds a name, the payload, the connection's player id (empty for an unbound one), a flag that
  // is set in the rows expecting "no current world", and the expected message.
  void ExpectFailures(void (WorldHandler::*handle)(protocol::Conn&, const json::Value&), std::uint32_t replyID,
                      const std::vector<RequestFailure>& cases) {
    // The namespace must be spelled out, or the name would find this member function instead.
    // Requests go to the client that the helper passes in, so client_ keeps its own last reply.
    testing::ExpectFailures(*player_, replyID, cases, [&](FakeConn& client, const json::Value& payload) {
      ((*handler_).*handle)(client, payload);
    });
  }

  std::shared_ptr<config::GameConfigManager> cfg_;
  std::shared_ptr<store::ClientStore> store_;
  // The same player the handler reaches through the store, so changes made here directly are seen
  // by the next request.
  std::shared_ptr<entity::Player> player_;
  std::shared_ptr<entity::World> root_;
  std::shared_ptr<WorldHandler> handler_;
  // Lines from both log streams, in the order they were written.
  std::vector<std::string> logLines_;
  // Bound to the id of the player made in SetUp. It gathers replies over the whole test, and the
  // Last calls read the newest one.
  FakeConn client_{"p1"};
};

// The two gates are linked crosswise: each names the other's world as its linked world and the
// other's id as its mirror. Port and delete requests depend on these links.
TEST_F(WorldRequestTest, CreateWorldGateMakesTheSubWorldAndBothGates) {
  const auto pair = CreateGate("mine", 120, 80);
  EXPECT_EQ(client_.Last().id, protocol::CREATE_WORLD_GATE_RESPONSE);
  EXPECT_EQ(client_.LastText("worldName"), "mine");

  auto sub = player_->GetWorld(pair.worldId);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetName(), "mine");
  EXPECT_EQ(sub->ParentWorldID, root_->ID);
  EXPECT_EQ(sub->PlayerID, "p1");
  // The starting stock comes from the loaded scenario. The next test shows that it is empty
  // without one.
  EXPECT_EQ(sub->GetInventory(), (entity::AmountMap{{"iron", 50}, {"coal", 30}}));
  EXPECT_GT(sub->CreatedAt, 0);

  auto parentGate = Building(root_->ID, pair.parentGateId);
  auto entryGate = Building(pair.worldId, pair.childGateId);
  ASSERT_NE(parentGate, nullptr);
  ASSERT_NE(entryGate, nullptr);
  EXPECT_EQ(parentGate->Type, "world_gate");
  EXPECT_EQ(parentGate->BuildingDefID, "world_gate");
  EXPECT_EQ(parentGate->X, 120);
  EXPECT_EQ(parentGate->Y, 80);
  EXPECT_EQ(parentGate->LinkedWorldID, pair.worldId);
  EXPECT_EQ(parentGate->MirrorBuildingID, pair.childGateId);
  EXPECT_EQ(entryGate->Type, "world_gate");
  EXPECT_EQ(entryGate->BuildingDefID, "world_gate");
  // The requested position, 120 and 80, applies to the parent gate alone. The entry gate stands at
  // 400 and 300 in its own world.
  EXPECT_EQ(entryGate->X, 400);
  EXPECT_EQ(entryGate->Y, 300);
  EXPECT_EQ(entryGate->LinkedWorldID, root_->ID);
  EXPECT_EQ(entryGate->MirrorBuildingID, pair.parentGateId);
  {
    std::shared_lock lock(sub->Workflow->Mu);
    // A new world holds its entry gate and nothing else, which is the state in which it can still
    // be deleted.
    EXPECT_EQ(sub->Workflow->Buildings.size(), 1u);
  }
  EXPECT_EQ(player_->GetAllWorlds().size(), 2u);
  // Creating a world does not move the player into it.
  EXPECT_EQ(CurrentWorldID(), root_->ID);
  EXPECT_TRUE(Logged("World gate created: mine for player p1"));
}

TEST_F(WorldRequestTest, CreateWorldGateWithoutDefaultResourcesLeavesTheStockEmpty) {
  // Published after the handler was built, so the test also shows that the handler reads the
  // configuration when a request arrives and keeps no copy from construction.
  cfg_->Publish(config::GameConfig{});
  const auto pair = CreateGate("bare");
  EXPECT_TRUE(player_->GetWorld(pair.worldId)->GetInventory().empty());
}

// The rows fix the order of the checks. With an empty name on an unbound connection, the reply is
// about the name, so the payload is checked before the player, and the player before the current
// world.
TEST_F(WorldRequestTest, CreateWorldGateFailures) {
  ExpectFailures(&WorldHandler::HandleCreateWorldGate, protocol::CREATE_WORLD_GATE_RESPONSE,
                 {
                     {"name as a number", boost::json::object{{"worldName", 5}}, "p1", false, "invalid request"},
                     {"empty name before the player", boost::json::object{{"worldName", ""}}, "", false,
                      "world name required"},
                     {"missing name", boost::json::object{}, "p1", false, "world name required"},
                     {"unbound connection", boost::json::object{{"worldName", "w"}}, "", false, "not authenticated"},
                     {"no current world", boost::json::object{{"worldName", "w"}}, "p1", true, "no current world"},
                 });
  // Still the root world alone, and below no gate in it: a refused request leaves neither half of
  // a pair behind.
  EXPECT_EQ(player_->GetAllWorlds().size(), 1u);
  std::shared_lock lock(root_->Workflow->Mu);
  EXPECT_TRUE(root_->Workflow->Buildings.empty());
}

// The rows share one player and build on each other. The second moves to the sub-world, and each
// later row fails and must leave the player there.
TEST_F(WorldRequestTest, SwitchWorld) {
  const auto pair = CreateGate("mine");
  struct Case {
    std::string name;
    json::Value payload;
    std::string player;
    // The expected reply text. The value "ok" also selects the success checks in the loop.
    std::string want;
    std::string current;  // afterwards
  };
  const std::vector<Case> cases = {
      {"to the current world", boost::json::object{{"worldId", root_->ID}}, "p1", "ok", root_->ID},
      {"to the sub-world", boost::json::object{{"worldId", pair.worldId}}, "p1", "ok", pair.worldId},
      {"to no world", boost::json::object{{"worldId", "nope"}}, "p1", "world not found", pair.worldId},
      {"id as a number", boost::json::object{{"worldId", 1}}, "p1", "invalid request", pair.worldId},
      {"unbound connection", boost::json::object{{"worldId", root_->ID}}, "", "not authenticated", pair.worldId},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A new connection for each row, so the size check below proves that the request was answered
    // exactly once.
    FakeConn client(tc.player);
    handler_->HandleSwitchWorld(client, tc.payload);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.Last().id, protocol::SWITCH_WORLD_RESPONSE);
    EXPECT_EQ(client.LastText("message"), tc.want);
    // Checked for failures too, since a refused switch must not move the player.
    EXPECT_EQ(CurrentWorldID(), tc.current);
    if (tc.want == "ok") {
      EXPECT_EQ(client.LastCode(), 0);
      EXPECT_EQ(client.LastText("worldId"), tc.current);
      EXPECT_EQ(client.LastText("worldName"), tc.current == root_->ID ? "主世界" : "mine");
    } else {
      // Failures share the code -1, so only the message tells them apart.
      EXPECT_EQ(client.LastCode(), -1);
    }
  }
  EXPECT_TRUE(Logged("Player p1 switched to world: mine"));
}

// A world counts as empty while its entry gate is the only building in it.
TEST_F(WorldRequestTest, DeleteWorldHoldingOnlyItsEntryGate) {
  const auto pair = CreateGate("mine");
  // A conveyor at the parent gate goes with it.
  Place(root_->ID, entity::NewBuilding("depot", "warehouse", 0, 0));
  {
    std::unique_lock lock(root_->Workflow->Mu);
    ASSERT_TRUE(root_->Workflow->AddConnection(entity::NewConnection("c1", "depot", pair.parentGateId, 0, 0, "iron")));
  }
  // The player stands in the world about to be deleted, so the handler has to move them out. They
  // end up in the root world.
  ASSERT_TRUE(player_->SetCurrentWorld(pair.worldId));

  handler_->HandleDeleteWorld(client_, boost::json::object{{"worldId", pair.worldId}});

  EXPECT_EQ(client_.Last().id, protocol::DELETE_WORLD_RESPONSE);
  EXPECT_EQ(client_.LastCode(), 0);
  EXPECT_EQ(client_.LastText("message"), "ok");
  EXPECT_EQ(player_->GetWorld(pair.worldId), nullptr);
  EXPECT_EQ(CurrentWorldID(), root_->ID);
  EXPECT_EQ(Building(root_->ID, pair.parentGateId), nullptr);
  // Only the gate and what was attached to it go; the building at the other end of the conveyor
  // stays.
  EXPECT_NE(Building(root_->ID, "depot"), nullptr);
  {
    std::shared_lock lock(root_->Workflow->Mu);
    EXPECT_TRUE(root_->Workflow->Connections.empty());
    // The pair index is kept beside the connection list, so an entry left behind would not show in
    // the check above.
    EXPECT_EQ(root_->Workflow->IndexedPairs(), 0u);
  }
  EXPECT_TRUE(Logged("World deleted: mine for player p1"));
}

TEST_F(WorldRequestTest, DeleteEmptyWorldKeepsTheCurrentWorld) {
  const auto pair = CreateGate("mine");
  auto sub = player_->GetWorld(pair.worldId);
  {
    std::unique_lock lock(sub->Workflow->Mu);
    // With the entry gate gone, its mirror id cannot lead to the parent gate. The handler must
    // find that gate another way, as the checks below require.
    sub->Workflow->RemoveBuilding(pair.childGateId);
  }
  handler_->HandleDeleteWorld(client_, boost::json::object{{"worldId", pair.worldId}});
  EXPECT_EQ(client_.LastText("message"), "ok");
  EXPECT_EQ(player_->GetWorld(pair.worldId), nullptr);
  EXPECT_EQ(Building(root_->ID, pair.parentGateId), nullptr);
  EXPECT_EQ(CurrentWorldID(), root_->ID);
}

TEST_F(WorldRequestTest, DeleteWorldFailures) {
  // Builds root to "mine" to "deeper", then "busy" beside "mine" under the root.
  const auto pair = CreateGate("mine");
  // A world whose only building is a gate further down, not its entry gate:
  // deleting it would strand the world below.
  ASSERT_TRUE(player_->SetCurrentWorld(pair.worldId));
  // Created while "mine" is current, so the parent gate of "deeper" stands in "mine".
  const auto deeper = CreateGate("deeper");
  {
    auto mid = player_->GetWorld(pair.worldId);
    std::unique_lock lock(mid->Workflow->Mu);
    // Leaves "mine" with exactly one building. A check that only counted buildings would take it
    // for an entry gate and allow the deletion.
    mid->Workflow->RemoveBuilding(pair.childGateId);
  }
  // Gates are created in the current world, so the player must be back in the root for "busy" to
  // hang below it.
  ASSERT_TRUE(player_->SetCurrentWorld(root_->ID));
  // A world holding its entry gate and one more building.
  const auto busy = CreateGate("busy");
  // Brings "busy" to two buildings, one more than a deletable world may hold.
  Place(busy.worldId, entity::NewBuilding("b", "producer", 0, 0));

  ExpectFailures(&WorldHandler::HandleDeleteWorld, protocol::DELETE_WORLD_RESPONSE,
                 {
                     {"id as a number", boost::json::object{{"worldId", 2}}, "p1", false, "invalid request"},
                     {"unbound connection", boost::json::object{{"worldId", busy.worldId}}, "", false,
                      "not authenticated"},
                     {"root world", boost::json::object{{"worldId", root_->ID}}, "p1", false,
                      "cannot delete root world"},
                     {"no such world", boost::json::object{{"worldId", "nope"}}, "p1", false, "world not found"},
                     {"two buildings", boost::json::object{{"worldId", busy.worldId}}, "p1", false,
                      "world must be empty before deletion"},
                     {"a gate further down", boost::json::object{{"worldId", pair.worldId}}, "p1", false,
                      "world must be empty before deletion"},
                 });
  // Root, "mine", "deeper" and "busy": no refused request removed a world, nor a parent gate, as
  // the next two lines show.
  EXPECT_EQ(player_->GetAllWorlds().size(), 4u);
  EXPECT_NE(Building(root_->ID, busy.parentGateId), nullptr);
  EXPECT_NE(Building(pair.worldId, deeper.parentGateId), nullptr);
}

TEST_F(WorldRequestTest, GetWorldsListsEveryWorld) {
  const auto pair = CreateGate("mine");
  // Moves off the root so that the current and root ids in the reply differ and cannot be swapped
  // unnoticed.
  ASSERT_TRUE(player_->SetCurrentWorld(pair.worldId));

  // The payload is not read: even one that decodes to nothing is answered.
  handler_->HandleGetWorlds(client_, json::Value("not an object"));

  ASSERT_EQ(client_.Last().id, protocol::GET_WORLDS_RESPONSE);
  EXPECT_EQ(client_.LastCode(), 0);
  EXPECT_EQ(client_.LastText("currentWorldId"), pair.worldId);
  EXPECT_EQ(client_.LastText("rootWorldId"), root_->ID);
  const auto& worlds = client_.Last().payload.at("worlds").as_array();
  ASSERT_EQ(worlds.size(), 2u);
  // Entries are told apart by id, so the test does not depend on the order of the list.
  for (const auto& v : worlds) {
    const auto& e = v.as_object();
    const bool isRoot = e.at("id").as_string() == root_->ID;
    EXPECT_EQ(e.at("name").as_string(), isRoot ? "主世界" : "mine");
    EXPECT_EQ(e.at("createdAt").as_int64(), isRoot ? root_->CreatedAt : player_->GetWorld(pair.worldId)->CreatedAt);
    if (isRoot) {
      // The root's entry leaves the key out altogether and does not send a null or an empty
      // string.
      EXPECT_FALSE(e.contains("parentWorldId"));
    } else {
      EXPECT_EQ(e.at("id").as_string(), pair.worldId);
      EXPECT_EQ(e.at("parentWorldId").as_string(), root_->ID);
    }
  }

  ExpectFailures(&WorldHandler::HandleGetWorlds, protocol::GET_WORLDS_RESPONSE,
                 {{"unbound connection", json::Value(), "", false, "not authenticated"}});
}

TEST_F(WorldRequestTest, AddGatePortMirrorsItOnTheOtherGate) {
  struct Case {
    std::string portType;
    // Also decides where the twin goes: an input here means an output on the mirror gate, and the
    // reverse.
    bool input;  // the asked gate gets an input port
  };
  // Only the exact text "input" makes an input port. Anything else, including "in", "Input" and
  // the empty string, is accepted and makes an output port.
  const std::vector<Case> cases = {{"input", true}, {"output", false}, {"in", false}, {"", false}, {"Input", false}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.portType);
    // A new pair for each row, so each gate starts without ports. The repeated name is accepted,
    // so world names need not be unique.
    const auto pair = CreateGate("mine");

    handler_->HandleAddWorldGatePort(
        client_,
        boost::json::object{{"buildingId", pair.parentGateId}, {"portType", tc.portType}, {"resourceId", "r"}});

    ASSERT_EQ(client_.Last().id, protocol::ADD_WORLD_GATE_PORT_RESPONSE);
    ASSERT_EQ(client_.LastCode(), 0) << client_.LastText("message");
    const auto a = client_.LastText("portId");
    const auto b = client_.LastText("mirrorPortId");
    EXPECT_EQ(a.size(), 24u);
    EXPECT_NE(a, b);
    auto gate = Building(root_->ID, pair.parentGateId);
    auto mirror = Building(pair.worldId, pair.childGateId);
    // The fields are the port's own id, the resource and the twin's id. For "input", the asked
    // gate gets {a, r, b} among its inputs and the mirror gets {b, r, a} among its outputs.
    const std::vector<entity::PortConfig> here{{a, "r", b}};
    const std::vector<entity::PortConfig> there{{b, "r", a}};
    EXPECT_EQ(gate->InputPorts, tc.input ? here : std::vector<entity::PortConfig>{});
    EXPECT_EQ(gate->OutputPorts, tc.input ? std::vector<entity::PortConfig>{} : here);
    EXPECT_EQ(mirror->OutputPorts, tc.input ? there : std::vector<entity::PortConfig>{});
    EXPECT_EQ(mirror->InputPorts, tc.input ? std::vector<entity::PortConfig>{} : there);
    // The log repeats the port type as it was sent, so "in" is logged as "in" although an output
    // port was made.
    EXPECT_TRUE(Logged("World gate port added: " + tc.portType + " r for building " + pair.parentGateId));
  }
}

TEST_F(WorldRequestTest, AddGatePortOnAnEntryGateAppendsAfterExistingPorts) {
  const auto pair = CreateGate("mine");
  // A gate is looked up in the current world only, so the player has to stand on the entry gate's
  // side.
  ASSERT_TRUE(player_->SetCurrentWorld(pair.worldId));
  auto add = [&](const std::string& resource) {
    handler_->HandleAddWorldGatePort(
        client_,
        boost::json::object{{"buildingId", pair.childGateId}, {"portType", "input"}, {"resourceId", resource}});
    EXPECT_EQ(client_.LastCode(), 0) << client_.LastText("message");
    return client_.LastText("portId");
  };
  const auto first = add("iron");
  const auto second = add("iron");  // the same resource may get several ports
  const auto third = add("");       // and the resource is not checked
  auto entry = Building(pair.worldId, pair.childGateId);
  ASSERT_EQ(entry->InputPorts.size(), 3u);
  EXPECT_EQ(entry->InputPorts[0].PortID, first);
  EXPECT_EQ(entry->InputPorts[1].PortID, second);
  EXPECT_EQ(entry->InputPorts[2].PortID, third);
  // The twins pile up on the parent gate in the opposite direction, one for each port added.
  EXPECT_EQ(Building(root_->ID, pair.parentGateId)->OutputPorts.size(), 3u);
}

TEST_F(WorldRequestTest, AddGatePortFailures) {
  const auto pair = CreateGate("mine");
  const auto orphan = CreateGate("orphan");  // its linked world goes
  // Removed through the player, not by a delete request, so the parent gate stays in the root with
  // a link that leads nowhere.
  ASSERT_TRUE(player_->RemoveWorld(orphan.worldId));
  const auto lone = CreateGate("lone");  // its mirror goes
  {
    auto w = player_->GetWorld(lone.worldId);
    std::unique_lock lock(w->Workflow->Mu);
    w->Workflow->RemoveBuilding(lone.childGateId);
  }
  // An existing building of another type, which gets the same reply as an unknown id.
  Place(root_->ID, entity::NewBuilding("plant", "producer", 0, 0));

  auto req = [](const std::string& building) {
    return json::Value(boost::json::object{{"buildingId", building}, {"portType", "input"}, {"resourceId", "r"}});
  };
  ExpectFailures(&WorldHandler::HandleAddWorldGatePort, protocol::ADD_WORLD_GATE_PORT_RESPONSE,
                 {
                     {"port type as a number", boost::json::object{{"portType", 1}}, "p1", false, "invalid request"},
                     {"unbound connection", req(pair.parentGateId), "", false, "not authenticated"},
                     {"no current world", req(pair.parentGateId), "p1", true, "no current world"},
                     {"no such building", req("nope"), "p1", false, "world gate not found"},
                     {"not a gate", req("plant"), "p1", false, "world gate not found"},
                     {"gate in another world", req(pair.childGateId), "p1", false, "world gate not found"},
                     {"linked world gone", req(orphan.parentGateId), "p1", false, "linked world not found"},
                     {"mirror gone", req(lone.parentGateId), "p1", false, "mirror building not found"},
                 });
  // The link and the mirror must be checked before any port is added. Otherwise the last two rows
  // would leave a port without a twin on the asked gate.
  for (const auto& gate : {pair.parentGateId, orphan.parentGateId, lone.parentGateId}) {
    auto b = Building(root_->ID, gate);
    EXPECT_TRUE(b->InputPorts.empty() && b->OutputPorts.empty()) << gate;
  }
}

TEST_F(WorldRequestTest, RemoveGatePortTakesItsTwinToo) {
  const auto pair = CreateGate("mine");
  auto add = [&](const std::string& type, const std::string& resource) {
    handler_->HandleAddWorldGatePort(
        client_, boost::json::object{{"buildingId", pair.parentGateId}, {"portType", type}, {"resourceId", resource}});
    return std::pair{client_.LastText("portId"), client_.LastText("mirrorPortId")};
  };
  // One input and two outputs, so that each removal below has neighbours on both gates that must
  // survive it.
  const auto [in1, in1Twin] = add("input", "iron");
  const auto [out1, out1Twin] = add("output", "coal");
  const auto [out2, out2Twin] = add("output", "stone");
  // The request names a port by id alone, so the handler has to look through both directions.
  auto remove = [&](const std::string& port) {
    handler_->HandleRemoveWorldGatePort(client_, boost::json::object{{"buildingId", pair.parentGateId}, {"portId", port}});
    EXPECT_EQ(client_.Last().id, protocol::REMOVE_WORLD_GATE_PORT_RESPONSE);
    return client_.LastText("message");
  };

  EXPECT_EQ(remove(out1), "ok");
  EXPECT_TRUE(Logged("World gate port removed: " + out1 + " from building " + pair.parentGateId));
  auto gate = Building(root_->ID, pair.parentGateId);
  auto mirror = Building(pair.worldId, pair.childGateId);
  EXPECT_EQ(gate->InputPorts, (std::vector<entity::PortConfig>{{in1, "iron", in1Twin}}));
  EXPECT_EQ(gate->OutputPorts, (std::vector<entity::PortConfig>{{out2, "stone", out2Twin}}));
  EXPECT_EQ(mirror->OutputPorts, (std::vector<entity::PortConfig>{{in1Twin, "iron", in1}}));
  EXPECT_EQ(mirror->InputPorts, (std::vector<entity::PortConfig>{{out2Twin, "stone", out2}}));

  // The port is already gone, so the repeat fails, and it must not take the remaining output in
  // its place.
  EXPECT_EQ(remove(out1), "port not found");
  EXPECT_EQ(client_.LastCode(), -1);
  EXPECT_EQ(Building(root_->ID, pair.parentGateId)->OutputPorts.size(), 1u);

  EXPECT_EQ(remove(in1), "ok");
  EXPECT_TRUE(Building(root_->ID, pair.parentGateId)->InputPorts.empty());
  EXPECT_TRUE(Building(pair.worldId, pair.childGateId)->OutputPorts.empty());
  // The twin of the second output is the one port left on the mirror gate.
  EXPECT_EQ(Building(pair.worldId, pair.childGateId)->InputPorts.size(), 1u);
}

// Removing a port works without the far side, while adding one is refused there. A gate whose
// linked world is gone can therefore still be cleared.
TEST_F(WorldRequestTest, RemoveGatePortWhenTheLinkedWorldIsGone) {
  const auto pair = CreateGate("mine");
  handler_->HandleAddWorldGatePort(
      client_, boost::json::object{{"buildingId", pair.parentGateId}, {"portType", "input"}, {"resourceId", "r"}});
  const auto port = client_.LastText("portId");
  ASSERT_TRUE(player_->RemoveWorld(pair.worldId));

  handler_->HandleRemoveWorldGatePort(client_, boost::json::object{{"buildingId", pair.parentGateId}, {"portId", port}});
  EXPECT_EQ(client_.LastText("message"), "ok");
  EXPECT_TRUE(Building(root_->ID, pair.parentGateId)->InputPorts.empty());
}

TEST_F(WorldRequestTest, RemoveGatePortFailures) {
  const auto pair = CreateGate("mine");
  Place(root_->ID, entity::NewBuilding("plant", "producer", 0, 0));
  auto req = [](const std::string& building, const std::string& port) {
    return json::Value(boost::json::object{{"buildingId", building}, {"portId", port}});
  };
  // The gate is checked before the port: with an unknown gate and an unknown port, the reply is
  // about the gate.
  ExpectFailures(&WorldHandler::HandleRemoveWorldGatePort, protocol::REMOVE_WORLD_GATE_PORT_RESPONSE,
                 {
                     {"port id as a number", boost::json::object{{"portId", 3}}, "p1", false, "invalid request"},
                     {"unbound connection", req(pair.parentGateId, "x"), "", false, "not authenticated"},
                     {"no current world", req(pair.parentGateId, "x"), "p1", true, "no current world"},
                     {"not a gate", req("plant", "x"), "p1", false, "world gate not found"},
                     {"no such gate", req("nope", "x"), "p1", false, "world gate not found"},
                     {"no such port", req(pair.parentGateId, "x"), "p1", false, "port not found"},
                 });
}

}  // namespace
}  // namespace veltra::handler
