#include "internal/saves/save_service.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "internal/config/game_config_manager.h"
#include "internal/config/scenario_scanner.h"
#include "internal/savegame/manager.h"
#include "internal/store/client_store.h"
#include "tests/support/handler/captured_log.h"
#include "tests/support/scratch_dir.h"

namespace veltra::saves {
namespace {

namespace fs = std::filesystem;
using savegame::SaveStep;

constexpr std::string_view kInvalidSlot =
    "invalid slot id: only ASCII letters, digits, underscores and hyphens are allowed";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SaveServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saveMgr = *savegame::NewManager(dir.Path() / "saves");
    clientStore = store::NewClientStore(saveMgr);
    service = NewSaveService(clientStore, saveMgr, [this] { return playTime; });
  }

  std::int64_t Iron() const { return clientStore->GetAllPlayers().front()->GetRootWorld()->GetInventory().at("iron"); }

  test_support::ScratchDir dir;
  std::int64_t playTime = 42;
  std::shared_ptr<savegame::Manager> saveMgr;
  std::shared_ptr<store::ClientStore> clientStore;
  std::shared_ptr<SaveService> service;
};

TEST_F(SaveServiceTest, SaveThenLoadBringsBackTheSavedPlayerAsTheStoredOne) {
  clientStore->CreateNewPlayer("p1", "Ann", {{"iron", 5}});
  auto saved = service->Save("slot", "first");
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, 42);  // the play time written, as the autosave logs it
  auto list = service->ListSaves();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Name, "first");
  EXPECT_EQ((*list)[0].PlayTime, 42);

  clientStore->CreateNewPlayer("p2", "Bob", {});
  auto loaded = service->Load("slot");
  ASSERT_TRUE(loaded) << loaded.error().text;
  ASSERT_TRUE(*loaded);
  EXPECT_EQ((*loaded)->ID, "p1");
  EXPECT_EQ((*loaded)->Username, "Ann");
  EXPECT_EQ(clientStore->GetPlayer("p1"), *loaded);  // the one the caller binds is the stored one
  EXPECT_EQ(clientStore->GetPlayer("p2"), nullptr);
  EXPECT_EQ(Iron(), 5);
}

TEST_F(SaveServiceTest, FailedWriteKeepsThePreviousSlot) {
  clientStore->CreateNewPlayer("p1", "Ann", {{"iron", 5}});
  ASSERT_TRUE(service->Save("slot", "first"));
  const fs::path file = saveMgr->savePath("slot");
  const std::string before = Slurp(file);
  const std::string index = Slurp(saveMgr->metadataPath());

  {
    auto world = clientStore->GetAllPlayers().front()->GetRootWorld();
    auto lock = world->WriteLock();
    world->Inventory["iron"] = 9;
  }
  // The write's temporary file cannot be made where a folder stands.
  fs::create_directory(file.string() + ".tmp");
  playTime = 43;
  auto saved = service->Save("slot", "second");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().Step, SaveStep::Write);
  EXPECT_TRUE(saved.error().Cause.text.starts_with("write save file: ")) << saved.error().Cause.text;
  EXPECT_EQ(Slurp(file), before);
  EXPECT_EQ(Slurp(saveMgr->metadataPath()), index);

  ASSERT_TRUE(service->Load("slot"));
  EXPECT_EQ(Iron(), 5);
}

TEST_F(SaveServiceTest, FailuresNameTheirStepAndChangeNothing) {
  // Without a player there is nothing to copy, and nothing is written.
  auto none = service->Save("slot", "x");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Step, SaveStep::Snapshot);
  EXPECT_EQ(none.error().Cause.text, "no player loaded");
  EXPECT_FALSE(service->HasPlayer());
  EXPECT_TRUE(fs::is_empty(saveMgr->BaseDir()));

  const auto player = clientStore->CreateNewPlayer("p1", "Ann", {});
  EXPECT_TRUE(service->HasPlayer());
  auto unsafe = service->Save("../x", "x");
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().Step, SaveStep::Write);
  EXPECT_EQ(unsafe.error().Cause.text, kInvalidSlot);

  // A record of a format no migration leads from fails inside the read.
  savegame::SavegameData old;
  old.Version = 0;
  old.Player.ID = "p0";
  ASSERT_TRUE(saveMgr->WriteSave("old", "", old, 0));

  const struct {
    const char* slot;
    std::string error;
  } loads[] = {
      {"absent",
       "read save: read save file: open " + saveMgr->savePath("absent").string() + ": No such file or directory"},
      {"../x", "read save: " + std::string(kInvalidSlot)},
      {"old", "migrate save: no migration from version 0"},
  };
  for (const auto& c : loads) {
    SCOPED_TRACE(c.slot);
    auto loaded = service->Load(c.slot);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text, c.error);
    EXPECT_EQ(clientStore->GetPlayer("p1"), player);
  }
}

// A service with the game data of the log-in fixture: its base game has
// "iron", its scenario "frontier" adds "crystal".
class GameDataServiceTest : public SaveServiceTest {
 protected:
  void SetUp() override {
    SaveServiceTest::SetUp();
    const fs::path fixture = fs::path(VELTRA_FIXTURES_DIR) / "auth";
    gameCfgMgr = config::NewGameConfigManager();
    auto scenarios = config::ScanScenarios((fixture / "Data").string(), (fixture / "Mods").string());
    service = NewSaveService(clientStore, saveMgr, [this] { return playTime; },
                             NewGameData(gameCfgMgr, scenarios, (fixture / "Data").string(), log.log));
  }

  bool Crystal() const { return gameCfgMgr->Get() && gameCfgMgr->Get()->FindResource("crystal"); }
  std::string ScenarioOf(std::string_view slot) const { return saveMgr->ReadSave(slot)->ScenarioID; }
  std::int64_t PlayTimeOf(std::string_view slot) {
    const auto slots = service->ListSaves();
    for (const auto& e : *slots) {
      if (e.ID == slot) return e.PlayTime;
    }
    return -1;
  }

  test_support::PlainLog quiet;  // the scan's and the loader's lines
  handler::testing::CapturedLog log;
  std::shared_ptr<config::GameConfigManager> gameCfgMgr;
};

TEST_F(GameDataServiceTest, SavesRecordTheGamesScenarioAndLoadsBringItsGameDataBack) {
  auto ann = service->NewGame("frontier", "Ann", {});
  ASSERT_TRUE(ann) << ann.error().text;
  EXPECT_TRUE(Crystal());
  ASSERT_TRUE(service->Save("frontier_game", "f"));
  EXPECT_EQ(ScenarioOf("frontier_game"), "frontier");

  ASSERT_TRUE(service->NewGame("", "Bob", {}));
  EXPECT_FALSE(Crystal());
  ASSERT_TRUE(service->Save("base_game", "b"));
  EXPECT_EQ(ScenarioOf("base_game"), "");

  const struct {
    const char* slot;
    const char* username;
    bool crystal;
  } loads[] = {{"frontier_game", "Ann", true}, {"base_game", "Bob", false}, {"frontier_game", "Ann", true}};
  for (const auto& c : loads) {
    SCOPED_TRACE(c.slot);
    auto loaded = service->Load(c.slot);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ((*loaded)->Username, c.username);
    EXPECT_EQ(Crystal(), c.crystal);
    // The next save, an autosave as much as any, records the loaded game's scenario.
    ASSERT_TRUE(service->Save("autosave", "auto"));
    EXPECT_EQ(ScenarioOf("autosave"), ScenarioOf(c.slot));
  }

  // A plain log-in of the stored name goes on under the game's own data.
  ASSERT_TRUE(service->NewGame("", "Bob", {}));
  ASSERT_TRUE(service->Load("frontier_game"));
  auto again = service->Continue("Ann", {});
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(again->player->ID, ann->player->ID);
  EXPECT_TRUE(Crystal());
  // Another name starts a new game on the base game.
  auto other = service->Continue("Cid", {});
  ASSERT_TRUE(other);
  EXPECT_NE(other->player->ID, ann->player->ID);
  EXPECT_FALSE(Crystal());
}

// The save names a scenario the game data folder no longer has: the game in
// play, its scenario, the game data in force and the file stay as they were.
TEST_F(GameDataServiceTest, LoadOfAMissingScenarioChangesNothing) {
  savegame::SavegameData gone;
  gone.Version = savegame::SaveVersion;
  gone.ScenarioID = "vanished";
  gone.Player.ID = "p-gone";
  ASSERT_TRUE(saveMgr->WriteSave("gone", "", gone, 7));
  const std::string file = Slurp(saveMgr->savePath("gone"));

  auto ann = service->NewGame("frontier", "Ann", {});
  ASSERT_TRUE(ann);
  const auto config = gameCfgMgr->Get();
  auto loaded = service->Load("gone", ann->player->ID);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text, "scenario not found: vanished");
  EXPECT_EQ(gameCfgMgr->Get(), config);
  EXPECT_EQ(clientStore->GetAllPlayers().front(), ann->player);
  EXPECT_EQ(Slurp(saveMgr->savePath("gone")), file);
  ASSERT_TRUE(service->Save("after", ""));
  EXPECT_EQ(ScenarioOf("after"), "frontier");

  auto unknown = service->NewGame("nowhere", "Bob", {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "scenario not found: nowhere");
  EXPECT_EQ(clientStore->GetAllPlayers().front(), ann->player);
  EXPECT_EQ(gameCfgMgr->Get(), config);
}

TEST_F(GameDataServiceTest, PlayTimeCountsFromTheGamesStartOrItsSlot) {
  playTime = 100;  // the server has run a while before the game starts
  ASSERT_TRUE(service->NewGame("", "Ann", {}));
  playTime = 130;
  EXPECT_EQ(*service->Save("first", ""), 30);

  playTime = 150;
  ASSERT_TRUE(service->NewGame("", "Bob", {}));
  EXPECT_EQ(*service->Save("second", ""), 0);

  playTime = 200;
  ASSERT_TRUE(service->Load("first"));
  playTime = 260;
  EXPECT_EQ(*service->Save("first", ""), 90);
  EXPECT_EQ(PlayTimeOf("first"), 90);
  // A refused load leaves the game's count alone.
  EXPECT_FALSE(service->Load("absent"));
  playTime = 270;
  EXPECT_EQ(*service->Save("first", ""), 100);
}

// An in-game load keeps the asking screen's token, so it can reconnect.
TEST_F(GameDataServiceTest, LoadTakesOverTheTokenOfTheBoundPlayer) {
  auto ann = service->NewGame("", "Ann", {});
  ASSERT_TRUE(ann);
  ASSERT_TRUE(service->Save("ann", ""));
  auto bob = service->NewGame("", "Bob", {});
  ASSERT_TRUE(bob);

  auto loaded = service->Load("ann", bob->player->ID);
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)->ID, ann->player->ID);
  EXPECT_EQ((*loaded)->Token, bob->token);
  EXPECT_NE(bob->token, ann->token);

  // Nobody's token to take: none until a log-in gives one.
  for (const char* boundTo : {"", "someone-else"}) {
    SCOPED_TRACE(boundTo);
    auto again = service->Load("ann", boundTo);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->Token, "");
  }
  auto login = service->LogInOnSave("ann");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->token.size(), 24u);
  EXPECT_EQ(login->player->Token, login->token);
}

}  // namespace
}  // namespace veltra::saves
