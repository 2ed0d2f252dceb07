// The server process as the desktop program sees it: command line, start-up
// lines, port line, HTTP routes and signal-driven shutdown.

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/http_test_client.h"
#include "tests/support/log_lines.h"
#include "tests/support/server_process.h"

namespace veltra::test_support {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs the server binary as a child process and judges it by its exit status, its output lines and
// its HTTP answers. Bad flags, help requests and missing game data make the process end by itself;
// in the other tests it is left to announce its port, is sent a signal and is waited for. Output
// is read only after the exit, so the collected lines are complete. Messages removes the log
// prefix from those lines, which lets the tests compare the text alone.
const fs::path kData = fs::path(VELTRA_FIXTURES_DIR) / "spine" / "Data";
// Never passed as a flag: it is the folder the server is expected to find by itself next to kData.
const fs::path kMods = fs::path(VELTRA_FIXTURES_DIR) / "spine" / "Mods";

std::unique_ptr<ServerProcess> StartServer(ServerOptions options) {
  auto server = ServerProcess::Start(std::move(options));
  EXPECT_TRUE(server) << server.error().text;
  return server ? std::move(*server) : nullptr;
}

// Gives one string, so a substring matcher can search all lines at once and a failed check can
// print them.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

struct CommandLineCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string stderrText;  // a line of standard error that must appear
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// Empty standard output shows that the flags are parsed before anything is logged. The two flag
// descriptions are expected in each case, so a flag error prints the usage text just as a help
// request does.
TEST_P(CommandLineTest, EndsBeforeAnyLogLine) {
  const auto& c = GetParam();
  auto server = StartServer({.args = c.args});
  ASSERT_TRUE(server);
  EXPECT_EQ(server->WaitForExit(), c.status);
  EXPECT_TRUE(server->StdoutLines().empty()) << Joined(server->StdoutLines());
  const std::string err = Joined(server->StderrLines());
  EXPECT_THAT(err, HasSubstr(c.stderrText));
  EXPECT_THAT(err, HasSubstr("Path to Data/ directory (external configs)"));
  EXPECT_THAT(err, HasSubstr("Path to Mods/ directory (extension scenarios)"));
}

// Errors name a flag with one dash even when it was given with two: "--port" is reported as
// "-port". In the second case "x" is taken as the value of -data-dir, so parsing goes on and stops
// at "-v". Flag errors exit with 2, help with 0. The case names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(CommandLineCase{"Undefined", {"--port", "1"}, 2, "flag provided but not defined: -port"},
                      CommandLineCase{
                          "UndefinedAfterDefined", {"-data-dir", "x", "-v"}, 2, "flag provided but not defined: -v"},
                      CommandLineCase{"MissingValue", {"--mods-dir"}, 2, "flag needs an argument: -mods-dir"},
                      CommandLineCase{"ShortHelp", {"-h"}, 0, "Usage of"},
                      CommandLineCase{"LongHelp", {"--help"}, 0, "Usage of"},
                      CommandLineCase{"Help", {"-help"}, 0, "Usage of"}),
    [](const auto& info) { return info.param.name; });

struct SignalCase {
  std::string name;
  int signal;
};

class LifecycleTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(LifecycleTest, StartsInOrderAndStopsOnSignal) {
  auto server = StartServer({.args = {"--data-dir", kData.string()}});
  ASSERT_TRUE(server);
  ASSERT_TRUE(server->WaitForPort());
  // This line follows the port line, so a signal sent as soon as the port is known could arrive
  // before it is printed and leave the list below one entry short.
  ASSERT_TRUE(server->WaitForStdout("Client server starting on port"));
  server->Signal(GetParam().signal);
  EXPECT_EQ(server->WaitForExit(), 0);

  // The tick task's own lines come whenever that task gets to them.
  auto lines = server->StdoutLines();
  // Erasing from the raw lines before Messages runs keeps both lists the same length, so an index
  // means the same line in each.
  std::erase_if(lines, [](const auto& l) { return MessageOf(l).starts_with("Tick engine "); });
  const auto messages = Messages(lines);
  // These are prefixes in the exact order of printing. Where a value depends on the machine or the
  // run, such as the port, the entry stops before it.
  const std::vector<std::string> starts = {
      "Executable path: " + fs::canonical(VELTRA_CLIENT_BINARY).string(),
      "Flag --data-dir: " + kData.string(),
      "Flag --mods-dir: ",
      "Auto-discovered Mods dir:",
      "Final dataDir: " + kData.string(),
      "Final modsDir:",
      "Loaded external Base configs from " + kData.string(),
      "Found 0 scenarios",
      "Settings loaded: ",
      "PORT:",
      "Client server starting on port",
      "Shutting down...",
      "Server stopped",
  };
  // Fatal on purpose: the loop and the fixed indexes below would run past the end of a shorter
  // list.
  ASSERT_EQ(messages.size(), starts.size()) << Joined(lines);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_TRUE(messages[i].starts_with(starts[i])) << i << ": " << lines[i];
  }
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("PORT:"); }), 1);
  // Index 9 is the "PORT:" entry above, and substr(5) drops those five characters. With
  // "PORT:8080" the next message must be exactly "Client server starting on port 8080".
  const std::string port_line = lines[9];
  EXPECT_EQ(messages[10], "Client server starting on port " + port_line.substr(5));
  EXPECT_TRUE(lines[0].starts_with("[INFO]  ")) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, LifecycleTest,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM}, SignalCase{"Interrupt", SIGINT}),
                         [](const auto& info) { return info.param.name; });

// Runs the server once for each spelling of the flag and compares only the lines about the chosen
// folders, since others, such as the port line, may differ between runs.
TEST(DataDirFlagTest, ValueAfterEqualsIsTheSameAsTheNextArgument) {
  std::vector<std::vector<std::string>> seen;
  for (const auto& args : {std::vector<std::string>{"--data-dir=" + kData.string()},
                           std::vector<std::string>{"--data-dir", kData.string()},
                           std::vector<std::string>{"-data-dir", kData.string()}}) {
    auto server = StartServer({.args = args});
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->WaitForPort());
    server->Signal(SIGTERM);
    EXPECT_EQ(server->WaitForExit(), 0);
    auto messages = Messages(server->StdoutLines());
    std::erase_if(messages, [](const auto& m) { return !m.starts_with("Final ") && !m.starts_with("Auto-"); });
    seen.push_back(messages);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
  // Equality alone would also hold for three empty lists, so one expected line is checked by
  // value.
  EXPECT_THAT(seen[0], ::testing::Contains("Auto-discovered Mods dir: " + kMods.string()));
}

TEST(HttpRoutesTest, HealthForAnyMethodAndNotFoundElsewhere) {
  auto server = StartServer({.args = {"--data-dir", kData.string()}});
  ASSERT_TRUE(server);
  auto port = server->WaitForPort();
  ASSERT_TRUE(port);
  // BREW is not a standard method; it shows that the route ignores the method altogether.
  for (const std::string method : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "BREW"}) {
    auto answer = HttpRequest(*port, method, "/health");
    ASSERT_TRUE(answer) << method << ": " << answer.error().text;
    EXPECT_EQ(answer->status, 200) << method;
    EXPECT_EQ(answer->body, "ok") << method;
  }
  // An answer to HEAD carries no body, so it is kept out of the loop above and only its status is
  // checked.
  auto head = HttpRequest(*port, "HEAD", "/health");
  ASSERT_TRUE(head) << head.error().text;
  EXPECT_EQ(head->status, 200);
  auto query = HttpRequest(*port, "GET", "/health?probe=1");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->status, 200);
  // The path must match exactly: "/healthz" and "/health/" would be accepted by a prefix match. A
  // query string, as above, does not count as part of the path.
  for (const std::string target : {"/", "/healthz", "/health/", "/ws/x", "/index.html"}) {
    auto answer = HttpRequest(*port, "GET", target);
    ASSERT_TRUE(answer) << target << ": " << answer.error().text;
    EXPECT_EQ(answer->status, 404) << target;
  }
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitForExit(), 0);
}

struct LayoutCase {
  std::string name;
  std::string resources;  // folder, relative to the copied binary's folder, that holds Data
};

class DiscoveryTest : public ::testing::TestWithParam<LayoutCase> {};

// Works on a copy of the binary, because the search starts from the executable's own folder and
// each layout needs a different tree around it.
TEST_P(DiscoveryTest, FindsDataBesideTheExecutable) {
  TempDir root;
  ASSERT_FALSE(root.Path().empty());
  const fs::path bin = root.Path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(VELTRA_CLIENT_BINARY, bin / "veltra-client");
  // Resolves the dots as text only, since the folder may not exist yet: "bin/../resources" becomes
  // "resources" beside bin.
  const fs::path resources = (bin / GetParam().resources).lexically_normal();
  // Base has to exist first, because the copy below creates only the last folder of its target
  // path.
  fs::create_directories(resources / "Data" / "Base");
  fs::copy(kData / "Base" / "Configs", resources / "Data" / "Base" / "Configs");
  fs::create_directories(resources / "Mods");

  auto server = StartServer({.binary = bin / "veltra-client"});
  ASSERT_TRUE(server);
  ASSERT_TRUE(server->WaitForPort());
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitForExit(), 0);
  const auto messages = Messages(server->StdoutLines());
  // The server prints resolved paths, so symbolic links in the temporary folder's path have to be
  // resolved here too. This works only once the folder exists.
  const std::string found = fs::canonical(resources).string();
  EXPECT_THAT(messages, ::testing::Contains("No --data-dir flag, attempting auto-discovery..."));
  EXPECT_THAT(messages, ::testing::Contains("discoverResourceDir result: " + found));
  EXPECT_THAT(messages, ::testing::Contains("Auto-discovered Data dir: " + found + "/Data"));
  EXPECT_THAT(messages, ::testing::Contains("Final dataDir: " + found + "/Data"));
  EXPECT_THAT(messages, ::testing::Contains("Final modsDir: " + found + "/Mods"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiscoveryTest,
                         ::testing::Values(LayoutCase{"SiblingResources", "../resources"},
                                           LayoutCase{"ExecutableFolder", "."},
                                           LayoutCase{"ChildResources", "resources"}),
                         [](const auto& info) { return info.param.name; });

// The binary is copied alone into an empty folder, so the search has nothing to find and the
// process ends without a signal.
TEST(DiscoveryNoneTest, NothingFoundLeavesBothFoldersEmpty) {
  TempDir root;
  fs::copy_file(VELTRA_CLIENT_BINARY, root.Path() / "veltra-client");
  auto server = StartServer({.binary = root.Path() / "veltra-client"});
  ASSERT_TRUE(server);
  // Without game data the server does not start.
  EXPECT_EQ(server->WaitForExit(), 1);
  const auto messages = Messages(server->StdoutLines());
  // Contains compares whole strings, so these three lines match only if nothing follows the colon
  // and space; a path found by accident would fail the test.
  EXPECT_THAT(messages, ::testing::Contains("discoverResourceDir result: "));
  EXPECT_THAT(messages, ::testing::Contains("Final dataDir: "));
  EXPECT_THAT(messages, ::testing::Contains("Final modsDir: "));
}

}  // namespace
}  // namespace veltra::test_support
