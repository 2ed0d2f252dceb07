#include "internal/saves/save_service.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "internal/savegame/manager.h"
#include "internal/store/client_store.h"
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

}  // namespace
}  // namespace veltra::saves
