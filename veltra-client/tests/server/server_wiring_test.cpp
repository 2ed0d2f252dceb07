// Start-up and shutdown of the whole server: what happens without game data
// or a per-user folder, how unreadable user files are replaced, and the
// final save at a signal or at the end of the program that started it.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/json/json.h"
#include "common/platform/descriptor.h"
#include "tests/support/game_session.h"
#include "tests/support/log_lines.h"
#include "tests/support/server_process.h"

namespace veltra::test_support {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

const fs::path kData = fs::path(VELTRA_FIXTURES_DIR) / "wiring" / "Data";
constexpr char kFatalNoGame[] = "Failed to load game config: external Data directory not found or Base configs missing";

std::unique_ptr<ServerProcess> StartServer(ServerOptions options) {
  auto server = ServerProcess::Start(std::move(options));
  EXPECT_TRUE(server) << server.error().text;
  return server ? std::move(*server) : nullptr;
}

// The server's standard error, for a failure's message: a sanitizer's report
// of the server is there.
std::string StderrText(const ServerProcess& server) {
  std::string text = "the server's standard error:\n";
  for (const auto& line : server.StderrLines()) text += line + "\n";
  return text;
}

// A server that started, got the signal and ended with status 0; null when
// it did not get that far (another status fails the test with its standard error).
std::unique_ptr<ServerProcess> StartAndStop(ServerOptions options, int signal) {
  auto server = StartServer(std::move(options));
  if (!server || !server->WaitForPort()) return nullptr;
  server->Signal(signal);
  if (const auto status = server->WaitForExit(); status != 0) {
    ADD_FAILURE() << (status ? "the server ended with status " + std::to_string(*status) : "the server did not end")
                  << "\n" << StderrText(*server);
    return nullptr;
  }
  return server;
}

bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(prefix); });
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.find(text) != std::string::npos; });
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

json::Value ReadJson(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto v = json::Parse(text);
  EXPECT_TRUE(v) << path << ": " << text;
  return v ? *v : json::Value();
}

// Ends the process before any port line.
void ExpectFatalStart(ServerProcess& server, const std::string& fatal) {
  EXPECT_EQ(server.WaitForExit(), 1);
  EXPECT_FALSE(AnyStartsWith(server.StdoutLines(), "PORT:"));
  EXPECT_TRUE(AnyContains(server.StderrLines(), "[ERROR] ")) << fatal;
  EXPECT_THAT(Messages(server.StderrLines()), Contains(fatal));
}

struct MissingGameCase {
  std::string name;
  // Lays out the data folder below root; returns the --data-dir value, or
  // empty to start without the option (and without discoverable data).
  std::function<std::string(const fs::path& root)> layout;
  bool loadTried;
};

class MissingGameTest : public ::testing::TestWithParam<MissingGameCase> {};

TEST_P(MissingGameTest, EndsWithStatusOneAndNoPortLine) {
  TempDir root;
  const std::string dataDir = GetParam().layout(root.Path());
  ServerOptions options;
  if (dataDir.empty()) {
    // A copy of the binary in a folder with no "Data" anywhere near it.
    fs::create_directories(root.Path() / "bin");
    fs::copy_file(VELTRA_CLIENT_BINARY, root.Path() / "bin" / "veltra-client");
    options.binary = root.Path() / "bin" / "veltra-client";
  } else {
    options.args = {"--data-dir", dataDir};
  }
  auto server = StartServer(std::move(options));
  ASSERT_TRUE(server);
  ExpectFatalStart(*server, kFatalNoGame);
  const auto messages = Messages(server->StdoutLines());
  const std::string tried = "Failed to load Base configs from " + dataDir + "/Base/Configs :";
  EXPECT_EQ(AnyStartsWith(messages, tried), GetParam().loadTried) << tried;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MissingGameTest,
    ::testing::Values(MissingGameCase{"NoDataFolder", [](const fs::path&) { return std::string(); }, false},
                      MissingGameCase{"NoBaseFolder",
                                      [](const fs::path& root) {
                                        fs::create_directories(root / "Data" / "Wasteland" / "Configs");
                                        return (root / "Data").string();
                                      },
                                      true},
                      MissingGameCase{"NoLoadableFile",
                                      [](const fs::path& root) {
                                        fs::create_directories(root / "Data" / "Base" / "Configs");
                                        WriteFile(root / "Data" / "Base" / "Configs" / "notes.txt", "no yaml");
                                        return (root / "Data").string();
                                      },
                                      true}),
    [](const auto& info) { return info.param.name; });

TEST(UserFolderTest, NoConfigFolderIsFatal) {
  auto server = StartServer({.args = {"--data-dir", kData.string()}, .env = {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}}});
  ASSERT_TRUE(server);
  ExpectFatalStart(*server, "Cannot determine config dir:neither $XDG_CONFIG_HOME nor $HOME are defined");
}

TEST(UserFolderTest, UnusableSavesFolderIsFatal) {
  TempDir root;
  // The per-user folder is a file, so no saves folder can be made below it.
  WriteFile(root.Path() / "config", "a file");
  auto server = StartServer(
      {.args = {"--data-dir", kData.string()}, .env = {{"XDG_CONFIG_HOME", (root.Path() / "config").string()}}});
  ASSERT_TRUE(server);
  EXPECT_EQ(server->WaitForExit(), 1);
  EXPECT_FALSE(AnyStartsWith(server->StdoutLines(), "PORT:"));
  EXPECT_TRUE(
      AnyStartsWith(Messages(server->StderrLines()), "Failed to init savegame manager:create saves directory: "));
}

struct BrokenFileCase {
  std::string name;
  std::string file;
  std::string warning;
  std::string rewritten;  // the JSON the server writes back
};

class BrokenUserFileTest : public ::testing::TestWithParam<BrokenFileCase> {};

TEST_P(BrokenUserFileTest, WarnsUsesDefaultsAndRewritesTheFile) {
  TempDir config;
  const fs::path file = config.Path() / "veltra-client" / GetParam().file;
  WriteFile(file, "{\"fullscreen\": tru");
  auto server =
      StartServer({.args = {"--data-dir", kData.string()}, .env = {{"XDG_CONFIG_HOME", config.Path().string()}}});
  ASSERT_TRUE(server);
  ASSERT_TRUE(server->WaitForPort());
  const auto messages = Messages(server->StdoutLines());
  EXPECT_TRUE(AnyStartsWith(messages, GetParam().warning)) << GetParam().warning;
  EXPECT_THAT(messages, Contains("Settings loaded: fullscreen= false masterVol= 80 autosave= 1 min"));
  EXPECT_EQ(ReadJson(file), *json::Parse(GetParam().rewritten));
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitForExit(), 0) << StderrText(*server);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenUserFileTest,
    ::testing::Values(BrokenFileCase{"Settings", "settings.json", "Failed to load settings, using defaults: ",
                                     R"({"fullscreen":false,"masterVolume":80,"musicVolume":70,"sfxVolume":80,
                           "showMinimap":true,"autosaveInterval":1})"},
                      BrokenFileCase{"ModsList", "mods-config.json",
                                     "Failed to load mods config, using defaults: ", R"({"enabled":{"base":true}})"}),
    [](const auto& info) { return info.param.name; });

TEST(StartUpTest, LogsTheGameObjectsInOrder) {
  auto server = StartAndStop({.args = {"--data-dir", kData.string()}}, SIGTERM);
  ASSERT_TRUE(server);
  auto messages = Messages(server->StdoutLines());
  const std::vector<std::string> wiring = {
      "Final modsDir: " + (kData.parent_path() / "Mods").string(),
      "Loaded external Base configs from " + kData.string(),
      "Found 1 scenarios",
      "Settings loaded: fullscreen= false masterVol= 80 autosave= 1 min",
  };
  auto at = std::find(messages.begin(), messages.end(), wiring[0]);
  ASSERT_NE(at, messages.end());
  std::vector<std::string> seen;
  for (; at != messages.end() && !at->starts_with("PORT:"); ++at) {
    if (std::find(wiring.begin(), wiring.end(), *at) != wiring.end()) seen.push_back(*at);
  }
  EXPECT_EQ(seen, wiring);
  // Both user files are written at every start.
  const fs::path user = server->Home() / ".config" / "veltra-client";
  EXPECT_TRUE(fs::exists(user / "settings.json"));
  EXPECT_EQ(ReadJson(user / "mods-config.json"), *json::Parse(R"({"enabled":{"base":true}})"));
}

// The index of the first message that starts with prefix, or -1.
long IndexOf(const std::vector<std::string>& messages, const std::string& prefix) {
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (messages[i].starts_with(prefix)) return static_cast<long>(i);
  }
  return -1;
}

// A player logged in, so a final save has a game to write; null (the
// failure added) when the log-in failed.
std::unique_ptr<GameSession> LogInAPlayer(std::uint16_t port) {
  auto game = GameSession::Open(port);
  if (!game) {
    ADD_FAILURE() << game.error().text;
    return nullptr;
  }
  auto login = (*game)->Ask(1001, R"({"username":"Ann"})");
  if (!login || Code(*login) != 0) {
    ADD_FAILURE() << (login ? Text(*login, "message") : login.error().text);
    return nullptr;
  }
  return std::move(*game);
}

// The shutdown, the final save and the end, in this order in the server's
// messages (after the message `after`, when given).
void ExpectStoppedThroughTheFinalSave(const std::vector<std::string>& out, long after = -1) {
  const long stopping = IndexOf(out, "Shutting down...");
  const long saved = IndexOf(out, "Final autosave completed");
  EXPECT_GT(stopping, after);
  EXPECT_GT(saved, stopping);
  EXPECT_GT(IndexOf(out, "Server stopped"), saved);
}

TEST(FinalSaveTest, SignalWithAPlayerWritesTheAutosaveSlot) {
  TempDir config;
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.Path().string()}};
  {
    auto server = StartServer({.args = {"--data-dir", kData.string()}, .env = env});
    ASSERT_TRUE(server);
    auto port = server->WaitForPort();
    ASSERT_TRUE(port);
    auto game = LogInAPlayer(*port);
    ASSERT_TRUE(game);

    server->Signal(SIGTERM);
    ASSERT_EQ(server->WaitForExit(), 0) << StderrText(*server);
    ExpectStoppedThroughTheFinalSave(Messages(server->StdoutLines()));
    const auto err = server->StderrLines();
    EXPECT_TRUE(AnyContains(err, "[AUTOSAVE] Shutting down, performing final save..."));
    EXPECT_TRUE(AnyContains(err, "[AUTOSAVE] Saved to slot autosave (playtime: "));
    EXPECT_FALSE(AnyContains(err, "Final autosave failed:"));
    EXPECT_TRUE(fs::exists(config.Path() / "veltra-client" / "saves" / "autosave.sav"));
  }

  // The slot is there for the next run, under its name, and loads.
  auto server = StartServer({.args = {"--data-dir", kData.string()}, .env = env});
  ASSERT_TRUE(server);
  auto port = server->WaitForPort();
  ASSERT_TRUE(port);
  auto game = GameSession::Open(*port);
  ASSERT_TRUE(game) << game.error().text;
  auto list = (*game)->Ask(6001);
  ASSERT_TRUE(list) << list.error().text;
  const auto& saves = list->at("saves").as_array();
  ASSERT_EQ(saves.size(), 1u) << json::Encode(json::Value(*list)).value_or("");
  EXPECT_EQ(Text(saves[0].as_object(), "id"), "autosave");
  EXPECT_EQ(Text(saves[0].as_object(), "name"), "自动存档");
  auto loaded = (*game)->Ask(6005, R"({"saveId":"autosave"})");
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_EQ(Code(*loaded), 0) << Text(*loaded, "message");
  EXPECT_EQ(Text(*loaded, "username"), "Ann");
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitForExit(), 0) << StderrText(*server);
}

// The desktop program names itself in VELTRA_PARENT_PID when it starts the
// server. A shell stands in for it here: it starts the server in the
// background and is killed as a crash ends a program, with no signal to the
// server, which then stops as a signal stops it, through its final save.
TEST(FinalSaveTest, TheEndOfTheProgramThatStartedItStopsTheServerThroughItsFinalSave) {
  TempDir config;
  auto starter = StartServer({.args = {"-c", R"(VELTRA_PARENT_PID=$$ "$@" & echo "server pid $!"; wait)", "sh",
                                       VELTRA_CLIENT_BINARY, "--data-dir", kData.string()},
                              .binary = "/bin/sh",
                              .env = {{"XDG_CONFIG_HOME", config.Path().string()}}});
  ASSERT_TRUE(starter);
  ASSERT_TRUE(starter->WaitForStdout("server pid "));
  pid_t serverPid = 0;
  for (const auto& line : starter->StdoutLines())
    if (line.starts_with("server pid ")) serverPid = std::stoi(line.substr(11));
  // Through a pidfd, so the clean-up below never signals a process that took the id since.
  int server = platform::PidfdOpen(serverPid);
  ASSERT_GE(server, 0) << platform::ErrnoText(errno);
  auto port = starter->WaitForPort();
  ASSERT_TRUE(port) << StderrText(*starter);
  {
    auto game = LogInAPlayer(*port);
    ASSERT_TRUE(game);
    starter->Signal(SIGKILL);
    EXPECT_TRUE(starter->WaitForStdout("Server stopped", 20s)) << StderrText(*starter);
  }
  // A server still running would hold the output open for ever.
  ::syscall(SYS_pidfd_send_signal, server, SIGKILL, nullptr, 0);
  platform::CloseFd(server);
  EXPECT_EQ(starter->WaitForExit(), 128 + SIGKILL);

  const auto out = Messages(starter->StdoutLines());
  const long noticed = IndexOf(out, "The program that started the server has ended");
  EXPECT_GE(noticed, 0);
  ExpectStoppedThroughTheFinalSave(out, noticed);
  EXPECT_TRUE(fs::exists(config.Path() / "veltra-client" / "saves" / "autosave.sav"));
}

TEST(FinalSaveTest, SignalWithoutAPlayerSavesNothing) {
  auto server = StartAndStop({.args = {"--data-dir", kData.string()}}, SIGINT);
  ASSERT_TRUE(server);
  const auto out = Messages(server->StdoutLines());
  EXPECT_GE(IndexOf(out, "Server stopped"), 0);
  EXPECT_EQ(IndexOf(out, "Final autosave"), -1);
  const auto err = server->StderrLines();
  EXPECT_TRUE(AnyContains(err, "[AUTOSAVE] Failed to snapshot: no player loaded"));
  EXPECT_FALSE(AnyContains(err, "Final autosave"));
  EXPECT_FALSE(fs::exists(server->Home() / ".config" / "veltra-client" / "saves" / "autosave.sav"));
}

}  // namespace
}  // namespace veltra::test_support
