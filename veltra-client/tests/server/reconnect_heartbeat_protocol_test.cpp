// A game screen that lost its connection or was reloaded, against the real
// server on the shipped game data: the heartbeat answers on any
// connection, and a reconnect with the log-in's token binds a new
// connection to the player, while any other one leaves it unbound.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

std::int64_t UnixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Reconnect(const std::string& playerId, const std::string& token) {
  return R"({"playerId":")" + playerId + R"(","token":")" + token + R"("})";
}

class ReconnectHeartbeatProtocolTest : public ServerFixture {
 protected:
  void SetUp() override { StartOn(kResources); }

  // Logs in on the fixture's connection; {player id, token}.
  std::pair<std::string, std::string> LogIn(std::string_view name) {
    auto login = Ask(1001, R"({"username":")" + std::string(name) + R"("})");
    EXPECT_EQ(Code(login), 0) << Text(login, "message");
    return {Text(login, "playerId"), Text(login, "token")};
  }

  // A request that needs a bound connection; its message.
  std::string PlaceOn(GameSession& session) {
    return Text(Ask(session, 2001, R"({"buildingId":"iron_miner","position":{"x":1,"y":2}})"), "message");
  }
};

TEST_F(ReconnectHeartbeatProtocolTest, HeartbeatEchoesTheClientTimeWithServerTimeAndTick) {
  const std::int64_t before = UnixMillis();
  auto idle = Ask(1003, R"({"clientTime":1234567})");  // not logged in yet
  const std::int64_t after = UnixMillis();
  EXPECT_EQ(idle.size(), 3u);
  EXPECT_EQ(idle.at("clientTime"), 1234567);
  EXPECT_GE(idle.at("serverTime").as_int64(), before);
  EXPECT_LE(idle.at("serverTime").as_int64(), after);
  ASSERT_TRUE(idle.at("serverTick").is_number());

  // The tick it reports is the one the pushes carry.
  LogIn("Ann");
  auto push = game_->WaitFor(4003, [](const json::Object&) { return true; });
  ASSERT_TRUE(push) << push.error().text;
  const auto pushed = push->at("serverTick").to_number<std::int64_t>();
  auto bound = Ask(1003, R"({"clientTime":0})");
  EXPECT_GE(bound.at("serverTick").to_number<std::int64_t>(), pushed);
  EXPECT_LT(bound.at("serverTick").to_number<std::int64_t>(), pushed + 25);  // within 5 s of ticks

  EXPECT_EQ(Text(Ask(1003, R"({"clientTime":"now"})"), "message"), "invalid request");
}

TEST_F(ReconnectHeartbeatProtocolTest, ReconnectWithTheLogInTokenBindsTheNewConnection) {
  const auto [playerId, token] = LogIn("Ann");
  auto placed = Ask(2001, R"({"buildingId":"iron_miner","position":{"x":10,"y":20}})");
  ASSERT_EQ(Code(placed), 0) << Text(placed, "message");

  // The reloaded page's connection.
  auto page = OpenSession();
  ASSERT_TRUE(page);
  auto reply = Ask(*page, 1005, Reconnect(playerId, token));
  EXPECT_EQ(*json::Encode(json::Value(reply)), R"({"code":0,"message":"ok"})");
  EXPECT_TRUE(server_->WaitForStdout("Player reconnected: Ann ( " + playerId + " )"));

  auto sync = Ask(*page, 4001);
  ASSERT_EQ(sync.at("buildings").as_array().size(), 1u);
  EXPECT_EQ(sync.at("buildings").as_array()[0].at("id"), Text(placed, "buildingId").c_str());
  // The newest registration of the player takes its pushes.
  auto push = page->WaitFor(4003, [](const json::Object& p) { return !p.at("buildings").as_array().empty(); });
  EXPECT_TRUE(push) << push.error().text;
  EXPECT_EQ(PlaceOn(*page), "ok");
}

TEST_F(ReconnectHeartbeatProtocolTest, RefusedReconnectsLeaveTheConnectionUnbound) {
  const auto [annId, annToken] = LogIn("Ann");
  ASSERT_EQ(Code(Ask(6003, R"({"saveId":"ann"})")), 0);
  const auto [bobId, bobToken] = LogIn("Bob");  // a new game replaces Ann
  std::string wrongToken = bobToken;
  wrongToken[0] = wrongToken[0] == 'a' ? 'b' : 'a';

  struct Case {
    const char* name;
    std::string payload;
    const char* message;
  };
  auto tryAll = [&](std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto page = OpenSession();
      ASSERT_TRUE(page);
      auto reply = Ask(*page, 1005, c.payload);
      EXPECT_EQ(Code(reply), -1);
      EXPECT_EQ(Text(reply, "message"), c.message);
      EXPECT_EQ(PlaceOn(*page), "not authenticated");
      EXPECT_FALSE(page->Ask(4001, "{}", 300ms));
    }
  };
  tryAll({
      {"wrong token", Reconnect(bobId, wrongToken), "invalid token"},
      {"empty token", Reconnect(bobId, ""), "invalid token"},
      {"made-up player id", Reconnect("0123456789abcdef01234567", bobToken), "player not found"},
      {"id of the player a new game replaced", Reconnect(annId, annToken), "player not found"},
      {"undecodable", R"({"playerId":1})", "invalid request"},
  });

  // A load brings Ann back without a token: neither old log-in opens her game.
  ASSERT_EQ(Code(Ask(6005, R"({"saveId":"ann"})")), 0);
  tryAll({
      {"id from before the load", Reconnect(bobId, bobToken), "player not found"},
      {"loaded player, token of an earlier log-in", Reconnect(annId, annToken), "invalid token"},
  });
}

}  // namespace
}  // namespace veltra::test_support
