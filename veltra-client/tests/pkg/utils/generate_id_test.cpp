/*
 * Checks the ids GenerateID makes: 24 lowercase hex digits, made up of twelve for wall-clock
 * milliseconds, four for a counter and eight random ones. The tests cut these parts out by
 * position, with Hex or substr. The counter belongs to the whole process, so ids made in one test
 * move it on for the next.
 */
#include "pkg/utils/generate_id.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace veltra::utils {
namespace {

bool IsLowerHex(const std::string& s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Reads one slice of an id as a number. It throws when pos lies past the end or the slice has no
// leading hex digit, so FormAndTimePrefix asserts the length first.
std::uint64_t Hex(const std::string& id, std::size_t pos, std::size_t len) {
  return std::stoull(id.substr(pos, len), nullptr, 16);
}

// Must stay the first test of this file: it needs the process's first id.
TEST(GenerateIDTest, FirstIdOfProcessHasCounterOne) {
  const std::string id = GenerateID();
  EXPECT_EQ(id.substr(12, 4), "0001");
}

TEST(GenerateIDTest, FormAndTimePrefix) {
  const std::int64_t before = NowMillis();
  const std::string id = GenerateID();
  const std::int64_t after = NowMillis();
  ASSERT_EQ(id.size(), 24u);
  EXPECT_TRUE(IsLowerHex(id)) << id;
  const auto ms = static_cast<std::int64_t>(Hex(id, 0, 12));
  // Twelve hex digits hold 48 bits, so the clock readings are cut to their low 48 bits before
  // comparing.
  EXPECT_GE(ms, before & 0xffff'ffff'ffffLL);
  EXPECT_LE(ms, after & 0xffff'ffff'ffffLL);
}

TEST(GenerateIDTest, ConsecutiveIdsStepTheCounter) {
  const std::string a = GenerateID();
  const std::string b = GenerateID();
  EXPECT_NE(a, b);
  // The mask allows for the wrap: ffff plus 1 gives 10000, which masks to 0000. This holds only
  // while no other thread makes ids between the two calls.
  EXPECT_EQ((Hex(a, 12, 4) + 1) & 0xffff, Hex(b, 12, 4));
}

TEST(GenerateIDTest, UniqueAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kEach = 4000;
  // Sized up front so that each thread fills just its own element and needs no lock.
  std::vector<std::vector<std::string>> made(kThreads);
  {
    // Leaving this scope joins the threads, so the vectors are complete before they are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&made, t] {
        made[t].reserve(kEach);
        for (int i = 0; i < kEach; ++i) made[t].push_back(GenerateID());
      });
    }
  }
  std::unordered_set<std::string> seen;
  std::unordered_set<std::string> counters;
  for (const auto& ids : made) {
    for (const auto& id : ids) {
      ASSERT_EQ(id.size(), 24u);
      ASSERT_TRUE(IsLowerHex(id)) << id;
      EXPECT_TRUE(seen.insert(id).second) << "duplicate " << id;
      // Fewer ids than the counter's range: no two share a counter value.
      EXPECT_TRUE(counters.insert(id.substr(12, 4)).second) << id;
    }
  }
  EXPECT_EQ(seen.size(), std::size_t{kThreads} * kEach);
}

TEST(GenerateIDTest, RandomPartVaries) {
  std::unordered_set<std::string> tails;
  for (int i = 0; i < 64; ++i) tails.insert(GenerateID().substr(16));
  // 64 draws of 32 bits colliding down to a handful would mean no randomness.
  EXPECT_GT(tails.size(), 60u);
}

}  // namespace
}  // namespace veltra::utils
