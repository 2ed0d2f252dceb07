/*
 * Checks the reading of the parent's process id from the environment and the watch on a process,
 * using this test program and its real parent as the two processes.
 */
#include "common/platform/parent_watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace veltra::platform {
namespace {

using namespace std::chrono_literals;

TEST(ParentPidFromEnvironment, ReadsAProcessIdOrSaysWhatItHolds) {
  // The number must fill the whole text and be above 1: "42x" leaves a rest, " 42" fails because
  // leading spaces are not skipped, and "-7" and "1" parse but are too small.
  struct Case {
    const char* value;  // null: the variable is not set
    std::optional<pid_t> want;
    bool error;
  } cases[] = {
      {nullptr, std::nullopt, false}, {"4242", 4242, false}, {"", std::nullopt, true},    {"42x", std::nullopt, true},
      {"-7", std::nullopt, true},     {"1", std::nullopt, true}, {" 42", std::nullopt, true},
  };
  for (const auto& c : cases) {
    if (c.value) ::setenv(kParentPidVariable, c.value, 1);
    else ::unsetenv(kParentPidVariable);
    const auto got = ParentPidFromEnvironment();
    const std::string name = c.value ? std::string("\"") + c.value + "\"" : "unset";
    ASSERT_EQ(!got, c.error) << name;
    if (got) EXPECT_EQ(*got, c.want) << name;
    else EXPECT_NE(got.error().text.find(kParentPidVariable), std::string::npos) << got.error().text;
  }
  ::unsetenv(kParentPidVariable);
}

// The call of `ended`, once it came.
std::shared_ptr<std::promise<void>> Watch(pid_t parent) {
  // Shared with the callback, because the watch runs on a detached thread that may outlive the
  // test.
  auto called = std::make_shared<std::promise<void>>();
  const auto watched = WhenParentEnds(parent, [called] { called->set_value(); });
  EXPECT_TRUE(watched) << watched.error().text;
  return called;
}

TEST(WhenParentEnds, ANonParentEndedAlreadyAndTheLiveParentNotYet) {
  // This process itself is alive but not its own parent: taken as a parent that ended.
  EXPECT_EQ(Watch(::getpid())->get_future().wait_for(5s), std::future_status::ready);
  // A timeout is the success here: the parent is alive, so the callback must not have come.
  EXPECT_EQ(Watch(::getppid())->get_future().wait_for(100ms), std::future_status::timeout);
}

}  // namespace
}  // namespace veltra::platform
