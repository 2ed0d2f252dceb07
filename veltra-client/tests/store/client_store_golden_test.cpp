// The .sav bytes of a fixed game, against fixtures/codec/save.json, and a
// load of that file giving the same bytes back. The record's maps are
// ordered, so the text is compared as it stands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/platform/read_file.h"
#include "internal/savegame/codec.h"
#include "internal/savegame/gzip.h"
#include "internal/savegame/manager.h"
#include "internal/store/client_store.h"
#include "tests/support/server_process.h"
#include "tests/support/store/golden_world.h"

namespace veltra::store::testing {
namespace {

std::string Golden() {
  std::ifstream in(std::string(VELTRA_FIXTURES_DIR) + "/codec/save.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The JSON inside the slot's file, read back from disk.
std::string SavedText(savegame::Manager& mgr, std::string_view slot) {
  auto bytes = platform::ReadFileIfExists(mgr.savePath(slot));
  EXPECT_TRUE(bytes && *bytes) << "no save file for " << slot;
  if (!bytes || !*bytes) return {};
  auto text = savegame::Gunzip(**bytes);
  EXPECT_TRUE(text) << text.error().text;
  return text ? *text : std::string();
}

TEST(ClientStoreGolden, SaveBytesOfAFixedGameAndTheirReload) {
  const std::string want = Golden();
  ASSERT_FALSE(want.empty()) << "fixture codec/save.json missing";
  test_support::TempDir dir;
  auto mgr = savegame::NewManager(dir.Path() / "saves");
  ASSERT_TRUE(mgr);
  auto store = NewClientStore(*mgr);
  store->SavePlayer(BuildGoldenPlayer());

  auto data = store->SnapshotForSave();
  ASSERT_TRUE(data);
  ASSERT_TRUE((*mgr)->WriteSave("first", "First", *data, 0));
  const std::string first = SavedText(**mgr, "first");
  if (first != want) {
    const std::string path = ::testing::TempDir() + "save.json";
    std::ofstream(path, std::ios::binary) << first;
    ADD_FAILURE() << "the save record changed; its new text is in " << path;
  }

  // The file is the one gzip member of that text: equal records, equal files.
  auto gz = savegame::Gzip(want);
  ASSERT_TRUE(gz);
  auto fileBytes = platform::ReadFileIfExists((*mgr)->savePath("first"));
  ASSERT_TRUE(fileBytes && *fileBytes);
  EXPECT_EQ(**fileBytes, *gz);

  // Loading the file and saving again changes nothing.
  ASSERT_TRUE(store->LoadFromSave("first"));
  auto again = store->SnapshotForSave();
  ASSERT_TRUE(again);
  ASSERT_TRUE((*mgr)->WriteSave("second", "Second", *again, 0));
  EXPECT_EQ(SavedText(**mgr, "second"), want);
}

}  // namespace
}  // namespace veltra::store::testing
