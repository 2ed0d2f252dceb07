/*
 * Launches stand-alone shell scripts or unusable files as the updater and checks both the answer
 * and whether an exit was requested. The updater is looked up by name in the folder of the given
 * executable path. An exit may be requested only after the launch succeeded; on any failure tested
 * here the program has to stay up and get the error text.
 */
#include "desktop/src/commands/launch_updater.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "desktop/tests/test_support.h"

namespace veltra::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records exit requests instead of ending the test process. The returned callback points back to
// this object, which must therefore outlive it and stay in place.
struct ExitCalls {
  std::vector<int> codes;
  RequestExit Fn() {
    return [this](int code) {
      codes.push_back(code);
      return true;
    };
  }
};

TEST(LaunchUpdaterTest, StartsTheUpdaterBesideTheProgramThenExits) {
  testing::TempHome home;
  const fs::path game = home.Root() / "game folder";  // a blank in the path stays one argument
  const fs::path seen = home.Root() / "seen";
  // The script writes its arguments one per line to a temporary name and renames the file when
  // done, so once "seen" exists its content is complete.
  testing::WriteFile(game / "updater", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen.string() + ".tmp'\nmv '" +
                                           seen.string() + ".tmp' '" + seen.string() + "'\n");
  fs::permissions(game / "updater", fs::perms::owner_all);
  ExitCalls exits;
  // The executable itself is never created; only its parent folder matters.
  auto answer = LaunchUpdater(game / "Veltrafab", exits.Fn());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(exits.codes, std::vector<int>{0});
  // The launch does not wait for the updater to finish, so the test polls for up to 200 * 10 ms,
  // two seconds.
  for (int i = 0; i < 200 && !fs::exists(seen); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testing::ReadFile(seen), "--app-dir\n" + game.string() + "\n");
}

TEST(LaunchUpdaterTest, FailuresKeepTheProgramRunning) {
  testing::TempHome home;
  const fs::path game = home.Root() / "game";
  fs::create_directories(game);
  // Written without execute permission, so the file is found but cannot be started. The folder
  // below passes the existence check too and fails in the same way.
  testing::WriteFile(home.Root() / "plain" / "updater", "not a program");
  fs::create_directories(home.Root() / "folder" / "updater");
  const struct {
    std::string name;
    Result<fs::path> exe;
    std::string want;
  } cases[] = {
      {"missing", game / "Veltrafab", "updater not found: " + (game / "updater").string()},
      {"not executable", home.Root() / "plain" / "Veltrafab", "failed to launch updater: Permission denied"},
      {"a folder", home.Root() / "folder" / "Veltrafab", "failed to launch updater: Permission denied"},
      {"no executable path", Fail("read /proc/self/exe: gone"), "read /proc/self/exe: gone"},
      {"no parent", fs::path("Veltrafab"), "cannot get parent dir"},
  };
  for (const auto& c : cases) {
    ExitCalls exits;
    auto answer = LaunchUpdater(c.exe, exits.Fn());
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.want) << c.name;
    // An exit request here would close the program with no updater running.
    EXPECT_TRUE(exits.codes.empty()) << c.name;
  }
}

}  // namespace
}  // namespace veltra::commands
