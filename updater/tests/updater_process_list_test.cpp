// The process test on the kernel's process table, and the wait for the
// desktop program, with names no other program on the machine uses.

#include "updater/process_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <csignal>

#include "updater/tests/support/fixture.h"

namespace veltra::updater {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

std::string Upper(std::string text) {
  // Taking each character as unsigned char matters because std::toupper is undefined for negative
  // values other than EOF.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Kills a child of this test and reaps it, so that when this returns not even a zombie entry is
// left under the pid.
void Stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(UpdaterProcessList, MatchesTheWholeNameIgnoringCase) {
  TempFolder tmp;
  const std::string name = testing::UniqueName("VeltrafabT");
  // Longer than the 15 characters the kernel keeps of a command name.
  const std::string longName = testing::UniqueName("VeltrafabLongerName");
  const pid_t shortOne = testing::StartNamedSleeper(tmp.Path(), name);
  const pid_t longOne = testing::StartNamedSleeper(tmp.Path(), longName);

  struct Case {
    std::string image;
    bool running;
  } cases[] = {
      {name, true},
      {Upper(name), true},
      {longName, true},
      {name + "x", false},                        // only the whole name counts
      {name.substr(0, name.size() - 1), false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isProcessRunning(c.image), c.running) << c.image;
  }
  // The exact comparison also shows that the second sleeper, still running under its longer name,
  // is not listed for the shorter one.
  EXPECT_EQ(ListProcesses(name), name + " " + std::to_string(shortOne) + "\n");
  Stop(shortOne);
  Stop(longOne);
  EXPECT_FALSE(isProcessRunning(name));
}

TEST(UpdaterProcessList, ExitedButUnreapedProcessIsNotRunning) {
  TempFolder tmp;
  const std::string name = testing::UniqueName("VeltrafabZ");
  const pid_t pid = testing::StartNamedSleeper(tmp.Path(), name);
  ::kill(pid, SIGKILL);
  // Wait for the exit without reaping: the process stays a zombie.
  siginfo_t info{};
  // WNOWAIT leaves the child waitable, so the check below meets a zombie for certain; the plain
  // waitpid at the end then reaps it.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(isProcessRunning(name));
  ::waitpid(pid, nullptr, 0);
}

class UpdaterWait : public ::testing::Test {
 protected:
  UpdaterWait() : log(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {
    EXPECT_TRUE(log.Open(tmp.Path() / "log"));
  }
  // The fixture opened the console descriptor itself, so it closes it here, while the log member
  // still exists to name it.
  ~UpdaterWait() override { ::close(log.ConsoleFd()); }
  std::string Text() const { return testing::ReadFile(tmp.Path() / "log"); }

  // Declared before log, so the folder exists before the log is built and is destroyed after it.
  TempFolder tmp;
  Log log;
  const std::string name = testing::UniqueName("VeltrafabW");
};

TEST_F(UpdaterWait, NoProcessEndsTheWaitAtTheFirstTest) {
  const auto started = std::chrono::steady_clock::now();
  // With a poll of 20 s, a single sleep between tests would already break the bound below, so
  // passing shows that the process table is looked at before the first sleep.
  waitForProcessExit(log, name, {.poll = 20s, .limit = 60s});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  const std::string t = Text();
  EXPECT_NE(t.find("] Waiting for " + name + " to exit...\n"), std::string::npos) << t;
  EXPECT_NE(t.find("] " + name + " has exited\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("WARN"), std::string::npos) << t;
}

TEST_F(UpdaterWait, RunningProcessIsWaitedForUntilItEnds) {
  const pid_t pid = testing::StartNamedSleeper(tmp.Path(), name, "1");
  waitForProcessExit(log, name, {.poll = 20ms, .limit = 60s});
  // The wait returned only once the process had ended (it is left unreaped).
  siginfo_t info{};
  // With WNOHANG, waitid returns 0 even if the child still runs and then leaves si_pid at 0. The
  // si_pid comparison is therefore what proves the exit.
  EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(info.si_pid, pid);
  ::waitpid(pid, nullptr, 0);
  const std::string t = Text();
  EXPECT_NE(t.find("] " + name + " has exited\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("WARN"), std::string::npos) << t;
}

TEST_F(UpdaterWait, ProcessOutlivingTheLimitGivesTheWarning) {
  const pid_t pid = testing::StartNamedSleeper(tmp.Path(), name);
  waitForProcessExit(log, name, {.poll = 20ms, .limit = 300ms});
  // This must come before Stop: it shows that the wait gave up at its 300 ms limit with the
  // process still alive.
  EXPECT_TRUE(isProcessRunning(name));
  Stop(pid);
  const std::string t = Text();
  EXPECT_NE(t.find("] WARN: timeout waiting for " + name + ", proceeding anyway\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("has exited"), std::string::npos) << t;
}

}  // namespace
}  // namespace veltra::updater
