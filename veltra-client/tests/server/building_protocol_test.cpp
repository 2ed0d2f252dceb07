// Building requests against the real server: placing a world gate opens a
// sub-world that the detail names, a rename shows there, deleting the gate
// reports the worlds it took; research, configuration and the failures an
// unbound connection gets.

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

// Each test talks to a freshly started server in numbered JSON requests and judges the reply by
// its code, message and fields. Two connections are open: game_, which logs in with request 1001
// before it plays, and unbound_, which sends no login. Ids taken from one reply are spliced into
// later requests, so the early steps use ASSERT and end the test when they fail.
const fs::path kFixture = fs::path(VELTRA_FIXTURES_DIR) / "building";

class BuildingProtocolTest : public ServerFixture {
 protected:
  void SetUp() override {
    StartOn(kFixture);
    // A fatal assertion inside StartOn returns only from StartOn, so it must be asked for here, or
    // a session would be opened after a failed start.
    ASSERT_FALSE(HasFatalFailure());
    unbound_ = OpenSession();
    ASSERT_TRUE(unbound_);
  }

  std::unique_ptr<GameSession> unbound_;
};

TEST_F(BuildingProtocolTest, GateWorldRenameAndCascade) {
  ASSERT_EQ(Code(Ask(*game_, 1001, R"({"username":"Ann"})")), 0);

  // The buildingId sent is the definition's id, while the one in the reply names the new building
  // and goes into every later request.
  auto placed = Ask(*game_, 2001, R"({"type":"WORLD_GATE","buildingId":"gate","position":{"x":100,"y":50}})");
  ASSERT_EQ(Code(placed), 0) << Text(placed, "message");
  const std::string gate = Text(placed, "buildingId");
  EXPECT_EQ(gate.size(), 24u);

  auto detail = Ask(*game_, 2015, R"({"buildingId":")" + gate + R"("})");
  ASSERT_EQ(Code(detail), 0) << Text(detail, "message");
  EXPECT_EQ(Text(detail, "type"), "world_gate");
  EXPECT_EQ(Text(detail, "linkedWorldName"), "子世界");
  EXPECT_EQ(detail.at("inputCapacity"), json::Object{});
  // Kept now, because the gate that names this world is gone by the time the id is compared.
  const std::string world = Text(detail, "linkedWorldId");

  auto renamed = Ask(*game_, 2005, R"({"buildingId":")" + gate + R"(","worldName":"Mine","position":{"x":7,"y":8}})");
  EXPECT_EQ(Code(renamed), 0) << Text(renamed, "message");
  detail = Ask(*game_, 2015, R"({"buildingId":")" + gate + R"("})");
  EXPECT_EQ(Text(detail, "linkedWorldName"), "Mine");

  auto empty = Ask(*game_, 2005, R"({"buildingId":")" + gate + R"(","worldName":""})");
  EXPECT_EQ(Text(empty, "message"), "world name cannot be empty");

  auto deleted = Ask(*game_, 2003, R"({"buildingId":")" + gate + R"("})");
  ASSERT_EQ(Code(deleted), 0) << Text(deleted, "message");
  // Comparing the whole array also fails if any further world was deleted.
  EXPECT_EQ(deleted.at("deletedWorldIds"), (boost::json::array{world}));
  EXPECT_TRUE(server_->WaitForStdout("[DeleteBuilding] Cascade deleted world: " + world));

  auto gone = Ask(*game_, 2015, R"({"buildingId":")" + gate + R"("})");
  EXPECT_EQ(Text(gone, "message"), "building not found");
}

TEST_F(BuildingProtocolTest, ResearchAndTheUnboundConnection) {
  // The same connection gets a different error for a known definition, so the definition is looked
  // up before the login is checked.
  EXPECT_EQ(Text(Ask(*unbound_, 2001, R"({"buildingId":"nope"})"), "message"), "unknown building: nope");
  EXPECT_EQ(Text(Ask(*unbound_, 2001, R"({"buildingId":"crate"})"), "message"), "not authenticated");
  EXPECT_EQ(Text(Ask(*unbound_, 2015, R"({"buildingId":"x"})"), "message"), "player not found");
  EXPECT_EQ(Text(Ask(*unbound_, 2009, R"({"techId":""})"), "message"), "not authenticated");
  // A number where a string belongs fails as undecodable, ahead of any login error.
  EXPECT_EQ(Text(Ask(*unbound_, 2003, R"({"buildingId":5})"), "message"), "invalid request");

  ASSERT_EQ(Code(Ask(*game_, 1001, R"({"username":"Ann"})")), 0);
  auto research = Ask(*game_, 2009, R"({"techId":"basics"})");
  ASSERT_EQ(Code(research), 0) << Text(research, "message");
  EXPECT_EQ(research.at("totalCycles"), 10);
  EXPECT_EQ(research.at("progress"), 0);
  // Basics has only been started, at 0 of 10 cycles, so it does not yet count as unlocked.
  EXPECT_EQ(Text(Ask(*game_, 2009, R"({"techId":"advanced"})"), "message"), "prerequisite not unlocked: basics");
  // Leaving out techId is accepted, and the whole-object comparison shows that the reply then has
  // no cycle fields.
  auto cleared = Ask(*game_, 2009, "{}");
  EXPECT_EQ(cleared, (json::Object{{"code", 0}, {"message", "ok"}}));
}

}  // namespace
}  // namespace veltra::test_support
