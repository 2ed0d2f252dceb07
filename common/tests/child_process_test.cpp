/*
 * Starts real programs through SpawnChild and checks what they print and how they end. Most cases
 * run a small shell script built by Shell, with its output on a pipe that ReadAll drains before
 * Wait collects the exit status. The last test follows one child from running to killed to reaped,
 * since Signal must give a sound answer in each of these states.
 */
#include "common/platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace veltra::platform {
namespace {

// Everything the child writes to the pipe until it closes it.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is tried again. End of file and a real error both end the loop, so a
    // failed read shows up as text that is too short. The descriptor belongs to this function,
    // which closes it.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Only the output is piped here; a test sets the other streams, the folder or the environment on
// the returned options.
SpawnOptions Shell(std::string script) {
  SpawnOptions options;
  options.argv = {"/bin/sh", "-c", std::move(script)};
  options.out = kPipe;
  return options;
}

TEST(SpawnChild, StreamsFolderAndEnvironmentAsAsked) {
  struct Case {
    std::string name;
    SpawnOptions options;
    std::string wantOut;
  } cases[] = {
      {"error beside output", Shell("echo out; echo err >&2"), "out\nerr\n"},
      {"error to the null device", Shell("echo out; echo err >&2"), "out\n"},
      {"input from the null device", Shell("cat; echo done"), "done\n"},
      {"working folder", Shell("pwd"), "/\n"},
      {"environment", Shell("echo \"$ONLY\" \"${HOME:-none}\""), "given none\n"},
      // PATH is the inherited one: the shell still finds its programs.
      {"environment with one variable set", Shell("echo \"$HOME\"; test -n \"$PATH\" && echo path"), "/set/here\npath\n"},
  };
  // These indexes follow the order of the table above, so a row put in the middle must move them
  // too.
  cases[0].options.err = kSameAsOut;
  cases[1].options.err = kNullDevice;
  cases[2].options.in = kNullDevice;
  cases[3].options.cwd = "/";
  // The list replaces the whole environment: HOME is then unset and the script prints "none" for
  // it.
  cases[4].options.env = std::vector<std::string>{"ONLY=given"};
  cases[5].options.env = EnvironmentWith("HOME", "/set/here");
  for (auto& c : cases) {
    auto child = SpawnChild(c.options);
    ASSERT_TRUE(child) << c.name << ": " << child.error().text;
    EXPECT_EQ(child->StdinFd(), -1) << c.name << ": no pipe was asked for";
    // Drained before Wait: a child that fills the pipe blocks until someone reads, and waiting
    // first could then hang.
    EXPECT_EQ(ReadAll(child->TakeStdout()), c.wantOut) << c.name;
    const auto ended = child->Wait();
    ASSERT_TRUE(ended) << c.name << ": " << ended.error().text;
    EXPECT_EQ(ended->code, 0) << c.name;
  }
}

TEST(SpawnChild, ExitStatusSignalAndStartFailure) {
  struct Case {
    std::string script;
    std::optional<int> code;
    std::optional<int> signal;
  } cases[] = {
      {"exit 3", 3, std::nullopt},
      {"kill -TERM $$", std::nullopt, SIGTERM},
  };
  for (const auto& c : cases) {
    auto child = SpawnChild(Shell(c.script));
    ASSERT_TRUE(child) << child.error().text;
    const auto ended = child->Wait();
    ASSERT_TRUE(ended) << ended.error().text;
    // Exactly one of code and signal is set: "exit 3" gives code 3 and no signal, while the shell
    // killing itself gives SIGTERM and no code.
    EXPECT_EQ(ended->code, c.code) << c.script;
    EXPECT_EQ(ended->signal, c.signal) << c.script;
  }

  // A program that cannot be started: the system's text alone, for the
  // caller to say what it was starting.
  SpawnOptions missing;
  missing.argv = {"/nonexistent/program"};
  missing.out = kPipe;
  auto child = SpawnChild(missing);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().text, "No such file or directory");
}

TEST(SpawnChild, SignalsThroughThePidfdAndAnEndedChildIsNoError) {
  SpawnOptions options;
  options.argv = {"/bin/sleep", "30"};
  auto child = SpawnChild(options);
  ASSERT_TRUE(child) << child.error().text;
  // The child sleeps for 30 seconds, so this wait must run out. The 5000 ms below is a limit, not
  // a delay, and ends as soon as the kill takes effect.
  EXPECT_FALSE(child->WaitForExit(std::chrono::milliseconds(100)));
  ASSERT_TRUE(child->Signal(SIGKILL));
  EXPECT_TRUE(child->WaitForExit(std::chrono::milliseconds(5000)));
  const auto ended = child->Wait();
  ASSERT_TRUE(ended) << ended.error().text;
  EXPECT_EQ(ended->signal, SIGKILL);
  EXPECT_TRUE(child->Signal(SIGKILL)) << "the child has ended and been reaped";
}

}  // namespace
}  // namespace veltra::platform
