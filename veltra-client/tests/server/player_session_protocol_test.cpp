// What a player does around the factory, against the real server: a new
// game with a scenario, continuing by name, saving, listing, loading on a
// second connection, deleting, the mods switch and the settings, the last
// two surviving a restart.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/json/json.h"
#include "tests/support/game_session.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/server_fixture.h"
#include "tests/support/server_process.h"

namespace veltra::test_support {
namespace {

namespace fs = std::filesystem;

// Each test runs its own server process and checks it from three sides: the JSON replies to
// numbered requests, the lines on standard output and, for saves, the files on disk. The first
// test is one long chain in which the player id and save ids from early replies feed later
// requests, so its steps cannot be reordered. The second runs two processes one after the other
// that share only a configuration folder, so what the second process reports must have been stored
// there by the first.
const fs::path kFixture = fs::path(VELTRA_FIXTURES_DIR) / "auth";

// A running server over the fixture data; `configHome` keeps the per-user
// folder across restarts when given.
std::unique_ptr<ServerProcess> StartServer(const fs::path& configHome = {}) {
  ServerOptions options{
      .args = {"--data-dir", (kFixture / "Data").string(), "--mods-dir", (kFixture / "Mods").string()}};
  // Without this override the saves land under the process's own Home(), in .config, which is
  // where the first test looks for them.
  if (!configHome.empty()) options.env["XDG_CONFIG_HOME"] = configHome.string();
  auto server = ServerProcess::Start(std::move(options));
  EXPECT_TRUE(server) << server.error().text;
  if (!server) return nullptr;
  // A missing port is only recorded here and the process is still returned; Open then gives null,
  // and that ends the test.
  EXPECT_TRUE((*server)->WaitForPort());
  return std::move(*server);
}

// Waiting for the exit also keeps two servers from using one configuration folder at the same
// time.
void StopServer(ServerProcess& server) {
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitForExit(), 0);
}

// Null covers both a missing port and a refused session, so callers assert on the result before
// using it.
std::unique_ptr<GameSession> Open(ServerProcess& server) {
  auto port = server.WaitForPort();
  if (!port) return nullptr;
  auto session = GameSession::Open(*port);
  EXPECT_TRUE(session) << session.error().text;
  return session ? std::move(*session) : nullptr;
}

// Counts lines, not occurrences: each comparison adds 0 or 1, so a line holding the text twice
// still counts once.
std::size_t Count(const ServerProcess& server, std::string_view text) {
  std::size_t n = 0;
  for (const auto& l : server.StdoutLines()) n += l.find(text) != std::string::npos;
  return n;
}

// Polls up to 100 times at 50 ms, about five seconds, because a log line may be read later than
// the reply it belongs to.
bool WaitForCount(const ServerProcess& server, std::string_view text, std::size_t count) {
  for (int i = 0; i < 100; ++i) {
    if (Count(server, text) >= count) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Keeps the order of the reply, so comparing the result with a list checks the server's sorting as
// well as its contents.
std::vector<std::string> Ids(const json::Object& reply, std::string_view list) {
  std::vector<std::string> out;
  for (const auto& e : reply.at(list).as_array()) out.push_back(Text(e.as_object(), "id"));
  return out;
}

TEST(PlayerSessionProtocolTest, NewGameContinueSaveListLoadAndDelete) {
  auto server = StartServer();
  ASSERT_TRUE(server);
  auto a = Open(*server);
  ASSERT_TRUE(a);

  auto login = Ask(*a, 1001, R"({"username":"Ann","password":"ignored","scenarioId":"frontier"})");
  ASSERT_EQ(Code(login), 0) << Text(login, "message");
  EXPECT_EQ(Text(login, "message"), "ok");
  EXPECT_EQ(Text(login, "username"), "Ann");
  EXPECT_EQ(Text(login, "token").size(), 24u);
  const std::string playerId = Text(login, "playerId");
  EXPECT_TRUE(server->WaitForStdout("Loading scenario: 边境 ( frontier )"));
  EXPECT_TRUE(server->WaitForStdout("Player connected: " + playerId));

  // The same name continues the same player, with the same token.
  auto again = Ask(*a, 1001, R"({"username":"Ann"})");
  EXPECT_EQ(Text(again, "playerId"), playerId);
  EXPECT_EQ(Text(again, "token"), Text(login, "token"));

  // A failed log-in leaves the connection bound to Ann: the saves that follow on it succeed.
  auto unknown = Ask(*a, 1001, R"({"username":"Ann","scenarioId":"nowhere"})");
  EXPECT_EQ(Code(unknown), -1);
  EXPECT_EQ(Text(unknown, "message"), "failed to load scenario: scenario not found: nowhere");

  auto first = Ask(*a, 6003, R"({"name":"first"})");
  ASSERT_EQ(Code(first), 0) << Text(first, "message");
  // No name is sent, so the slot gets the default name checked below. Two saves made back to back
  // must still get different ids.
  auto second = Ask(*a, 6003);
  ASSERT_EQ(Code(second), 0) << Text(second, "message");
  EXPECT_NE(Text(first, "saveId"), Text(second, "saveId"));
  EXPECT_EQ(Text(second, "saveId").rfind("save_", 0), 0u);

  auto list = Ask(*a, 6001);
  ASSERT_EQ(Code(list), 0);
  // The newest save comes first, which is why index 1 below is the slot named "first".
  EXPECT_EQ(Ids(list, "saves"), (std::vector<std::string>{Text(second, "saveId"), Text(first, "saveId")}));
  EXPECT_EQ(Text(list.at("saves").as_array()[1].as_object(), "name"), "first");
  EXPECT_EQ(Text(list.at("saves").as_array()[0].as_object(), "name"), "手动存档");

  // A second connection that loads a slot is bound to its player.
  auto b = Open(*server);
  ASSERT_TRUE(b);
  // This connection has not logged in. A save id holding a path gives an ordinary failed load, and
  // the connection stays usable for the real load that follows.
  auto traversal = Ask(*b, 6005, R"({"saveId":"../metadata"})");
  EXPECT_EQ(Code(traversal), -1);
  EXPECT_EQ(Text(traversal, "message").rfind("load failed: ", 0), 0u) << Text(traversal, "message");
  // Taken before the load, since Ann's log-ins have already printed this line. If they left 2, the
  // wait below is for 3; looking for the text alone would match an old line.
  const std::size_t registered = Count(*server, "Player connected: " + playerId);
  auto loaded = Ask(*b, 6005, R"({"saveId":")" + Text(first, "saveId") + R"("})");
  ASSERT_EQ(Code(loaded), 0) << Text(loaded, "message");
  EXPECT_EQ(Text(loaded, "playerId"), playerId);
  EXPECT_EQ(Text(loaded, "username"), "Ann");
  EXPECT_TRUE(server->WaitForStdout("Game loaded from slot: " + Text(first, "saveId") + " player: Ann"));
  EXPECT_TRUE(WaitForCount(*server, "Player connected: " + playerId, registered + 1));

  const fs::path saves = server->Home() / ".config" / "veltra-client" / "saves";
  EXPECT_TRUE(fs::exists(saves / (Text(first, "saveId") + ".sav")));
  auto deleted = Ask(*b, 6007, R"({"saveId":")" + Text(first, "saveId") + R"("})");
  EXPECT_EQ(Code(deleted), 0);
  EXPECT_FALSE(fs::exists(saves / (Text(first, "saveId") + ".sav")));
  EXPECT_EQ(Ids(Ask(*b, 6001), "saves"), (std::vector<std::string>{Text(second, "saveId")}));
  // Deleting a slot that does not exist counts as success, so a repeated delete is harmless.
  EXPECT_EQ(Code(Ask(*b, 6007, R"({"saveId":"never-there"})")), 0);

  StopServer(*server);
}

TEST(PlayerSessionProtocolTest, ModsSwitchAndSettingsSurviveRestart) {
  // Declared outside the inner block so that the folder outlives the first server.
  test_support::ScratchDir config;
  {
    auto server = StartServer(config.Path());
    ASSERT_TRUE(server);
    auto ws = Open(*server);
    ASSERT_TRUE(ws);
    EXPECT_EQ(Ids(Ask(*ws, 7001), "scenarios"), (std::vector<std::string>{"frontier", "relics"}));
    // The base entry is listed as a mod but not as a scenario, and it is the one that refuses to
    // be switched off.
    EXPECT_EQ(Ids(Ask(*ws, 7003), "mods"), (std::vector<std::string>{"base", "frontier", "relics"}));

    auto required = Ask(*ws, 7005, R"({"id":"base","enabled":false})");
    EXPECT_EQ(Code(required), 1);
    EXPECT_EQ(Text(required, "message"), "cannot disable required scenario");
    auto off = Ask(*ws, 7005, R"({"id":"frontier","enabled":false})");
    EXPECT_EQ(Code(off), 0);
    EXPECT_EQ(Ids(Ask(*ws, 7001), "scenarios"), (std::vector<std::string>{"relics"}));

    // Out-of-range numbers are clamped, not refused: 150 becomes 100 and -5 becomes 0, while 40 is
    // kept. A value of the wrong type, as in the next request, is refused with code 1.
    auto updated = Ask(*ws, 8003, R"({"masterVolume":150,"musicVolume":40,"autosaveInterval":-5,"showMinimap":true})");
    EXPECT_EQ(Code(updated), 0);
    EXPECT_EQ(updated.at("masterVolume").as_int64(), 100);
    EXPECT_EQ(updated.at("autosaveInterval").as_int64(), 0);
    EXPECT_EQ(Code(Ask(*ws, 8003, R"({"sfxVolume":"loud"})")), 1);
    StopServer(*server);
  }

  auto server = StartServer(config.Path());
  ASSERT_TRUE(server);
  auto ws = Open(*server);
  ASSERT_TRUE(ws);
  EXPECT_EQ(Ids(Ask(*ws, 7001), "scenarios"), (std::vector<std::string>{"relics"}));
  auto mods = Ask(*ws, 7003).at("mods").as_array();
  // A disabled mod stays in the list with its flag off. The size check guards index 1, which is
  // frontier in the order seen above.
  ASSERT_EQ(mods.size(), 3u);
  EXPECT_FALSE(mods[1].as_object().at("enabled").as_bool());
  // Comparing the whole encoded reply also covers what was never stored: fullscreen was not sent
  // and the sfxVolume update was refused, so they read false and 0.
  EXPECT_EQ(
      *json::Encode(json::Value(Ask(*ws, 8001))),
      R"({"autosaveInterval":0,"fullscreen":false,"masterVolume":100,"musicVolume":40,"sfxVolume":0,"showMinimap":true})");
  // A disabled scenario can still be played.
  EXPECT_EQ(Code(Ask(*ws, 1001, R"({"scenarioId":"frontier"})")), 0);
  StopServer(*server);
}

}  // namespace
}  // namespace veltra::test_support
