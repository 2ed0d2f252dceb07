// A delete whose index write fails must leave the slot as it was: listed
// and loadable, never listed without its file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "internal/savegame/manager.h"
#include "tests/support/savegame/saves_folder.h"

namespace veltra::savegame {
namespace {

namespace fs = std::filesystem;

SavegameData Record(const std::string& username) {
  SavegameData d;
  d.Version = SaveVersion;
  d.Player.ID = "p1";
  d.Player.Username = username;
  return d;
}

class ManagerDeleteTest : public testing::SavesFolder {};

TEST_F(ManagerDeleteTest, AFailedIndexWriteKeepsTheSlotListedAndLoadable) {
  auto mgr = NewManager(saves_).value();
  ASSERT_TRUE(mgr->WriteSave("keep", "keep", Record("first"), 1));
  ASSERT_TRUE(mgr->WriteSave("keep", "keep", Record("second"), 2));  // gives it a .bak
  const std::string file = Slurp(mgr->savePath("keep"));
  const std::string index = Slurp(mgr->metadataPath());

  // The index's temporary file cannot be created where a folder stands.
  fs::create_directory(saves_ / "metadata.json.tmp");
  auto del = mgr->DeleteSave("keep");
  ASSERT_FALSE(del);
  EXPECT_TRUE(del.error().text.starts_with("write tmp: ")) << del.error().text;

  EXPECT_EQ(Slurp(mgr->metadataPath()), index);
  EXPECT_EQ(Slurp(mgr->savePath("keep")), file);
  EXPECT_TRUE(fs::exists(saves_ / "keep.sav.bak"));
  auto list = mgr->ListSaves();
  ASSERT_TRUE(list) << list.error().text;
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].ID, "keep");
  auto back = mgr->ReadSave("keep");
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->Player.Username, "second");

  // Once the index can be written again the delete goes through.
  fs::remove(saves_ / "metadata.json.tmp");
  ASSERT_TRUE(mgr->DeleteSave("keep"));
  EXPECT_FALSE(fs::exists(mgr->savePath("keep")));
  EXPECT_FALSE(fs::exists(saves_ / "keep.sav.bak"));
  list = mgr->ListSaves();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
}

}  // namespace
}  // namespace veltra::savegame
