/*
 * Runs commands through the real dispatcher and compares their answers as short strings. Each test
 * builds its own shell state, changes it directly, and sends calls through one helper that
 * supplies a made-up executable path. Between them the tests cover values read from shared state,
 * a state whose holder failed, the folder derived from the executable, and names or arguments that
 * are refused.
 */
#include "desktop/src/commands/command_handler.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/src/commands/state_commands.h"
#include "desktop/tests/test_support.h"

namespace veltra::commands {
namespace {

namespace fs = std::filesystem;

// One call through the handler: the answer as "ok:<json>" or "err:<text>",
// or "unhandled" when the handler does not know the name.
std::string Call(app::ShellState& state, const std::string& cmd, const std::string& argsJson = "{}",
                 Result<fs::path> exe = fs::path("/games/veltrafab/Veltrafab")) {
  // A command may answer later or on another thread, so the callback fills a promise and the
  // helper blocks on its future.
  std::promise<Answer> answered;
  CommandEnv env{[exe] { return exe; }, [](int) { return true; }};
  framework::Invocation call{cmd, boost::json::parse(argsJson).as_object()};
  // An unknown name must return before the wait, because its callback is not expected to run and
  // `get` would block forever.
  if (!DispatchCommand(call, state, env, [&](Answer a) { answered.set_value(std::move(a)); })) return "unhandled";
  const Answer a = answered.get_future().get();
  return a ? "ok:" + boost::json::serialize(*a) : "err:" + a.error();
}

// Makes a state unusable by throwing while it is held. The exception must also reach the caller,
// which the expectation checks.
template <class State>
void Poison(State& s) {
  EXPECT_THROW((void)s.With([](auto&) { throw std::runtime_error("holder failed"); }), std::runtime_error);
}

TEST(CommandsTest, PortAndResourceFolderFollowTheSharedState) {
  app::ShellState state;
  EXPECT_EQ(Call(state, "get_sidecar_port"), "err:sidecar port not ready yet");
  EXPECT_EQ(Call(state, "get_resource_dir"), "err:resource dir not available");
  (void)state.sidecarPort.With([](auto& p) { p = 0; });
  // Zero counts as a port that has been set: only an absent value gives the "not ready" error.
  EXPECT_EQ(Call(state, "get_sidecar_port"), "ok:0");
  (void)state.sidecarPort.With([](auto& p) { p = 4100; });
  EXPECT_EQ(Call(state, "get_sidecar_port"), "ok:4100");
  (void)state.resourceDir.With([](auto& d) { d = "/games/veltrafab/resources"; });
  EXPECT_EQ(Call(state, "get_resource_dir"), R"(ok:"/games/veltrafab/resources")");

  // An unusable state answers the same error every time and keeps its value.
  Poison(state.sidecarPort);
  Poison(state.resourceDir);
  // The second round shows that reading a poisoned state does not clear it.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Call(state, "get_sidecar_port"), "err:poisoned lock: another task failed inside");
    EXPECT_EQ(Call(state, "get_resource_dir"), "err:poisoned lock: another task failed inside");
  }
}

TEST(CommandsTest, AppDirIsTheExecutablesFolder) {
  app::ShellState state;
  EXPECT_EQ(Call(state, "get_app_dir"), R"(ok:"/games/veltrafab")");
  EXPECT_EQ(Call(state, "get_app_dir", "{}", Fail("read /proc/self/exe: No such file or directory")),
            "err:read /proc/self/exe: No such file or directory");
  // A bare file name has no folder part, so there is no parent to answer with.
  EXPECT_EQ(Call(state, "get_app_dir", "{}", fs::path("Veltrafab")), "err:cannot get parent dir");
  // A folder name that is not valid text is answered with U+FFFD in its place.
  EXPECT_EQ(Call(state, "get_app_dir", "{}", fs::path("/g\xFF/Veltrafab")), "ok:\"/g\xEF\xBF\xBD\"");
}

TEST(CommandsTest, NamesAndArgumentsThatAreNotAccepted) {
  app::ShellState state;
  // `want` is only a prefix, since the text after "request failed: " comes from further down. The
  // names also show that matching is case-sensitive and that framework commands such as
  // "window.close" are not handled here.
  const struct {
    std::string cmd, args, want;
  } cases[] = {
      {"get_port", "{}", "unhandled"},
      {"GET_SIDECAR_PORT", "{}", "unhandled"},
      {"window.close", "{}", "unhandled"},
      {"fetch_url", "{}", "err:fetch_url needs the argument `url`"},
      {"fetch_url", R"({"url":5})", "err:fetch_url: the argument `url` must be a string"},
      {"fetch_url", R"({"url":null})", "err:fetch_url: the argument `url` must be a string"},
      {"fetch_url", R"({"URL":"http://x"})", "err:fetch_url needs the argument `url`"},
      // A file URL goes no further than the protocol check.
      {"fetch_url", R"({"url":"file:///etc/passwd"})", "err:request failed: "},
  };
  for (const auto& c : cases) {
    const std::string got = Call(state, c.cmd, c.args);
    EXPECT_TRUE(got.starts_with(c.want)) << c.cmd << " " << c.args << ": " << got;
  }
}

}  // namespace
}  // namespace veltra::commands
