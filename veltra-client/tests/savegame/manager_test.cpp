#include "internal/savegame/manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/json/json.h"
#include "internal/savegame/codec.h"
#include "tests/support/savegame/saves_folder.h"

namespace veltra::savegame {
namespace {

namespace fs = std::filesystem;
using testing::SavesFolder;

SavegameData Record(const std::string& username, std::int64_t version = SaveVersion) {
  SavegameData d;
  d.Version = version;
  d.Player.ID = "p1";
  d.Player.Username = username;
  d.Player.RootWorldID = "p1_root";
  d.Player.Worlds["p1_root"].ID = "p1_root";
  return d;
}

void Tick() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

class ManagerTest : public SavesFolder {
 protected:
  void SetUp() override {
    SavesFolder::SetUp();
    auto m = NewManager(saves_);
    ASSERT_TRUE(m) << m.error().text;
    mgr_ = *m;
  }

  MetadataFile Index() {
    auto meta = json::Decode<MetadataFile>(std::string_view(Slurp(mgr_->metadataPath())));
    EXPECT_TRUE(meta) << meta.error().text;
    return meta.value_or(MetadataFile{});
  }

  std::shared_ptr<Manager> mgr_;
};

TEST_F(ManagerTest, NewManagerCreatesTheFolderOrSaysWhy) {
  EXPECT_TRUE(fs::is_directory(saves_));
  EXPECT_EQ(mgr_->metadataPath(), saves_ / "metadata.json");
  EXPECT_EQ(mgr_->savePath("autosave"), saves_ / "autosave.sav");

  Put(root_ / "blocker", "a file where a folder should be");
  auto bad = NewManager(root_ / "blocker" / "saves");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text.starts_with("create saves directory: ")) << bad.error().text;
}

TEST_F(ManagerTest, FirstWriteCreatesSlotAndIndex) {
  ASSERT_TRUE(mgr_->WriteSave("autosave", "自动存档", Record("alice"), 42));

  auto back = mgr_->ReadSave("autosave");
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->Player.Username, "alice");

  const std::string text = Slurp(mgr_->metadataPath());
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"saves\": [\n    {\n      \"id\": \"autosave\",")) << text;
  EXPECT_EQ(text.back(), '}');
  const MetadataFile meta = Index();
  ASSERT_EQ(meta.Saves.size(), 1u);
  const SaveSlotMeta& e = meta.Saves[0];
  EXPECT_EQ(e.ID, "autosave");
  EXPECT_EQ(e.Name, "自动存档");
  EXPECT_GT(e.CreatedAt, 0);
  EXPECT_EQ(e.CreatedAt, e.UpdatedAt);
  EXPECT_EQ(e.PlayTime, 42);
  EXPECT_EQ(e.Version, 1);
  EXPECT_FALSE(fs::exists(saves_ / "autosave.sav.bak"));
  EXPECT_FALSE(fs::exists(saves_ / "autosave.sav.tmp"));
}

TEST_F(ManagerTest, RewriteKeepsCreatedAtAndBacksUpThePreviousFile) {
  ASSERT_TRUE(mgr_->WriteSave("s1", "first name", Record("v1"), 10));
  const std::string first_bytes = Slurp(saves_ / "s1.sav");
  const SaveSlotMeta before = Index().Saves.at(0);
  Tick();
  ASSERT_TRUE(mgr_->WriteSave("s1", "", Record("v2", 3), 7));

  const SaveSlotMeta after = Index().Saves.at(0);
  EXPECT_EQ(after.CreatedAt, before.CreatedAt);
  EXPECT_GT(after.UpdatedAt, before.UpdatedAt);
  EXPECT_EQ(after.PlayTime, 7);  // replaced, not added up
  EXPECT_EQ(after.Version, 3);
  EXPECT_EQ(after.Name, "first name");  // an empty name keeps the old one
  EXPECT_EQ(Slurp(saves_ / "s1.sav.bak"), first_bytes);
  EXPECT_EQ(mgr_->ReadSave("s1")->Player.Username, "v2");

  ASSERT_TRUE(mgr_->WriteSave("s1", "renamed", Record("v3"), 8));
  ASSERT_TRUE(mgr_->WriteSave("s2", "", Record("other"), 1));
  const MetadataFile meta = Index();
  ASSERT_EQ(meta.Saves.size(), 2u);
  EXPECT_EQ(meta.Saves[0].Name, "renamed");
  EXPECT_EQ(meta.Saves[1].ID, "s2");
  EXPECT_EQ(meta.Saves[1].Name, "");  // a new slot stores the empty name
}

TEST_F(ManagerTest, ListIsNewestFirstWhileTheIndexKeepsInsertionOrder) {
  for (const char* id : {"a", "b", "c"}) {
    ASSERT_TRUE(mgr_->WriteSave(id, id, Record(id), 0));
    Tick();
  }
  ASSERT_TRUE(mgr_->WriteSave("a", "", Record("a2"), 0));
  auto list = mgr_->ListSaves();
  ASSERT_TRUE(list) << list.error().text;
  std::vector<std::string> ids;
  for (const auto& e : *list) ids.push_back(e.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(Index().Saves.at(0).ID, "a");
  EXPECT_EQ(Index().Saves.at(2).ID, "c");
}

TEST_F(ManagerTest, DeleteRemovesFilesAndEntryAndToleratesMissingSlots) {
  auto empty = mgr_->ListSaves();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(fs::exists(mgr_->metadataPath()));  // listing writes nothing

  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(mgr_->WriteSave(id, id, Record(id), 0));
  ASSERT_TRUE(mgr_->WriteSave("b", "", Record("b2"), 0));  // gives b a .bak
  Put(saves_ / "b.sav.tmp", "left over");
  ASSERT_TRUE(mgr_->DeleteSave("b"));
  EXPECT_FALSE(fs::exists(saves_ / "b.sav"));
  EXPECT_FALSE(fs::exists(saves_ / "b.sav.bak"));
  EXPECT_TRUE(fs::exists(saves_ / "b.sav.tmp"));
  const MetadataFile meta = Index();
  ASSERT_EQ(meta.Saves.size(), 2u);
  EXPECT_EQ(meta.Saves[0].ID, "a");
  EXPECT_EQ(meta.Saves[1].ID, "c");

  const std::string index_before = Slurp(mgr_->metadataPath());
  EXPECT_TRUE(mgr_->DeleteSave("never-written"));
  EXPECT_EQ(Slurp(mgr_->metadataPath()), index_before);

  auto gone = mgr_->ReadSave("b");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text,
            "read save file: open " + (saves_ / "b.sav").string() + ": No such file or directory");
}

TEST_F(ManagerTest, ABrokenIndexIsNeverOverwritten) {
  ASSERT_TRUE(mgr_->WriteSave("keep", "keep", Record("k"), 0));
  const std::string broken = "{\"version\": 1, \"saves\": [";
  Put(mgr_->metadataPath(), broken);

  auto list = mgr_->ListSaves();
  ASSERT_FALSE(list);
  EXPECT_TRUE(list.error().text.starts_with("parse metadata: ")) << list.error().text;
  auto write = mgr_->WriteSave("new", "n", Record("n"), 0);
  ASSERT_FALSE(write);
  EXPECT_TRUE(write.error().text.starts_with("parse metadata: ")) << write.error().text;
  EXPECT_TRUE(fs::exists(saves_ / "new.sav"));  // the slot file stays, without an entry
  auto del = mgr_->DeleteSave("keep");
  ASSERT_FALSE(del);
  EXPECT_TRUE(del.error().text.starts_with("parse metadata: ")) << del.error().text;
  EXPECT_EQ(Slurp(mgr_->metadataPath()), broken);

  // Well-formed JSON of the wrong shape is just as broken.
  Put(mgr_->metadataPath(), R"({"version":"1","saves":[]})");
  EXPECT_FALSE(mgr_->WriteSave("new", "n", Record("n"), 0));
  EXPECT_EQ(Slurp(mgr_->metadataPath()), R"({"version":"1","saves":[]})");

  fs::remove(mgr_->metadataPath());
  fs::create_directory(mgr_->metadataPath());
  auto unreadable = mgr_->ListSaves();
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().text.starts_with("read metadata: ")) << unreadable.error().text;
  EXPECT_FALSE(mgr_->DeleteSave("keep"));
  EXPECT_TRUE(fs::is_directory(mgr_->metadataPath()));
}

TEST_F(ManagerTest, IndexWithoutVersionKeepsZeroAndUnknownKeysAreDropped) {
  Put(mgr_->metadataPath(),
      R"({"saves":[{"id":"old","name":"Old","createdAt":5,"updatedAt":6,"playTime":7,"version":1,"x":1}],"y":2})");
  ASSERT_TRUE(mgr_->WriteSave("fresh", "F", Record("f"), 1));
  const MetadataFile meta = Index();
  EXPECT_EQ(meta.Version, 0);
  ASSERT_EQ(meta.Saves.size(), 2u);
  EXPECT_EQ(meta.Saves[0].CreatedAt, 5);
  EXPECT_EQ(Slurp(mgr_->metadataPath()).find("\"x\""), std::string::npos);
}

TEST_F(ManagerTest, ReadSaveReportsBadFilesAndDoesNotMigrate) {
  Put(saves_ / "empty.sav", "");
  auto empty = mgr_->ReadSave("empty");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text, "create gzip reader: EOF");

  ASSERT_TRUE(mgr_->WriteSave("old", "", Record("o", 0), 0));
  auto old = mgr_->ReadSave("old");
  ASSERT_TRUE(old) << old.error().text;
  EXPECT_EQ(old->Version, 0);
}

TEST_F(ManagerTest, EncodeFailureTouchesNothing) {
  ASSERT_TRUE(mgr_->WriteSave("s", "s", Record("good"), 1));
  const std::string file = Slurp(saves_ / "s.sav");
  const std::string index = Slurp(mgr_->metadataPath());
  SavegameData bad = Record("bad");
  bad.Player.ActiveResearch = ResearchProgressData{"t", std::numeric_limits<double>::infinity()};
  auto r = mgr_->WriteSave("s", "s", bad, 2);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("encode savegame: marshal savegame: ")) << r.error().text;
  EXPECT_EQ(Slurp(saves_ / "s.sav"), file);
  EXPECT_EQ(Slurp(mgr_->metadataPath()), index);
  EXPECT_FALSE(fs::exists(saves_ / "s.sav.bak"));
}

TEST_F(ManagerTest, SlotIdsOutsideTheAlphabetAreRefusedBeforeAnyFileAccess) {
  for (const char* ok : {"autosave", "save_0123456789abcdef01234567", "A-b_9", "-", "_"}) {
    EXPECT_TRUE(mgr_->WriteSave(ok, "", Record("x"), 0)) << ok;
  }
  // Bait beside and inside the saves folder that a path trick would reach.
  Put(root_ / "veltra-client" / "evil.sav", "outside");
  ASSERT_TRUE(mgr_->WriteSave("victim", "", Record("v"), 0));
  const std::string index = Slurp(mgr_->metadataPath());
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root_)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();

  const std::string bad_ids[] = {
      "",           ".",       "..",       "../evil",   "..\\evil", "a/b",          "/tmp/x",
      "saves/victim", "a.b",   "victim.sav", "a b",     "tab\there", "line\nbreak", "é",
      std::string("victim\0x", 8), "victim/../victim",
  };
  for (const std::string& id : bad_ids) {
    SCOPED_TRACE(id);
    auto w = mgr_->WriteSave(id, "n", Record("x"), 0);
    auto r = mgr_->ReadSave(id);
    auto d = mgr_->DeleteSave(id);
    for (const Error* e : {w ? nullptr : &w.error(), r ? nullptr : &r.error(), d ? nullptr : &d.error()}) {
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(e->text.starts_with("invalid slot id")) << e->text;
    }
  }
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(Slurp(root_ / "veltra-client" / "evil.sav"), "outside");
  EXPECT_EQ(Slurp(mgr_->metadataPath()), index);
}

TEST_F(ManagerTest, ConcurrentWritersLoseNoEntry) {
  constexpr int kThreads = 6, kSlots = 5;
  {
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&, t] {
        for (int s = 0; s < kSlots; ++s) {
          const std::string id = "t" + std::to_string(t) + "_" + std::to_string(s);
          EXPECT_TRUE(mgr_->WriteSave(id, id, Record(id), s));
          EXPECT_TRUE(mgr_->ListSaves());
        }
      });
    }
  }
  auto list = mgr_->ListSaves();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), static_cast<std::size_t>(kThreads * kSlots));
  for (const auto& e : *list) EXPECT_TRUE(mgr_->ReadSave(e.ID)) << e.ID;
}

}  // namespace
}  // namespace veltra::savegame
