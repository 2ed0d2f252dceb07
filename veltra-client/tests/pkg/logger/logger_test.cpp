/*
 * Pins the text that the logger writes, from level prefix to closing newline. Lines are caught by
 * sinks handed to the logger, and a regular expression splits them into parts; the time is checked
 * only for its shape. Other tests cover how values become text, how the fatal join differs from
 * the spaced one, the short duration form and the plain log.
 */
#include "pkg/logger/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace veltra::logger {
namespace {

using namespace std::chrono_literals;

// The sinks hold this object's address, so a copy's logger would still write into the original's
// vectors.
struct Captured {
  std::vector<std::string> out;
  std::vector<std::string> err;
  // Info, Warn and Debug lines go to the first sink, Error lines to the second.
  Logger logger{[this](std::string_view l) { out.emplace_back(l); },
                [this](std::string_view l) { err.emplace_back(l); }};
};

// Prefix, local date and time, the logger's own source position, message.
const std::regex kLine(R"(^(\[[A-Z]+\] +)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ([a-z_]+\.h:\d+): (.*)\n$)");

struct Parts {
  std::string prefix, position, message;
};

// A line that does not match is recorded as a failure and gives three empty parts, so the caller's
// comparisons can still run.
Parts Split(const std::string& line) {
  std::smatch m;
  EXPECT_TRUE(std::regex_match(line, m, kLine)) << line;
  if (m.empty()) return {};
  return {m[1], m[2], m[3]};
}

TEST(LoggerTest, EachLevelWritesOneWholeLineToItsStream) {
  Captured c;
  c.logger.Info("Player connected:", std::string("p1"));
  c.logger.Warn("No handler for msgId:", 1003u);
  c.logger.Debug("tick", 200ms);
  c.logger.Error("WebSocket accept error:", Error{"bad origin"});
  ASSERT_EQ(c.out.size(), 3u);
  ASSERT_EQ(c.err.size(), 1u);

  const Parts info = Split(c.out[0]);
  const Parts warn = Split(c.out[1]);
  const Parts debug = Split(c.out[2]);
  const Parts error = Split(c.err[0]);
  // Prefixes are padded to eight characters, so what follows lines up across levels.
  EXPECT_EQ(info.prefix, "[INFO]  ");
  EXPECT_EQ(warn.prefix, "[WARN]  ");
  EXPECT_EQ(debug.prefix, "[DEBUG] ");
  EXPECT_EQ(error.prefix, "[ERROR] ");
  EXPECT_EQ(info.message, "Player connected: p1");
  EXPECT_EQ(warn.message, "No handler for msgId: 1003");
  EXPECT_EQ(debug.message, "tick 200ms");
  EXPECT_EQ(error.message, "WebSocket accept error: bad origin");
}

TEST(LoggerTest, SourcePositionIsTheLoggersOwnAndFixedPerLevel) {
  Captured c;
  c.logger.Info("a");
  // Other operands than the call before, yet the position must stay the same.
  c.logger.Info("b", 1, true);
  c.logger.Warn("c");
  const Parts first = Split(c.out[0]);
  EXPECT_THAT(first.position, ::testing::StartsWith("logger.h:"));
  EXPECT_EQ(first.position, Split(c.out[1]).position);
  EXPECT_NE(first.position, Split(c.out[2]).position);
}

TEST(LoggerTest, OperandsInTheirDefaultTextForm) {
  Captured c;
  std::optional<Error> none;
  std::optional<Error> some = Error{"stat x: no such file"};
  // An empty optional prints as <nil>, and the largest 64-bit unsigned value must not turn
  // negative.
  c.logger.Info("err:", none, some, -7, std::uint64_t{18446744073709551615u}, false, 60s);
  EXPECT_EQ(Split(c.out[0]).message, "err: <nil> stat x: no such file -7 18446744073709551615 false 1m0s");
}

TEST(LoggerTest, FatalWritesOnTheErrorStreamAndExitsWithOne) {
  // Fatal ends the process, so it runs in a child process. The sink writes to descriptor 2 because
  // the pattern is matched against the child's standard error.
  EXPECT_EXIT(
      {
        Logger l([](std::string_view) {}, [](std::string_view line) { ::write(2, line.data(), line.size()); });
        l.Fatal("Failed to listen:", Error{"address in use"});
      },
      ::testing::ExitedWithCode(1), R"(\[ERROR\] .* Failed to listen:address in use)");
}

struct JoinCase {
  std::string want;
  std::string got;
};

// An Error does not count as text: two of them are spaced, but one after a string is not. The last
// two rows show JoinSpaced, which puts a space between strings as well.
TEST(LoggerTest, FatalPutsSpacesOnlyBetweenTwoNonTexts) {
  const std::vector<JoinCase> cases = {
      {"Failed to listen:address in use", JoinFatal("Failed to listen:", Error{"address in use"})},
      {"Server error:x", JoinFatal("Server error:", Error{"x"})},
      {"a1", JoinFatal("a", 1)},
      {"1a", JoinFatal(1, "a")},
      {"1 2", JoinFatal(1, 2)},
      {"e1 e2", JoinFatal(Error{"e1"}, Error{"e2"})},
      {"true 5ms", JoinFatal(true, 5ms)},
      {"ab", JoinFatal("a", std::string("b"))},
      {"a b", JoinSpaced("a", std::string("b"))},
      {"1 2 c", JoinSpaced(1, 2, "c")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Below one second a single unit is used, with a fraction if needed. From one minute up the
// smaller units stay even at zero, so 1h gives "1h0m0s". The minimum is included because its
// negation does not fit in 64 bits.
TEST(FormatDurationTest, ShortFormWithUnitLetters) {
  const std::vector<std::pair<std::chrono::nanoseconds, std::string>> cases = {
      {0ns, "0s"},        {999ns, "999ns"},   {1us, "1µs"},
      {1500ns, "1.5µs"},  {200ms, "200ms"},   {1500us, "1.5ms"},
      {1s, "1s"},         {1500ms, "1.5s"},   {2s + 1ns, "2.000000001s"},
      {60s, "1m0s"},      {90min, "1h30m0s"}, {1h, "1h0m0s"},
      {-200ms, "-200ms"}, {-90s, "-1m30s"},   {std::chrono::nanoseconds::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& [d, want] : cases) EXPECT_EQ(FormatDuration(d), want) << d.count();
}

TEST(PlainLogTest, DateTimeThenMessage) {
  std::vector<std::string> lines;
  SetPlainSink([&](std::string_view l) { lines.emplace_back(l); });
  Plain("[CONFIG] loaded");
  // The sink refers to the local vector, so it is taken out before that vector goes away.
  SetPlainSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[CONFIG\] loaded\n$)")))
      << lines[0];
}

}  // namespace
}  // namespace veltra::logger
