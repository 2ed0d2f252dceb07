#include "internal/savegame/autosave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/savegame/manager.h"
#include "internal/savegame/savegame_data.h"
#include "pkg/logger/logger.h"
#include "tests/support/savegame/saves_folder.h"

namespace veltra::savegame {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Collects the plain log's messages without their date and time.
class PlainLog {
 public:
  PlainLog() {
    logger::SetPlainSink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      std::string text(line.substr(std::min<std::size_t>(20, line.size())));
      if (!text.empty() && text.back() == '\n') text.pop_back();
      lines_.push_back(std::move(text));
    });
  }
  ~PlainLog() { logger::SetPlainSink(nullptr); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// What the game gives one save: a record and the play time.
struct Snapshot {
  SavegameData Data;
  std::int64_t PlayTime = 0;
};
using SnapshotFunc = std::function<Result<Snapshot>()>;

// The task's save: the snapshot, then its write through the manager.
SaveFunc SaveThrough(std::shared_ptr<Manager> mgr, SnapshotFunc snapshot) {
  return [mgr = std::move(mgr), snapshot = std::move(snapshot)](std::string_view slot,
                                                                std::string_view name) -> SaveResult {
    auto snap = snapshot();
    if (!snap) return std::unexpected(SaveFailure{SaveStep::Snapshot, snap.error()});
    if (auto w = mgr->WriteSave(slot, name, snap->Data, snap->PlayTime); !w) {
      return std::unexpected(SaveFailure{SaveStep::Write, w.error()});
    }
    return snap->PlayTime;
  };
}

class AutosaveTest : public testing::SavesFolder {
 protected:
  void SetUp() override {
    SavesFolder::SetUp();
    mgr_ = NewManager(saves_).value();
  }
  std::shared_ptr<Manager> mgr_;
};

TEST_F(AutosaveTest, SavesEachPeriodAndOnceMoreOnCancel) {
  PlainLog log;
  std::mutex mu;
  std::vector<Clock::duration> calls;
  std::atomic<std::int64_t> play{0};
  const auto start = Clock::now();
  SnapshotFunc snapshot = [&]() -> Result<Snapshot> {
    std::lock_guard lock(mu);
    calls.push_back(Clock::now() - start);
    Snapshot s;
    s.Data.Version = SaveVersion;
    s.Data.Player.ID = "p1";
    s.PlayTime = ++play;
    return s;
  };
  {
    std::jthread task(RunAutosave, AutosaveConfig{100ms, "autosave", "自动存档"}, SaveThrough(mgr_, snapshot));
    const auto give_up = Clock::now() + 10s;
    while (play < 3 && Clock::now() < give_up) std::this_thread::sleep_for(5ms);
  }  // stop requested, then joined: the final save is done here

  ASSERT_GE(calls.size(), 4u);  // three periodic saves and the final one
  // Never faster than the period: the first waits one whole period, the
  // third cannot come before the third period has passed.
  EXPECT_GE(calls[0], 100ms);
  EXPECT_GE(calls[2], 300ms);
  const std::int64_t saves = static_cast<std::int64_t>(calls.size());

  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), calls.size() + 3);
  EXPECT_EQ(lines.front(), "[AUTOSAVE] Started, interval: 100ms, slot: autosave");
  EXPECT_EQ(lines[1], "[AUTOSAVE] Saved to slot autosave (playtime: 1s)");
  EXPECT_EQ(lines[lines.size() - 3], "[AUTOSAVE] Shutting down, performing final save...");
  EXPECT_EQ(lines[lines.size() - 2], "[AUTOSAVE] Saved to slot autosave (playtime: " + std::to_string(saves) + "s)");
  EXPECT_EQ(lines.back(), "[AUTOSAVE] Stopped");

  auto list = mgr_->ListSaves();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Name, "自动存档");
  EXPECT_EQ((*list)[0].PlayTime, saves);
}

TEST_F(AutosaveTest, CancelBeforeAnyPlayerLogsTheSnapshotFailureAndReturnsAtOnce) {
  PlainLog log;
  const SnapshotFunc snapshot = []() -> Result<Snapshot> { return Fail("no player loaded"); };
  const auto start = Clock::now();
  {
    std::jthread task(RunAutosave, AutosaveConfig{60s, "autosave", "自动存档"}, SaveThrough(mgr_, snapshot));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "[AUTOSAVE] Started, interval: 1m0s, slot: autosave",
                             "[AUTOSAVE] Shutting down, performing final save...",
                             "[AUTOSAVE] Failed to snapshot: no player loaded",
                             "[AUTOSAVE] Stopped",
                         }));
  EXPECT_FALSE(std::filesystem::exists(mgr_->metadataPath()));
}

TEST_F(AutosaveTest, WriteFailuresAreLoggedAndTheTaskGoesOn) {
  PlainLog log;
  Put(mgr_->metadataPath(), "not json");
  std::atomic<int> calls{0};
  const SnapshotFunc snapshot = [&]() -> Result<Snapshot> {
    ++calls;
    return Snapshot{};
  };
  {
    std::jthread task(RunAutosave, AutosaveConfig{30ms, "autosave", "x"}, SaveThrough(mgr_, snapshot));
    const auto give_up = Clock::now() + 10s;
    while (calls < 3 && Clock::now() < give_up) std::this_thread::sleep_for(5ms);
  }
  int failures = 0;
  for (const std::string& line : log.Lines()) {
    if (line.starts_with("[AUTOSAVE] Failed to write: parse metadata: ")) ++failures;
  }
  EXPECT_GE(failures, 3);
  EXPECT_EQ(log.Lines().back(), "[AUTOSAVE] Stopped");
  EXPECT_EQ(Slurp(mgr_->metadataPath()), "not json");
}

// A save asked for between the periods comes at once, from the task's own
// thread; asks that pile up while it is pending make one save, and none
// comes after the final one.
TEST_F(AutosaveTest, SignalAsksForASaveBetweenThePeriods) {
  PlainLog log;
  std::atomic<std::int64_t> play{0};
  const SnapshotFunc snapshot = [&]() -> Result<Snapshot> {
    Snapshot s;
    s.Data.Version = SaveVersion;
    s.PlayTime = ++play;
    return s;
  };
  auto signal = std::make_shared<AutosaveSignal>();
  {
    std::jthread task(RunAutosave, AutosaveConfig{60s, "autosave", "自动存档", signal}, SaveThrough(mgr_, snapshot));
    auto await = [&](std::int64_t n) {
      const auto give_up = Clock::now() + 10s;
      while (play < n && Clock::now() < give_up) std::this_thread::sleep_for(1ms);
      return play.load();
    };
    signal->Request();
    EXPECT_EQ(await(1), 1);
    // From other threads at once, as the hub loop and a test might.
    std::vector<std::jthread> askers;
    for (int i = 0; i < 4; ++i) askers.emplace_back([&] { signal->Request(); });
    askers.clear();
    EXPECT_GE(await(2), 2);
  }
  signal->Request();  // after the task ended: nothing more happens
  const std::int64_t saves = play.load();
  EXPECT_LE(saves, 1 + 4 + 1);
  const auto lines = log.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "[AUTOSAVE] Saved to slot autosave (playtime: " + std::to_string(saves) + "s)");
  EXPECT_EQ(lines.back(), "[AUTOSAVE] Stopped");
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(play.load(), saves);
}

}  // namespace
}  // namespace veltra::savegame
