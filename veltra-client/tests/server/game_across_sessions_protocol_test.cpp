// A game between sessions, against the real server over one per-user folder
// that outlives each server process: a save keeps the scenario its game runs
// on (after a restart, through the in-game load, and refused when that
// scenario is gone), a new game is new, play time is the game's own, and the
// screen of an in-game load can still reconnect.
//
// The fixture's scenario "sandbox" has a building the base game lacks
// ("ore_source") and a warehouse of 5000 where the base game's holds 200.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/json/json.h"
#include "tests/support/game_session.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/server_fixture.h"
#include "tests/support/server_process.h"

namespace veltra::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kFixture = fs::path(VELTRA_FIXTURES_DIR) / "sessions";

// What a full sync shows of the game data in force.
struct Rules {
  std::int64_t storageCapacity = 0;
  bool hasOreSource = false;  // the scenario's building definition
};
constexpr Rules kBase{.storageCapacity = 200, .hasOreSource = false};
constexpr Rules kSandbox{.storageCapacity = 5000, .hasOreSource = true};

// The connection's full sync shows those game data and that many buildings.
void ExpectGame(GameSession& session, Rules rules, std::size_t buildings) {
  auto sync = Ask(session, 4001);
  ASSERT_TRUE(sync.contains("storageCapacity")) << "no full sync: the connection is not bound";
  EXPECT_EQ(sync.at("storageCapacity").as_int64(), rules.storageCapacity);
  bool oreSource = false;
  for (const auto& def : sync.at("gameConfig").at("buildings").as_array()) {
    oreSource = oreSource || def.at("id") == "ore_source";
  }
  EXPECT_EQ(oreSource, rules.hasOreSource);
  EXPECT_EQ(sync.at("buildings").as_array().size(), buildings);
}

std::string Place(GameSession& session, std::string_view defId) {
  auto placed = Ask(session, 2001, R"({"buildingId":")" + std::string(defId) + R"(","position":{"x":1,"y":2}})");
  EXPECT_EQ(Code(placed), 0) << Text(placed, "message");
  return Text(placed, "buildingId");
}

std::string Slot(std::string_view id) { return R"({"saveId":")" + std::string(id) + R"("})"; }

// Servers one after another on a data root, all over one per-user folder.
class GameAcrossSessionsTest : public ::testing::Test {
 protected:
  void Start(const fs::path& root = kFixture) {
    auto server = ServerProcess::Start(
        {.args = {"--data-dir", (root / "Data").string(), "--mods-dir", (root / "Mods").string()},
         .env = {{"XDG_CONFIG_HOME", config_.String()}}});
    ASSERT_TRUE(server) << server.error().text;
    server_ = std::move(*server);
    auto port = server_->WaitForPort();
    ASSERT_TRUE(port);
    port_ = *port;
  }
  void Stop() {
    server_->Signal(SIGTERM);
    EXPECT_EQ(server_->WaitForExit(), 0);
    server_.reset();
  }
  void TearDown() override {
    if (server_) Stop();
  }

  std::unique_ptr<GameSession> Open() {
    auto session = GameSession::Open(port_);
    EXPECT_TRUE(session) << session.error().text;
    return session ? std::move(*session) : nullptr;
  }
  // A connection logged in with the payload; {connection, log-in reply}.
  std::pair<std::unique_ptr<GameSession>, json::Object> LogIn(std::string_view payload) {
    auto session = Open();
    if (!session) return {};
    auto login = Ask(*session, 1001, payload);
    EXPECT_EQ(Code(login), 0) << Text(login, "message");
    return {std::move(session), std::move(login)};
  }

  fs::path Saves() const { return config_.Path() / "veltra-client" / "saves"; }

  ScratchDir config_;
  std::unique_ptr<ServerProcess> server_;
  std::uint16_t port_ = 0;
};

TEST_F(GameAcrossSessionsTest, ScenarioSaveComesBackUnderItsScenarioAfterARestart) {
  Start();
  {
    auto [game, login] = LogIn(R"({"username":"Ann","scenarioId":"sandbox"})");
    ASSERT_TRUE(game);
    ExpectGame(*game, kSandbox, 0);
    Place(*game, "ore_source");
    ASSERT_EQ(Code(Ask(*game, 6003, R"({"saveId":"mine","name":"mine"})")), 0);
  }
  // The final save at shutdown writes the autosave slot.
  Stop();

  for (const char* slot : {"mine", "autosave"}) {
    SCOPED_TRACE(slot);
    Start();  // on the base game alone
    auto [game, login] = LogIn(Slot(slot));
    ASSERT_TRUE(game);
    EXPECT_EQ(Text(login, "username"), "Ann");
    ExpectGame(*game, kSandbox, 1);
    EXPECT_TRUE(server_->WaitForStdout("Loading scenario: 沙盒 ( sandbox )"));
    Stop();
  }
}

TEST_F(GameAcrossSessionsTest, InGameLoadSwitchesTheGameDataBothWays) {
  Start();
  auto [game, login] = LogIn(R"({"username":"Ann"})");
  ASSERT_TRUE(game);
  Place(*game, "miner");
  ASSERT_EQ(Code(Ask(*game, 6003, Slot("base_game"))), 0);
  ASSERT_EQ(Code(Ask(*game, 1001, R"({"username":"Ann","scenarioId":"sandbox"})")), 0);
  Place(*game, "ore_source");
  Place(*game, "ore_source");
  ASSERT_EQ(Code(Ask(*game, 6003, Slot("sandbox_game"))), 0);

  const struct {
    const char* slot;
    Rules rules;
    std::size_t buildings;
  } loads[] = {{"base_game", kBase, 1}, {"sandbox_game", kSandbox, 2}, {"base_game", kBase, 1}};
  for (const auto& c : loads) {
    SCOPED_TRACE(c.slot);
    auto loaded = Ask(*game, 6005, Slot(c.slot));
    ASSERT_EQ(Code(loaded), 0) << Text(loaded, "message");
    ExpectGame(*game, c.rules, c.buildings);
  }
  // What the base game lacks cannot be built in its game.
  EXPECT_EQ(Text(Ask(*game, 2001, R"({"buildingId":"ore_source","position":{"x":0,"y":0}})"), "message"),
            "unknown building: ore_source");
}

// A save whose scenario is no longer installed: refused by the log-in and by
// the in-game load, naming the scenario; the game in play, the game data,
// the connection's binding and the file stay as they were.
TEST_F(GameAcrossSessionsTest, SaveOfAMissingScenarioIsRefusedAndChangesNothing) {
  ScratchDir data;
  fs::copy(kFixture, data.Path(), fs::copy_options::recursive);
  Start(data.Path());
  {
    auto [game, login] = LogIn(R"({"username":"Ann","scenarioId":"sandbox"})");
    ASSERT_TRUE(game);
    ASSERT_EQ(Code(Ask(*game, 6003, Slot("sandbox_game"))), 0);
  }
  Stop();
  fs::remove_all(data.Path() / "Data" / "Sandbox");
  const std::string file = ReadAll(Saves() / "sandbox_game.sav");

  Start(data.Path());
  auto [game, login] = LogIn(R"({"username":"Bob"})");
  ASSERT_TRUE(game);
  Place(*game, "miner");
  const struct {
    std::uint32_t request;
    const char* message;
  } cases[] = {{1001, "failed to load save: scenario not found: sandbox"},
               {6005, "load failed: scenario not found: sandbox"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto refused = Ask(*game, c.request, Slot("sandbox_game"));
    EXPECT_EQ(Code(refused), -1);
    EXPECT_EQ(Text(refused, "message"), c.message);
    ExpectGame(*game, kBase, 1);  // still Bob's game, still bound
    EXPECT_EQ(ReadAll(Saves() / "sandbox_game.sav"), file);

    auto fresh = Open();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Code(Ask(*fresh, c.request, Slot("sandbox_game"))), -1);
    EXPECT_EQ(Text(Ask(*fresh, 2001, R"({"buildingId":"miner","position":{"x":0,"y":0}})"), "message"),
              "not authenticated");
  }
  EXPECT_TRUE(server_->WaitForStderr("Failed to load save: scenario not found: sandbox"));
}

TEST_F(GameAcrossSessionsTest, NewGameIsNewAndPlainLogInGoesOnUnderItsOwnScenario) {
  Start();
  auto [game, first] = LogIn(R"({"username":"Ann","scenarioId":"sandbox"})");
  ASSERT_TRUE(game);
  Place(*game, "ore_source");

  auto second = Ask(*game, 1001, R"({"username":"Ann","scenarioId":"sandbox"})");
  ASSERT_EQ(Code(second), 0) << Text(second, "message");
  EXPECT_NE(Text(second, "playerId"), Text(first, "playerId"));
  EXPECT_NE(Text(second, "token"), Text(first, "token"));
  ExpectGame(*game, kSandbox, 0);
  Place(*game, "ore_source");

  // The page's log-in screen names neither a save nor a scenario.
  auto [page, plain] = LogIn(R"({"username":"Ann","password":""})");
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(plain, "playerId"), Text(second, "playerId"));
  EXPECT_EQ(Text(plain, "token"), Text(second, "token"));
  ExpectGame(*page, kSandbox, 1);
}

// The slot's play time is set to 900 s by hand between two runs.
TEST_F(GameAcrossSessionsTest, PlayTimeIsTheGamesOwn) {
  auto playTimeOf = [&](GameSession& session, std::string_view slot) -> std::int64_t {
    const auto list = Ask(session, 6001);
    for (const auto& e : list.at("saves").as_array()) {
      if (Text(e.as_object(), "id") == slot) return e.at("playTime").as_int64();
    }
    ADD_FAILURE() << "no slot " << slot;
    return -1;
  };

  Start();
  {
    auto [game, login] = LogIn(R"({"username":"Ann","scenarioId":"sandbox"})");
    ASSERT_TRUE(game);
    ASSERT_EQ(Code(Ask(*game, 6003, Slot("long_game"))), 0);
  }
  Stop();
  const fs::path index = Saves() / "metadata.json";
  auto meta = json::Parse(ReadAll(index));
  ASSERT_TRUE(meta);
  for (auto& e : meta->at("saves").as_array()) e.as_object()["playTime"] = 900;
  std::ofstream(index, std::ios::trunc) << *json::Encode(*meta);

  Start();
  auto [menu, none] = LogIn(R"({"username":"Bob"})");
  ASSERT_TRUE(menu);
  // Time the server spends before a game starts is no game's play time.
  std::this_thread::sleep_for(3s);
  ASSERT_EQ(Code(Ask(*menu, 1001, R"({"username":"Bob","scenarioId":"sandbox"})")), 0);
  ASSERT_EQ(Code(Ask(*menu, 6003, Slot("new_game"))), 0);
  EXPECT_LT(playTimeOf(*menu, "new_game"), 3);

  // A loaded game goes on from its slot's play time.
  ASSERT_EQ(Code(Ask(*menu, 6005, Slot("long_game"))), 0);
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Code(Ask(*menu, 6003, Slot("long_game"))), 0);
  const std::int64_t played = playTimeOf(*menu, "long_game");
  EXPECT_GE(played, 901);
  EXPECT_LT(played, 905);
}

// The page keeps the player id of the load's reply and the token it has.
TEST_F(GameAcrossSessionsTest, ScreenOfAnInGameLoadCanStillReconnect) {
  Start();
  auto [game, first] = LogIn(R"({"username":"Ann","scenarioId":"sandbox"})");
  ASSERT_TRUE(game);
  Place(*game, "ore_source");
  ASSERT_EQ(Code(Ask(*game, 6003, Slot("first_game"))), 0);
  // A new game: the page now holds its player id and token.
  const auto current = Ask(*game, 1001, R"({"username":"Ann","scenarioId":"sandbox"})");
  ASSERT_EQ(Code(current), 0);
  const std::string token = Text(current, "token");

  auto loaded = Ask(*game, 6005, Slot("first_game"));
  ASSERT_EQ(Code(loaded), 0) << Text(loaded, "message");
  const std::string loadedId = Text(loaded, "playerId");
  EXPECT_EQ(loadedId, Text(first, "playerId"));

  auto reconnect = [](const std::string& id, const std::string& tok) {
    return R"({"playerId":")" + id + R"(","token":")" + tok + R"("})";
  };
  const struct {
    const char* name;
    std::string payload;
    const char* message;
  } cases[] = {
      {"the loaded id with the page's token", reconnect(loadedId, token), "ok"},
      {"the replaced player's id", reconnect(Text(current, "playerId"), token), "player not found"},
      {"the token the loaded player had before", reconnect(loadedId, Text(first, "token")), "invalid token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = Open();
    ASSERT_TRUE(page);
    EXPECT_EQ(Text(Ask(*page, 1005, c.payload), "message"), c.message);
  }
  // The reloaded page plays the loaded game.
  auto page = Open();
  ASSERT_TRUE(page);
  ASSERT_EQ(Code(Ask(*page, 1005, reconnect(loadedId, token))), 0);
  ExpectGame(*page, kSandbox, 1);
}

}  // namespace
}  // namespace veltra::test_support
