/*
 * Checks the logger from the form of a single line up to files written by several threads. Targets
 * are folders in a temporary home, set through Configure, and results are read back from disk
 * right after Log returns, so a record has to reach the file within the call. LogRecords yields
 * the lines without their date and time, which lets them be compared exactly.
 */
#include "desktop/src/framework/logger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "desktop/tests/test_support.h"

namespace veltra::framework {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempHome;
using testing::WriteFile;

// The fraction is cut, not rounded: 9.75 seconds is written as 09. An empty message still leaves
// the blank after the level.
TEST(LoggerTest, LineFormIsUtcWithTargetAndLevel) {
  using namespace std::chrono;
  // 2024-03-05 07:08:09 UTC, with a fraction that is not written.
  const auto when = sys_days{year{2024} / 3 / 5} + hours{7} + minutes{8} + seconds{9} + milliseconds{750};
  EXPECT_EQ(FormatLogLine(when, LogLevel::Info, "app_lib", "hello"), "[2024-03-05][07:08:09][app_lib][INFO] hello");
  EXPECT_EQ(FormatLogLine(when, LogLevel::Warn, "framework::window", "x"),
            "[2024-03-05][07:08:09][framework::window][WARN] x");
  EXPECT_EQ(FormatLogLine(when, LogLevel::Error, "t", ""), "[2024-03-05][07:08:09][t][ERROR] ");
}

// An existing extension is replaced rather than added to, so "notes.txt" becomes "notes.log", and
// "veltra.log" does not get a second ending.
TEST(LoggerTest, FileNameGetsTheLogExtension) {
  const struct {
    std::string name, want;
  } cases[] = {{"veltra.log", "/d/veltra.log"}, {"Veltrafab", "/d/Veltrafab.log"}, {"notes.txt", "/d/notes.log"}};
  for (const auto& c : cases) EXPECT_EQ(LogFilePath("/d", c.name).string(), c.want) << c.name;
}

TEST(LoggerTest, LevelFilterAndTargets) {
  TempHome home;
  Logger logger;
  LogConfig config;
  // The first folder does not exist and is three levels deep, so Configure has to create the
  // parents. Both targets receive the same records.
  config.targets = {LogTarget::Folder(home.Root() / "a" / "new" / "folder", "one"),
                    LogTarget::Folder(home.Root(), "two.log")};
  ASSERT_TRUE(logger.Configure(config));
  // The level is left at its default, which lets Info and the two more severe levels through. Each
  // message is the name of its level, so a dropped record is easy to spot.
  for (auto level : {LogLevel::Error, LogLevel::Warn, LogLevel::Info, LogLevel::Debug, LogLevel::Trace})
    logger.Log(level, "t", std::string(LevelName(level)));
  EXPECT_FALSE(logger.Enabled(LogLevel::Debug));
  for (const auto& file : {home.Root() / "a" / "new" / "folder" / "one.log", home.Root() / "two.log"})
    EXPECT_EQ(testing::LogRecords(file),
              (std::vector<std::string>{"[t][ERROR] ERROR", "[t][WARN] WARN", "[t][INFO] INFO"}));

  // A log folder that cannot be made is an error and leaves the old targets.
  WriteFile(home.Root() / "blocker", "");
  LogConfig bad;
  // The parent of this folder is a regular file, so the folder cannot be created.
  bad.targets = {LogTarget::Folder(home.Root() / "blocker" / "logs", "x")};
  auto failed = logger.Configure(bad);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text.starts_with("open log file " + (home.Root() / "blocker" / "logs" / "x.log").string() + ": "))
      << failed.error().text;
  // The failed Configure must not have closed or replaced the working targets.
  logger.Log(LogLevel::Info, "t", "still here");
  EXPECT_EQ(testing::LogRecords(home.Root() / "two.log").back(), "[t][INFO] still here");
}

// Each record below is 22 + 3 + 6 + 1 + message + 1 bytes: "[date][time][t][INFO] m\n".
std::string Message(std::size_t lineBytes) { return std::string(lineBytes - 33, 'm'); }

// The limit is tested against the size after the write: limit - 100 plus 100 bytes just fits,
// while 101 would pass it by one, so the file is emptied first and then holds 101 bytes. A record
// that is longer than the limit on its own is still written whole rather than cut or dropped.
TEST(LoggerTest, FileIsBegunAnewAtTheSizeLimit) {
  const std::uintmax_t kLimit = kMaxLogFileSize;
  struct Case {
    std::string name;
    std::uintmax_t existing;    // bytes in the file before the run
    std::size_t record;         // bytes of the one record written
    std::uintmax_t wantSize;    // file size afterwards
  } cases[] = {
      {"opened just below the limit, record fits exactly", kLimit - 100, 100, kLimit},
      {"opened just below the limit, record one byte too long", kLimit - 100, 101, 101},
      {"opened at the limit", kLimit, 50, 50},
      {"opened above the limit", kLimit + 7, 50, 50},
      {"empty file, record longer than the limit", 0, kLimit + 10, kLimit + 10},
  };
  for (const auto& c : cases) {
    TempHome home;
    const auto file = home.Root() / "veltra.log";
    WriteFile(file, std::string(c.existing, 'x'));
    Logger logger;
    ASSERT_TRUE(logger.Configure({LogLevel::Info, {LogTarget::Folder(home.Root(), "veltra.log")}}));
    // A file already at the limit is emptied by Configure, before any record arrives; smaller
    // files are kept and appended to.
    if (c.existing >= kLimit) {
      EXPECT_EQ(fs::file_size(file), 0u) << c.name << ": begun anew when opened";
    }
    logger.Log(LogLevel::Info, "t", Message(c.record));
    EXPECT_EQ(fs::file_size(file), c.wantSize) << c.name;
    EXPECT_FALSE(fs::exists(home.Root() / "veltra.log.1")) << "no older copy is kept";
  }
}

TEST(LoggerTest, RecordsFromManyThreadsStayWhole) {
  TempHome home;
  Logger logger;
  // A record takes 22 + 10 + 100 + 1 = 133 bytes, so all 800 come to 106,400 and stay well below
  // the 1,000,000 given here. Nothing is thrown away that the count would miss.
  ASSERT_TRUE(logger.Configure({LogLevel::Info, {LogTarget::Folder(home.Root(), "t")}, 1'000'000}));
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      // Each writer repeats one letter of its own, so text from two writers in one record can be
      // told apart.
      for (int i = 0; i < 200; ++i) logger.Log(LogLevel::Info, "t", std::string(100, static_cast<char>('a' + w)));
    });
  for (auto& t : writers) t.join();
  const auto records = testing::LogRecords(home.Root() / "t.log");
  ASSERT_EQ(records.size(), 800u);
  for (const auto& r : records) {
    ASSERT_EQ(r.size(), std::string("[t][INFO] ").size() + 100) << r;
    // The search starts at 10, behind "[t][INFO] ", and finds no character that differs from the
    // last one.
    EXPECT_EQ(r.find_first_not_of(r.back(), 10), std::string::npos) << r;
  }
}

}  // namespace
}  // namespace veltra::framework
