// The terminate signal ends the program as closing the window does: the game
// server still stops through its final save instead of being left running.
// An end the program cannot act on (a crash, a lost display) is the server's
// to see: it is told which process started it and ends with it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform/parent_watch.h"
#include "desktop/tests/window/support/last_building.h"

namespace veltra::window_test {
namespace {

TEST(Exit, TerminateSignalKeepsTheLastBuildingInTheAutosave) {
  ExpectLastBuildingKept([](Session& s) {
    kill(getpid(), SIGTERM);
    s.Pump(1s);  // the signal is taken on the main loop
  });
}

// The environments of this process's children, each as its NUL-separated entries.
std::vector<std::string> ChildEnvironments() {
  std::vector<std::string> envs;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (std::string pid; children >> pid;) {
      std::ifstream env("/proc/" + pid + "/environ", std::ios::binary);
      envs.emplace_back(std::istreambuf_iterator<char>(env), std::istreambuf_iterator<char>());
    }
  }
  return envs;
}

TEST(Exit, TheGameServerIsToldWhichProcessToEndWith) {
  RunWindow({}, [](Session& s) {
    ASSERT_TRUE(s.WaitForAnswer("call('get_sidecar_port').then((r) => r.ok)", 60s));
    const std::string entry = std::string(platform::kParentPidVariable) + "=" + std::to_string(getpid());
    int told = 0;
    for (const auto& env : ChildEnvironments()) {
      std::istringstream entries(env);
      for (std::string e; std::getline(entries, e, '\0');) told += e == entry;
    }
    EXPECT_EQ(told, 1) << "no child (or more than one) holds " << entry;
  });
}

}  // namespace
}  // namespace veltra::window_test
