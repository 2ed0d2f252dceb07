#include "desktop/src/framework/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/tests/test_support.h"

namespace veltra::framework {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = ChildEvent::Kind;

Command Shell(std::string script) { return {"/bin/sh", {"-c", std::move(script)}}; }

// Every event until the queue ends, as "out:line", "err:line", "end:code/signal".
std::vector<std::string> Drain(ChildEvents& events) {
  std::vector<std::string> seen;
  while (auto e = events.Next()) {
    switch (e->kind) {
      case Kind::Stdout: seen.push_back("out:" + e->text); break;
      case Kind::Stderr: seen.push_back("err:" + e->text); break;
      case Kind::Error: seen.push_back("error:" + e->text); break;
      case Kind::Terminated:
        seen.push_back("end:" + (e->code ? std::to_string(*e->code) : "-") + "/" +
                       (e->signal ? std::to_string(*e->signal) : "-"));
        break;
    }
  }
  return seen;
}

TEST(ChildProcessTest, DeliversLinesAndTheEndOfTheProcess) {
  struct Case {
    std::string script;
    std::vector<std::string> want;
  } cases[] = {
      // The last line needs no line break; a carriage return stays for the reader to trim.
      {"printf 'one\\ntwo\\r\\n\\nlast'", {"out:one", "out:two\r", "out:", "out:last", "end:0/-"}},
      {"echo oops >&2; exit 3", {"err:oops", "end:3/-"}},
      {"kill -TERM $$", {"end:-/15"}},
      // Output written just before the end is not lost.
      {"i=0; while [ $i -lt 500 ]; do echo line$i; i=$((i+1)); done; exit 1", {}},
  };
  for (const auto& c : cases) {
    auto spawned = Spawn(Shell(c.script));
    ASSERT_TRUE(spawned) << spawned.error().text;
    const auto seen = Drain(spawned->events);
    if (!c.want.empty()) {
      EXPECT_EQ(seen, c.want) << c.script;
    } else {
      ASSERT_EQ(seen.size(), 501u) << c.script;
      EXPECT_EQ(seen[499], "out:line499");
      EXPECT_EQ(seen[500], "end:1/-");
    }
    EXPECT_FALSE(spawned->events.Next()) << "the queue ends after the termination event";
  }
}

TEST(ChildProcessTest, StdinStaysOpenWhileTheHandleLives) {
  // cat ends only when its input closes, i.e. when the handle is released.
  auto spawned = Spawn({"/bin/cat", {}});
  ASSERT_TRUE(spawned) << spawned.error().text;
  EXPECT_FALSE(spawned->process.WaitForExit(200ms));
  { ChildProcess released = std::move(spawned->process); }
  EXPECT_EQ(Drain(spawned->events), std::vector<std::string>{"end:0/-"});
}

TEST(ChildProcessTest, KillAndStopThroughThePidfd) {
  struct Case {
    std::string script;
    bool useStop;
    bool endsInGrace;
    std::string wantEnd;
  } cases[] = {
      {"echo ready; exec sleep 30", false, false, "end:-/9"},
      // A program that ends on the terminate signal ends within the grace time.
      {"trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done", true, true, "end:7/-"},
      // One that ignores it is killed once the grace time is over.
      {"trap '' TERM; echo ready; while :; do sleep 0.05; done", true, false, "end:-/9"},
  };
  for (const auto& c : cases) {
    auto spawned = Spawn(Shell(c.script));
    ASSERT_TRUE(spawned) << spawned.error().text;
    ASSERT_EQ(spawned->events.Next()->text, "ready");  // its signal handling is in place
    if (c.useStop) {
      EXPECT_EQ(spawned->process.Stop(500ms), c.endsInGrace) << c.script;
    } else {
      EXPECT_TRUE(spawned->process.Kill());
    }
    EXPECT_EQ(Drain(spawned->events).back(), c.wantEnd) << c.script;
    // Signalling a process that has ended and been reaped is no error.
    EXPECT_TRUE(spawned->process.Kill());
    EXPECT_TRUE(spawned->process.WaitForExit(0ms));
  }
}

TEST(ChildProcessTest, SpawnFailuresAreErrors) {
  testing::TempHome home;
  const auto notExecutable = home.Root() / "plain";
  testing::WriteFile(notExecutable, "#!/bin/sh\n");
  struct Case {
    fs::path program;
    std::string wantEnd;
  } cases[] = {
      {home.Root() / "missing", "No such file or directory"},
      {notExecutable, "Permission denied"},
  };
  for (const auto& c : cases) {
    auto spawned = Spawn({c.program, {}});
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error().text, "spawn " + c.program.string() + ": " + c.wantEnd);
    auto detached = SpawnDetached({c.program, {}});
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error().text, c.wantEnd);
  }
}

TEST(ChildProcessTest, ChildStartsWithDefaultSignalHandling) {
  // This process ignores SIGPIPE (as the shell does); the child must not.
  auto old = ::signal(SIGPIPE, SIG_IGN);
  auto spawned = Spawn({"/bin/grep", {"SigIgn", "/proc/self/status"}});
  ::signal(SIGPIPE, old);
  ASSERT_TRUE(spawned) << spawned.error().text;
  const auto seen = Drain(spawned->events);
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_TRUE(seen[0].starts_with("out:SigIgn:\t")) << seen[0];
  const auto ignored = std::stoull(seen[0].substr(12), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << seen[0];
}

TEST(ChildProcessTest, SidecarCommandIsBesideTheExecutable) {
  auto command = SidecarCommand("veltra-client");
  ASSERT_TRUE(command) << command.error().text;
  EXPECT_EQ(command->program.filename(), "veltra-client");
  EXPECT_EQ(command->program.parent_path(), fs::canonical("/proc/self/exe").parent_path());
  EXPECT_TRUE(command->args.empty());
}

}  // namespace
}  // namespace veltra::framework
