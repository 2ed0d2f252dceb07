// Conveyor and world requests against the real server: a conveyor's
// resource inferred from its source, the one-per-port-pair rule, re-target
// and delete; a gate pair made by request, listing and switching worlds,
// mirrored gate ports, and deleting the sub-world again.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/json/json.h"
#include "tests/support/game_session.h"
#include "tests/support/server_fixture.h"

namespace veltra::test_support {
namespace {

namespace fs = std::filesystem;

// The fixture logs the player in during setup, so each test starts with an authenticated session
// and passes only a message number and a payload. Building, connection, port and world ids come
// from earlier replies and feed the later requests, which makes the order of steps matter. Most
// refusals are provoked by repeating or slightly changing a request that has just succeeded, then
// matching the exact message.
const fs::path kFixture = fs::path(VELTRA_FIXTURES_DIR) / "conveyor_world";

class ConveyorWorldProtocolTest : public ServerFixture {
 protected:
  void SetUp() override {
    StartOn(kFixture);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Code(Ask(1001, R"({"username":"Ann"})")), 0);
  }

  // Returns the new building's id for a definition id. The check is an EXPECT because ASSERT needs
  // a function returning void, so callers go on even after a failed placement. Every building gets
  // the same position, 1,2, and the server is expected to accept that.
  std::string Place(const std::string& def) {
    auto placed = Ask(2001, R"({"buildingId":")" + def + R"(","position":{"x":1,"y":2}})");
    EXPECT_EQ(Code(placed), 0) << Text(placed, "message");
    return Text(placed, "buildingId");
  }

  // Port numbers are written unquoted, so -1 reaches the server as a JSON number. The text in
  // extra lands just before the closing brace and must start with its own comma: source m port 1
  // to target d port 0 ends in "sourcePortIndex":1,"targetPortIndex":0} when extra is empty.
  std::string Conveyor(const std::string& source, int sourcePort, const std::string& target, int targetPort,
                       const std::string& extra = "") {
    return R"({"sourceBuildingId":")" + source + R"(","targetBuildingId":")" + target + R"(","sourcePortIndex":)" +
           std::to_string(sourcePort) + R"(,"targetPortIndex":)" + std::to_string(targetPort) + extra + "}";
  }
};

TEST_F(ConveyorWorldProtocolTest, ConveyorLifecycle) {
  const auto maker = Place("ab_maker");
  const auto depot = Place("depot");

  auto made = Ask(3001, Conveyor(maker, 1, depot, 0));
  ASSERT_EQ(Code(made), 0) << Text(made, "message");
  const auto id = Text(made, "connectionId");
  EXPECT_EQ(Text(made, "conveyorId"), id);
  // The request named no resource, so the b in this log line was worked out from source port 1.
  // The reply is not checked for it.
  EXPECT_TRUE(server_->WaitForStdout("[CreateConnection] Connection created successfully id: " + id + " resource: b"));

  EXPECT_EQ(Text(Ask(3001, Conveyor(maker, 1, depot, 0)), "message"), "connection already exists between these ports");
  // Port 0 to port 0 is still an unused pair, so the refusal can only come from the resource: this
  // port gives a, and b was asked for.
  EXPECT_EQ(Text(Ask(3001, Conveyor(maker, 0, depot, 0, R"(,"resourceId":"b")")), "message"),
            "source port 0 outputs a, not b");
  // A negative port is refused like any undecodable payload; the connection
  // stays usable.
  EXPECT_EQ(Ask(3001, Conveyor(maker, -1, depot, 0)), (json::Object{{"code", -1}, {"message", "invalid request"}}));

  // The new resource differs from the port's b and is still accepted. Only the reply is checked
  // here, not the conveyor's later state.
  EXPECT_EQ(Ask(3005, R"({"conveyorId":")" + id + R"(","resourceId":"zzz","speed":3})"),
            (json::Object{{"code", 0}, {"message", "ok"}}));
  EXPECT_EQ(Code(Ask(3003, R"({"connectionId":")" + id + R"("})")), 0);
  // The same delete sent twice shows that the first one really removed the connection.
  EXPECT_EQ(Text(Ask(3003, R"({"connectionId":")" + id + R"("})"), "message"), "connection not found");
  // The port pair is free again.
  EXPECT_EQ(Code(Ask(3001, Conveyor(maker, 1, depot, 0))), 0);
}

TEST_F(ConveyorWorldProtocolTest, WorldsAndGatePorts) {
  auto made = Ask(5001, R"({"worldName":"Mine","position":{"x":120,"y":80}})");
  ASSERT_EQ(Code(made), 0) << Text(made, "message");
  EXPECT_EQ(Text(made, "worldName"), "Mine");
  const auto world = Text(made, "worldId");
  // One request makes both ends of the link: this gate stands in the root world, and the child
  // gate stands inside the new one.
  const auto gate = Text(made, "parentGateId");
  const auto entry = Text(made, "childGateId");

  auto listed = Ask(5007, "null");  // the payload is not read
  ASSERT_EQ(Code(listed), 0);
  const auto root = Text(listed, "rootWorldId");
  // Creating a world does not move the player into it.
  EXPECT_EQ(Text(listed, "currentWorldId"), root);
  ASSERT_EQ(listed.at("worlds").as_array().size(), 2u);

  auto port = Ask(5009, R"({"buildingId":")" + gate + R"(","portType":"input","resourceId":"iron"})");
  ASSERT_EQ(Code(port), 0) << Text(port, "message");
  const auto mirrorPort = Text(port, "mirrorPortId");

  auto switched = Ask(5003, R"({"worldId":")" + world + R"("})");
  EXPECT_EQ(switched, (json::Object{{"code", 0}, {"message", "ok"}, {"worldId", world}, {"worldName", "Mine"}}));
  // The twin is an output port on the entry gate, in the sub-world.
  auto detail = Ask(2015, R"({"buildingId":")" + entry + R"("})");
  ASSERT_EQ(Code(detail), 0) << Text(detail, "message");
  // The two ports point at each other: the twin's portId is the mirrorPortId from the reply above,
  // and its mirrorPortId is the first port's portId.
  EXPECT_EQ(detail.at("outputPorts"),
            (boost::json::array{
                json::Object{{"portId", mirrorPort}, {"resourceId", "iron"}, {"mirrorPortId", Text(port, "portId")}}}));
  EXPECT_EQ(Code(Ask(5011, R"({"buildingId":")" + entry + R"(","portId":")" + mirrorPort + R"("})")), 0);
  EXPECT_EQ(Text(Ask(5011, R"({"buildingId":")" + entry + R"(","portId":")" + mirrorPort + R"("})"), "message"),
            "port not found");

  EXPECT_EQ(Text(Ask(5005, R"({"worldId":")" + root + R"("})"), "message"), "cannot delete root world");
  // The player is still inside this world when it is deleted, so the listing that follows must
  // show them back in the root world.
  EXPECT_EQ(Code(Ask(5005, R"({"worldId":")" + world + R"("})")), 0);
  listed = Ask(5007, "{}");
  EXPECT_EQ(Text(listed, "currentWorldId"), root);
  EXPECT_EQ(listed.at("worlds").as_array().size(), 1u);
  // Deleting the world also takes the gate that led to it from the root world.
  EXPECT_EQ(Text(Ask(2015, R"({"buildingId":")" + gate + R"("})"), "message"), "building not found");
}

}  // namespace
}  // namespace veltra::test_support
