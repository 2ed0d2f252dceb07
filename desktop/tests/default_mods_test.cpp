/*
 * Checks how the shipped mods reach a per-user folder, using real files in a temporary home. The
 * first tests exercise the recursive copy alone: what it takes over, what it skips and how it
 * reports errors. The later ones go through the choice of folder built on it, and read the log to
 * tell a fresh copy, a silent reuse and a failed copy apart.
 */
#include "desktop/src/app/default_mods.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "desktop/tests/test_support.h"

namespace veltra::app {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

TEST(DefaultModsTest, CopiesFoldersAndFilesButNoLinksOrSpecialFiles) {
  testing::TempHome home;
  // Neither "deep" nor "dst" needs to exist beforehand; the copy has to create missing parent
  // folders of its target.
  const fs::path src = home.Root() / "src", dst = home.Root() / "deep" / "dst";
  WriteFile(src / "a" / "mod.yaml", "a");
  WriteFile(src / "a" / "b" / "c.txt", "c");
  fs::create_directories(src / "empty");
  WriteFile(home.Root() / "secret", "outside");
  fs::create_directories(home.Root() / "elsewhere" / "x");
  fs::create_symlink(home.Root() / "secret", src / "file-link");
  fs::create_directory_symlink(home.Root() / "elsewhere", src / "dir-link");
  // Opening a pipe for reading blocks until a writer appears, so a copy that did not skip it would
  // hang this test.
  ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0600), 0);
  WriteFile(dst / "a" / "mod.yaml", "old");  // replaced

  ASSERT_TRUE(copy_dir_recursive(src, dst));
  EXPECT_EQ(ReadFile(dst / "a" / "mod.yaml"), "a");
  EXPECT_EQ(ReadFile(dst / "a" / "b" / "c.txt"), "c");
  EXPECT_TRUE(fs::is_directory(dst / "empty"));
  // `symlink_status` looks at the entry itself. Plain `exists` would follow a link and miss one
  // that was copied but leads nowhere.
  for (const char* skipped : {"file-link", "dir-link", "pipe"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(dst / skipped))) << skipped;
}

TEST(DefaultModsTest, CopyStopsAtTheFirstError) {
  testing::TempHome home;
  WriteFile(home.Root() / "src" / "m.yaml", "m");
  // A regular file stands where a parent folder is needed, so creating the target folder must
  // fail. The error names the full target path, not the file in the way.
  WriteFile(home.Root() / "file", "");
  auto copied = copy_dir_recursive(home.Root() / "src", home.Root() / "file" / "dst");
  ASSERT_FALSE(copied);
  EXPECT_TRUE(copied.error().text.starts_with("create folder " + (home.Root() / "file" / "dst").string() + ": "))
      << copied.error().text;
  // With a missing source the failure comes from listing it, and the error text shows which step
  // went wrong.
  auto missing = copy_dir_recursive(home.Root() / "nowhere", home.Root() / "dst");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.starts_with("list folder ")) << missing.error().text;
}

TEST(DefaultModsTest, PerUserCopyIsMadeOnceAndThenUsedAsItIs) {
  testing::TempHome home;
  const auto log = testing::LogToFile(home.Root());
  const fs::path shipped = home.Root() / "game" / "Mods";
  const fs::path copy = home.Roaming() / "veltra-client" / "Mods";
  WriteFile(shipped / "m" / "mod.yaml", "v1");

  // First start: copied and logged.
  EXPECT_EQ(ResolveModsDir(shipped, home.Roaming()), copy);
  EXPECT_EQ(ReadFile(copy / "m" / "mod.yaml"), "v1");
  EXPECT_EQ(testing::LogRecords(log),
            std::vector<std::string>{"[app_lib][INFO] copied default mods to: " + copy.string()});

  // Second start after an update of the shipped mods and an edit by the player: no refresh.
  WriteFile(shipped / "m" / "mod.yaml", "v2");
  // A refresh would show up in two ways: the deleted file would return, or a second record would
  // be logged. Both are checked below.
  fs::remove(copy / "m" / "mod.yaml");
  EXPECT_EQ(ResolveModsDir(shipped, home.Roaming()), copy);
  EXPECT_FALSE(fs::exists(copy / "m" / "mod.yaml"));
  EXPECT_EQ(testing::LogRecords(log).size(), 1u);
}

TEST(DefaultModsTest, ShippedModsAreUsedWhenNoCopyCanBeMade) {
  struct Case {
    std::string name;
    bool shippedExists;
    bool roamingKnown;
    bool blockCopy;   // a file where the per-user folder should be
    bool wantShipped;
    std::string wantLog;
  } cases[] = {
      {"no shipped mods", false, true, false, true, ""},
      {"roaming folder unknown", true, false, false, true, ""},
      {"copy fails", true, true, true, true, "[app_lib][WARN] failed to copy default mods to AppData: create folder "},
  };
  for (const auto& c : cases) {
    // Each case gets its own home and log, so neither files nor records carry over from the one
    // before.
    testing::TempHome home;
    const auto log = testing::LogToFile(home.Root());
    const fs::path shipped = home.Root() / "game" / "Mods";
    if (c.shippedExists) WriteFile(shipped / "m" / "mod.yaml", "v1");
    // The plain file takes the name of the folder that should hold the copy. This blocks the copy
    // even for a user whom file permissions would not stop.
    if (c.blockCopy) WriteFile(home.Roaming() / "veltra-client", "");
    const Result<fs::path> roaming = c.roamingKnown ? Result<fs::path>(home.Roaming()) : Fail("no HOME");
    EXPECT_EQ(ResolveModsDir(shipped, roaming), shipped) << c.name;
    // No partial copy may remain, since the next start would take an existing folder as it is.
    EXPECT_FALSE(fs::exists(home.Roaming() / "veltra-client" / "Mods")) << c.name;
    const auto records = testing::LogRecords(log);
    if (c.wantLog.empty()) {
      EXPECT_TRUE(records.empty()) << c.name;
    } else {
      // The count is asserted rather than expected, because the next line reads the first record.
      ASSERT_EQ(records.size(), 1u) << c.name;
      EXPECT_TRUE(records[0].starts_with(c.wantLog)) << records[0];
    }
  }
}

}  // namespace
}  // namespace veltra::app
