#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

#include "internal/savegame/manager.h"
#include "tests/support/savegame/saves_folder.h"

namespace veltra::savegame {
namespace {

constexpr int kSlots = 4;

std::string SlotID(int i) { return "slot_" + std::to_string(i % kSlots); }

// Big enough that one write takes a while, so kills land at many points.
SavegameData Record(int generation) {
  SavegameData d;
  d.Version = SaveVersion;
  d.Player.ID = "p1";
  d.Player.Username = "gen" + std::to_string(generation);
  WorldData& w = d.Player.Worlds["p1_root"];
  for (int b = 0; b < 50; ++b) {
    BuildingData& bd = w.Workflow.Buildings["b" + std::to_string(b)];
    bd.ID = "b" + std::to_string(b);
    bd.X = generation * 0.37 + b;
    bd.InputBuffer["r" + std::to_string(generation % 17)] = generation;
  }
  return d;
}

[[noreturn]] void WriteForever(const std::filesystem::path& dir, int first) {
  Manager mgr(dir);
  for (int i = first;; ++i) (void)mgr.WriteSave(SlotID(i), "name", Record(i), i);
}

bool Present(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

class ManagerCrash : public testing::SavesFolder {};

TEST_F(ManagerCrash, KilledWritersNeverLoseASlotOrTheIndex) {
  auto mgr = NewManager(saves_).value();
  for (int i = 0; i < kSlots; ++i) ASSERT_TRUE(mgr->WriteSave(SlotID(i), "name", Record(i), i));

  std::vector<std::filesystem::path> watched{mgr->metadataPath()};
  for (int i = 0; i < kSlots; ++i) watched.push_back(mgr->savePath(SlotID(i)));

  std::mt19937 rng(20261216);
  // A forked child needs some milliseconds before its first write lands.
  std::uniform_int_distribution<int> run_us(20000, 120000);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) WriteForever(saves_, (round + 1) * 1000);

    // While the child writes, every file must exist at every instant.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(run_us(rng));
    int missing = 0;
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& p : watched) missing += Present(p) ? 0 : 1;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(missing, 0);

    for (int i = 0; i < kSlots; ++i) {
      auto back = mgr->ReadSave(SlotID(i));
      ASSERT_TRUE(back) << SlotID(i) << ": " << back.error().text;
    }
    auto list = mgr->ListSaves();
    ASSERT_TRUE(list) << list.error().text;
    ASSERT_EQ(list->size(), static_cast<std::size_t>(kSlots));
  }
}

}  // namespace
}  // namespace veltra::savegame
