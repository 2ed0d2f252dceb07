// Saves beside game changes, as the autosave task, a connection leaving and
// the other connections' requests make them: each save holds one game whole,
// its player with that game's scenario.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/config/game_config_manager.h"
#include "internal/config/scenario_scanner.h"
#include "internal/savegame/manager.h"
#include "internal/saves/save_service.h"
#include "internal/store/client_store.h"
#include "tests/support/handler/captured_log.h"
#include "tests/support/scratch_dir.h"

namespace veltra::saves {
namespace {

namespace fs = std::filesystem;

TEST(SaveServiceConcurrencyTest, SavesBesideNewGamesAndLoadsEachHoldOneWholeGame) {
  test_support::ScratchDir dir;
  test_support::PlainLog quiet;
  handler::testing::CapturedLog log;
  const fs::path fixture = fs::path(VELTRA_FIXTURES_DIR) / "auth";
  auto saveMgr = *savegame::NewManager(dir.Path() / "saves");
  auto clientStore = store::NewClientStore(saveMgr);
  auto gameCfgMgr = config::NewGameConfigManager();
  auto service = NewSaveService(
      clientStore, saveMgr, PlayTimeSinceNow(),
      NewGameData(gameCfgMgr, config::ScanScenarios((fixture / "Data").string(), ""), (fixture / "Data").string(),
                  log.log));
  // The player's name tells which scenario its game runs on.
  ASSERT_TRUE(service->NewGame("frontier", "frontier", {}));
  ASSERT_TRUE(service->Save("frontier_game", ""));
  ASSERT_TRUE(service->NewGame("", "base", {}));

  constexpr int kSaves = 40;
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; !done.load(); ++i) {
      switch (i % 3) {
        case 0: EXPECT_TRUE(service->NewGame("frontier", "frontier", {})); break;
        case 1: EXPECT_TRUE(service->Load("frontier_game")); break;
        default: EXPECT_TRUE(service->NewGame("", "base", {})); break;
      }
    }
  });
  std::vector<std::thread> savers;
  for (const char* prefix : {"auto", "manual"}) {
    savers.emplace_back([&, prefix] {
      for (int i = 0; i < kSaves; ++i) {
        EXPECT_TRUE(service->Save(prefix + std::to_string(i), ""));
        EXPECT_TRUE(service->Save("autosave", ""));
      }
    });
  }
  for (auto& t : savers) t.join();
  done = true;
  changer.join();

  for (const char* prefix : {"auto", "manual"}) {
    for (int i = 0; i < kSaves; ++i) {
      auto record = saveMgr->ReadSave(prefix + std::to_string(i));
      ASSERT_TRUE(record) << record.error().text;
      EXPECT_EQ(record->ScenarioID.empty() ? "base" : record->ScenarioID, record->Player.Username);
    }
  }
}

}  // namespace
}  // namespace veltra::saves
