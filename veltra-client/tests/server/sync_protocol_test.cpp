// The full sync against the real server on the shipped game data: nothing
// for a connection that has not logged in, a fresh game's picture, and a
// placed building showing up in the next sync.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "common/json/json.h"
#include "tests/support/game_session.h"
#include "tests/support/server_fixture.h"

namespace veltra::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kResources = fs::path(VELTRA_SOURCE_DIR) / "resources";

class SyncProtocolTest : public ServerFixture {
 protected:
  void SetUp() override { StartOn(kResources); }
};

TEST_F(SyncProtocolTest, NoAnswerBeforeLogIn) {
  auto reply = game_->Ask(4001, "{}", 500ms);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "reply to 4001: timeout");
  // The connection stays open: after a log-in the same request is answered.
  ASSERT_EQ(Code(Ask(1001, R"({"username":"Ann"})")), 0);
  EXPECT_TRUE(Ask(4001).contains("gameConfig"));
}

TEST_F(SyncProtocolTest, FreshGameThenAPlacedBuilding) {
  ASSERT_EQ(Code(Ask(1001, R"({"username":"Ann"})")), 0);

  json::Object sync = Ask(4001);
  EXPECT_EQ(sync.at("buildings"), json::Array{});
  EXPECT_EQ(sync.at("connections"), json::Array{});
  EXPECT_EQ(sync.at("unlockedTechs"), json::Array{});
  EXPECT_EQ(sync.at("serverTick"), 0);
  EXPECT_EQ(sync.at("currentWorldId"), sync.at("rootWorldId"));
  ASSERT_EQ(sync.at("worlds").as_array().size(), 1u);
  EXPECT_EQ(sync.at("worlds").as_array()[0].at("name"), "主世界");
  // The shipped warehouse "仓库" sets the storage capacity.
  EXPECT_EQ(sync.at("storageCapacity"), 200);
  EXPECT_FALSE(sync.contains("activeResearch"));
  const auto& snapshot = sync.at("gameConfig").as_object();
  for (const char* list : {"resources", "recipes", "buildings", "techs"}) {
    EXPECT_FALSE(snapshot.at(list).as_array().empty()) << list;
  }
  EXPECT_TRUE(server_->WaitForStdout("Full sync sent to player:"));

  auto placed = Ask(2001, R"({"buildingId":"iron_miner","position":{"x":10,"y":20}})");
  ASSERT_EQ(Code(placed), 0) << Text(placed, "message");
  sync = Ask(4001);
  ASSERT_EQ(sync.at("buildings").as_array().size(), 1u);
  const auto& b = sync.at("buildings").as_array()[0].as_object();
  EXPECT_EQ(b.at("id"), Text(placed, "buildingId").c_str());
  EXPECT_EQ(b.at("buildingDefId"), "iron_miner");
  EXPECT_EQ(b.at("position"), (json::Object{{"x", 10}, {"y", 20}}));
  EXPECT_EQ(b.at("level"), 1);
  EXPECT_EQ(b.at("outputCapacity"), (json::Object{{"iron_ore", 6}}));
  EXPECT_FALSE(b.contains("inputCapacity"));  // the miner lists no inputs
}

}  // namespace
}  // namespace veltra::test_support
