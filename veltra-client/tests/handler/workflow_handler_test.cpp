/*
 * Drives the create, update and delete conveyor requests of a workflow handler through a fake
 * connection and checks the reply, the world's stored connections and the log. The fixture builds
 * config, store and handler, and then each test places buildings in the root world of player p1,
 * sends a JSON payload and reads the last reply. Table-driven tests cover how a conveyor's
 * resource is inferred from its two ends and in which order requests are refused. Buildings must
 * be placed after the game they belong to is made, because a new game swaps both the player and
 * the world.
 */
#include "internal/handler/workflow_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/config/game_config_manager.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/store/client_store.h"
#include "tests/support/fake_conn.h"
#include "tests/support/handler/request_failures.h"

namespace veltra::handler {
namespace {

using test_support::FakeConn;
using testing::ExpectFailures;
using testing::RequestFailure;

// One end of a conveyor as a test places it.
struct End {
  std::string kind;
  std::string def;  // definition id in the fixture data; "none" has no definition
  // Id of the recipe bound to the building. Empty means none, and then a producer's ports are
  // answered by its definition alone.
  std::string recipe;
  // Decides what a storage access building gives out as a source. Left empty, such a source has
  // nothing to infer from.
  std::string resourceType;
  // Position in the list is the port index a request uses: with {"iron", "coal"}, port 1 is coal
  // and port 2 does not exist.
  std::vector<std::string> inputPorts;   // resources of a gate's input ports
  std::vector<std::string> outputPorts;  // resources of a gate's output ports
};

// Accepts and outputs any resource, so as one end of a conveyor it leaves the decision to the
// other end.
const End kDepot{"warehouse", "depot"};
// With no recipe bound its definition answers for the ports: inputs x and y, outputs a and b, at
// ports 0 and 1.
const End kABMaker{"producer", "ab_maker"};

// Holds one player, one world and one handler, and gives tests helpers to set up and inspect them.
// GoogleTest builds a new instance for each test, so nothing carries over between tests; within a
// test, NewGame gives a clean world. Helpers that touch the workflow take its mutex themselves, so
// a test must not hold that lock when it calls them.
class ConveyorRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_ = config::NewGameConfigManager();
    // A fatal failure here keeps the test body from running, so a missing scenario shows up as one
    // load error and not as many wrong replies.
    ASSERT_TRUE(cfg_->LoadScenario({std::string(VELTRA_FIXTURES_DIR) + "/conveyor"}));
    store_ = store::NewClientStore(nullptr);
    NewGame();
    // Copies each line into a string of its own, since the view need not outlive the call. The
    // same sink serves both logger outputs, so a test finds a line whichever of the two it went
    // to.
    auto sink = [this](std::string_view line) { logLines_.emplace_back(line); };
    handler_ = NewWorkflowHandler(cfg_, store_, std::make_shared<logger::Logger>(sink, sink));
  }

  // A fresh player p1 with an empty root world, as the store's player.
  void NewGame() {
    // The id must equal the one client_ is bound to, or requests would be answered with "not
    // authenticated".
    player_ = store_->CreateNewPlayer("p1", "alice", {});
    world_ = player_->GetRootWorld();
  }

  // Adds a building shaped by the given end to the current world. Port ids are made from building
  // id, direction and resource, such as "t-in-iron", so a resource should appear only once per
  // direction.
  void Place(const std::string& id, const End& end) {
    auto b = entity::NewBuilding(id, end.kind, 0, 0);
    b->BuildingDefID = end.def;
    b->BoundRecipe = end.recipe;
    b->ResourceType = end.resourceType;
    for (const auto& r : end.inputPorts) b->AddInputPort(id + "-in-" + r, r, "");
    for (const auto& r : end.outputPorts) b->AddOutputPort(id + "-out-" + r, r, "");
    // The building is filled in before this point while nothing else can see it, so only the
    // insertion needs the exclusive lock.
    std::unique_lock lock(world_->Workflow->Mu);
    world_->Workflow->AddBuilding(std::move(b));
  }

  // Sets the player's active technology, with an empty string meaning no research at all. The id
  // is not checked here, which lets a case use a technology the config does not know.
  void SetResearch(const std::string& tech) {
    auto lock = player_->WriteLock();
    if (tech.empty()) {
      player_->ActiveResearch.reset();
    } else {
      player_->ActiveResearch = entity::ResearchProgress{.TechID = tech};
    }
  }

  // Returns null when the id is unknown. The shared pointer keeps the connection alive after the
  // lock is released, even if it is then removed from the world.
  std::shared_ptr<entity::Connection> Conveyor(const std::string& id) const {
    std::shared_lock lock(world_->Workflow->Mu);
    auto it = world_->Workflow->Connections.find(id);
    return it == world_->Workflow->Connections.end() ? nullptr : it->second;
  }

  std::size_t ConveyorCount() const {
    std::shared_lock lock(world_->Workflow->Mu);
    return world_->Workflow->Connections.size();
  }

  // The id of a conveyor made by a successful create request.
  std::string Create(const std::string& source, const std::string& target, int sourcePort, int targetPort,
                     const std::string& resource = "") {
    handler_->HandleCreateConveyor(client_, Payload(source, target, sourcePort, targetPort, resource));
    // ASSERT macros work only in functions returning void, so a refused request is recorded here
    // as a failure and the caller carries on.
    EXPECT_EQ(client_.LastCode(), 0) << client_.LastText("message");
    return client_.LastText("connectionId");
  }

  // Builds a create request. Ports are 64-bit and may be negative, so that refusals can be tested
  // as well.
  static json::Value Payload(const std::string& source, const std::string& target, std::int64_t sourcePort,
                             std::int64_t targetPort, const std::string& resource = "") {
    boost::json::object o{{"sourceBuildingId", source},
                          {"targetBuildingId", target},
                          {"sourcePortIndex", sourcePort},
                          {"targetPortIndex", targetPort}};
    // An empty resource leaves the key out altogether, which is how a test asks the handler to
    // infer the resource.
    if (!resource.empty()) o["resourceId"] = resource;
    return o;
  }

  std::shared_ptr<config::GameConfigManager> cfg_;
  std::shared_ptr<store::ClientStore> store_;
  std::shared_ptr<entity::Player> player_;
  std::shared_ptr<entity::World> world_;
  std::shared_ptr<WorkflowHandler> handler_;
  std::vector<std::string> logLines_;
  FakeConn client_{"p1"};
};

// Which resource a conveyor gets from its two ends, or why it is refused.
TEST_F(ConveyorRequestTest, CreateInfersAndValidatesTheResource) {
  // One create request between buildings "s" and "t". Rows list the fields in this order, and ok
  // defaults to true, so only refused rows need to spell it out.
  struct Case {
    std::string name;
    End source;
    End target;
    int sourcePort = 0;
    int targetPort = 0;
    std::string resource;  // given in the request
    std::string research;  // the player's active technology
    std::string want;      // the conveyor's resource on success, else the error text
    bool ok = true;
  };
  const End labEnd{"research", "lab"};
  // Inputs and outputs differ on purpose: port 1 exists only on the output side, where it gives
  // coal.
  const End ironGate{"world_gate", "gate", "", "", {"iron"}, {"iron", "coal"}};
  // The producer rows show the precedence at a source. With make_c bound, port 0 gives the
  // recipe's c instead of the block's a, while port 1 lies past the recipe's outputs and falls
  // back to the block's b. A resource named in the request does not override a port: asking for a
  // at port 1 is refused because that port outputs b.
  const std::vector<Case> cases = {
      // Source side: what leaves the building at the source port.
      {"producer block output at port 1", kABMaker, kDepot, 1, 0, "", "", "b"},
      {"producer port names another resource", kABMaker, kDepot, 1, 0, "a", "", "source port 1 outputs b, not a",
       false},
      {"bound recipe output wins", {"producer", "ab_maker", "make_c"}, kDepot, 0, 0, "", "", "c"},
      {"past the recipe's outputs the producer block answers", {"producer", "ab_maker", "make_c"}, kDepot, 1, 0, "",
       "", "b"},
      {"storage access gives its resource type", {"storage_access", "access", "", "r"}, {"trash", "bin"}, 0, 0, "",
       "", "r"},
      {"storage access without resource type", {"storage_access", "access"}, {"trash", "bin"}, 0, 0, "", "",
       "resource type not specified", false},
      {"gate output port", ironGate, kDepot, 1, 0, "", "", "coal"},
      {"gate output port past its ports", ironGate, kDepot, 2, 0, "", "", "resource type not specified", false},
      {"gate port names another resource", ironGate, kDepot, 0, 0, "coal", "", "source port 0 outputs iron, not coal",
       false},
      {"producer without definition or recipe", {"producer", "none"}, kDepot, 0, 0, "r", "",
       "source building cannot output resource: r", false},
      {"producer without producer block", {"producer", "assembler"}, kDepot, 0, 0, "r", "",
       "source building cannot output resource: r", false},
      {"research source only through its recipe", {"research", "lab"}, kDepot, 0, 0, "r", "",
       "source building cannot output resource: r", false},
      {"research source with a recipe", {"research", "lab", "make_c"}, kDepot, 0, 0, "", "", "c"},
      {"warehouse source outputs anything", kDepot, {"trash", "bin"}, 0, 0, "anything", "", "anything"},

      // A warehouse source asks the target what it takes.
      {"research target takes the active technology's cost", kDepot, labEnd, 0, 1, "", "tech_xy", "y"},
      {"research target past the cost entries", kDepot, labEnd, 0, 2, "", "tech_xy", "resource type not specified",
       false},
      {"research target without research", kDepot, labEnd, 0, 1, "", "", "resource type not specified", false},
      {"research target with an unknown technology", kDepot, labEnd, 0, 0, "", "gone", "resource type not specified",
       false},
      {"research target accepts any given resource", kDepot, labEnd, 0, 0, "z", "", "z"},
      {"producer target input", kDepot, kABMaker, 0, 1, "", "", "y"},
      {"recipe input wins at the target", kDepot, {"producer", "ab_maker", "make_c"}, 0, 1, "", "", "q"},
      {"gate target input port", kDepot, ironGate, 0, 0, "", "", "iron"},
      {"nothing to infer at a trash target", kDepot, {"trash", "bin"}, 0, 0, "", "", "resource type not specified",
       false},
      {"nothing to infer at a storage access target", kDepot, {"storage_access", "access"}, 0, 0, "", "",
       "resource type not specified", false},
      {"nothing to infer at a warehouse target", kDepot, kDepot, 0, 0, "", "", "resource type not specified", false},

      // Target side: what the building takes at the target port.
      {"producer target port names another resource", kDepot, kABMaker, 0, 0, "z", "",
       "target port 0 accepts x, not z", false},
      {"producer target past its inputs", kDepot, kABMaker, 0, 2, "z", "", "target building cannot accept resource: z",
       false},
      {"recipe input rescues the producer target", kDepot, {"producer", "ab_maker", "make_c"}, 0, 0, "p", "", "p"},
      {"gate target port names another resource", kDepot, ironGate, 0, 0, "coal", "",
       "target port 0 accepts iron, not coal", false},
      {"target without definition", kDepot, {"trash", "none"}, 0, 0, "r", "",
       "target building cannot accept resource: r", false},
      {"trash accepts anything", kABMaker, {"trash", "bin"}, 0, 0, "", "", "a"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Gives every case an empty world, so the ids "s" and "t" can be reused and the count of zero
    // after a refusal holds. It has to precede Place and SetResearch, which act on the current
    // world and player.
    NewGame();
    Place("s", tc.source);
    Place("t", tc.target);
    SetResearch(tc.research);

    handler_->HandleCreateConveyor(client_, Payload("s", "t", tc.sourcePort, tc.targetPort, tc.resource));

    // Refusals use the same response id as successes; only code and message tell them apart.
    ASSERT_EQ(client_.Last().id, protocol::CREATE_CONVEYOR_RESPONSE);
    if (!tc.ok) {
      EXPECT_EQ(client_.LastCode(), -1);
      EXPECT_EQ(client_.LastText("message"), tc.want);
      // A refusal must leave nothing behind in the world.
      EXPECT_EQ(ConveyorCount(), 0u);
      continue;
    }
    ASSERT_EQ(client_.LastCode(), 0) << client_.LastText("message");
    EXPECT_EQ(client_.LastText("message"), "ok");
    const auto id = client_.LastText("connectionId");
    // The reply carries the new id under both keys, matching the two names that delete and update
    // requests accept.
    EXPECT_EQ(client_.LastText("conveyorId"), id);
    auto c = Conveyor(id);
    ASSERT_NE(c, nullptr);
    // Compares the whole stored connection, so swapped ends or ports fail too. The outer
    // parentheses stop the macro from splitting the braced list at its commas.
    EXPECT_EQ(*c, (entity::Connection{id, "s", "t", tc.sourcePort, tc.targetPort, tc.want}));
  }
}

// Each row fails at one check and where possible at a later one too, which pins the order: port
// values, player, world, source, target, resource. For example, a negative port on an unbound
// connection is answered with "invalid request", and two missing buildings are reported as a
// missing source.
TEST_F(ConveyorRequestTest, CreateFailuresInCheckOrder) {
  Place("w", kDepot);
  Place("m", kABMaker);
  const std::vector<RequestFailure> cases = {
      {"port as text", boost::json::object{{"sourcePortIndex", "1"}}, "", false, "invalid request"},
      {"port with a fraction", boost::json::object{{"targetPortIndex", 1.5}}, "p1", false, "invalid request"},
      {"negative source port before the player", Payload("m", "w", -1, 0), "", false, "invalid request"},
      {"negative target port", Payload("m", "w", 0, -1), "p1", false, "invalid request"},
      {"unbound connection", Payload("m", "w", 0, 0), "", false, "not authenticated"},
      {"another player's id", Payload("m", "w", 0, 0), "p2", false, "not authenticated"},
      {"no current world", Payload("m", "w", 0, 0), "p1", true, "no current world"},
      {"source first", Payload("gone", "gone", 0, 0), "p1", false, "source building not found"},
      {"then target", Payload("m", "gone", 0, 0), "p1", false, "target building not found"},
      {"then the resource", Payload("w", "w", 0, 0), "p1", false, "resource type not specified"},
  };
  // The helper supplies the client for each case, so the lambda must use that one and not client_.
  ExpectFailures(
      *player_, protocol::CREATE_CONVEYOR_RESPONSE, cases,
      [&](FakeConn& client, const json::Value& payload) { handler_->HandleCreateConveyor(client, payload); });
  // Counts through the world the fixture still holds, so the check does not depend on the player
  // having a current world.
  EXPECT_EQ(ConveyorCount(), 0u);
}

// A pair is identified by source building, source port, target building and target port together.
// Changing any one of the four makes room for another conveyor.
TEST_F(ConveyorRequestTest, OneConveyorPerPortPair) {
  Place("m", kABMaker);
  Place("w", kDepot);
  const auto first = Create("m", "w", 0, 0);

  handler_->HandleCreateConveyor(client_, Payload("m", "w", 0, 0));
  EXPECT_EQ(client_.LastCode(), -1);
  EXPECT_EQ(client_.LastText("message"), "connection already exists between these ports");
  EXPECT_EQ(ConveyorCount(), 1u);

  // Another target port is another pair; a conveyor may also loop back.
  const auto second = Create("m", "w", 0, 1);
  EXPECT_NE(second, first);
  // The resource must be given here, because between two warehouses there is nothing to infer it
  // from.
  Create("w", "w", 0, 0, "a");
  EXPECT_EQ(ConveyorCount(), 3u);
}

TEST_F(ConveyorRequestTest, FailedValidationIsLogged) {
  Place("m", kABMaker);
  Place("w", kDepot);
  // Port 1 of the producer outputs b, so asking for a is refused by the resource check after both
  // buildings were found.
  handler_->HandleCreateConveyor(client_, Payload("m", "w", 1, 0, "a"));
  bool logged = false;
  for (const auto& line : logLines_) {
    // Searches within the line, so text the logger may put around the message does not matter.
    logged |= line.find("[CreateConnection] Resource validation failed: source port 1 outputs b, not a") !=
              std::string::npos;
  }
  EXPECT_TRUE(logged);
}

// Both requests find their conveyor in the same way: connectionId wins if it is not empty,
// otherwise conveyorId is used. There is no second try, so "nope" with a valid conveyorId still
// ends in "connection not found".
TEST_F(ConveyorRequestTest, DeleteAndRetarget) {
  Place("m", kABMaker);
  Place("w", kDepot);
  struct Case {
    std::string name;
    bool update;  // 3005, else 3003
    // "$" stands for the id of a fresh conveyor from m to w carrying a.
    std::string connectionId;
    std::string conveyorId;
    // Read by updates only. Empty keeps the current resource, and another value is stored as
    // given, even zzz, which the producer does not output.
    std::string resourceId;
    std::string want;     // reply message
    std::string carries;  // the conveyor's resource afterwards; empty: deleted
  };
  const std::vector<Case> cases = {
      {"delete by connection id over conveyor id", false, "$", "other", "", "ok", ""},
      {"delete by conveyor id", false, "", "$", "", "ok", ""},
      {"delete with both ids empty", false, "", "", "", "connection not found", "a"},
      {"delete an unknown id", false, "nope", "$", "", "connection not found", "a"},
      {"retarget without resource changes nothing", true, "$", "", "", "ok", "a"},
      {"retarget is not checked against the ends", true, "", "$", "zzz", "ok", "zzz"},
      {"retarget an unknown id", true, "nope", "", "b", "connection not found", "a"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Needs the port pair to be free, which the end of the loop body sees to. No resource is
    // given, so the conveyor gets a from the producer's port 0.
    const auto id = Create("m", "w", 0, 0);
    auto fill = [&](const std::string& v) { return v == "$" ? id : v; };
    // All three keys are always sent, so these rows test empty strings and not missing keys.
    const json::Value payload = boost::json::object{
        {"connectionId", fill(tc.connectionId)}, {"conveyorId", fill(tc.conveyorId)}, {"resourceId", tc.resourceId}};
    if (tc.update) {
      handler_->HandleUpdateConveyorConfig(client_, payload);
    } else {
      handler_->HandleDeleteConveyor(client_, payload);
    }
    EXPECT_EQ(client_.Last().id,
              tc.update ? protocol::UPDATE_CONVEYOR_CONFIG_RESPONSE : protocol::DELETE_CONVEYOR_RESPONSE);
    EXPECT_EQ(client_.LastText("message"), tc.want);
    EXPECT_EQ(client_.LastCode(), tc.want == "ok" ? 0 : -1);
    auto c = Conveyor(id);
    if (tc.carries.empty()) {
      EXPECT_EQ(c, nullptr);
      // Held only inside this branch. It must be released before the exclusive lock below, as
      // taking the mutex twice on one thread could deadlock.
      std::shared_lock lock(world_->Workflow->Mu);
      // The lookup by port pair is separate from the Connections map, so a delete has to clear
      // both.
      EXPECT_EQ(world_->Workflow->IndexedConnection({"m", 0, "w", 0}), nullptr);
    } else {
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->ResourceID, tc.carries);
    }
    // Frees the port pair for the next case.
    std::unique_lock lock(world_->Workflow->Mu);
    // Also runs after a successful delete, when the id is already gone, so it relies on removing
    // an unknown id being harmless.
    world_->Workflow->RemoveConnection(id);
  }
}

// One table serves both requests, as they refuse these inputs alike. No conveyor "x" exists, yet
// the replies name the player or the world, which shows that those checks come before the lookup.
TEST_F(ConveyorRequestTest, DeleteAndRetargetFailures) {
  const std::vector<RequestFailure> cases = {
      {"id as a number", boost::json::object{{"connectionId", 5}}, "p1", false, "invalid request"},
      {"unbound connection", boost::json::object{{"connectionId", "x"}}, "", false, "not authenticated"},
      {"no current world", boost::json::object{{"connectionId", "x"}}, "p1", true, "no current world"},
  };
  ExpectFailures(
      *player_, protocol::DELETE_CONVEYOR_RESPONSE, cases,
      [&](FakeConn& client, const json::Value& payload) { handler_->HandleDeleteConveyor(client, payload); });
  ExpectFailures(*player_, protocol::UPDATE_CONVEYOR_CONFIG_RESPONSE, cases,
                 [&](FakeConn& client, const json::Value& payload) {
                   handler_->HandleUpdateConveyorConfig(client, payload);
                 });
}

}  // namespace
}  // namespace veltra::handler
