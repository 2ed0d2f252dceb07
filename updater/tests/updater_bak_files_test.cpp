// Removal of ".bak" files below the game root.

#include "updater/bak_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "updater/tests/support/fixture.h"

namespace veltra::updater {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

TEST(UpdaterBakFiles, RemovesExactlyTheBackupFilesWithoutFollowingLinks) {
  testing::TempFolder tmp;
  const fs::path root = tmp.Path() / "game";
  const fs::path outside = tmp.Path() / "outside";
  struct Entry {
    std::string path;  // below the root
    bool removed;
  } files[] = {
      {"a.bak", true},
      {"data/deep/b.bak", true},
      {".git/c.bak", true},
      {"d.bak/e.bak", true},     // a folder named .bak is entered
      {"x.BAK", false},
      {"x.bak.old", false},
      {"notbak", false},
      {"f.ba", false},
  };
  for (const auto& f : files) WriteFile(root / f.path, "x");
  WriteFile(outside / "outside.bak", "x");
  WriteFile(outside / "target.txt", "x");
  fs::create_directory_symlink(outside, root / "linked-folder");
  fs::create_symlink(outside / "target.txt", root / "link.bak");

  const int console = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  {
    Log log(console);
    ASSERT_TRUE(log.Open(tmp.Path() / "log"));
    cleanBakFiles(log, root);
  }
  ::close(console);

  for (const auto& f : files) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(root / f.path)), f.removed) << f.path;
  }
  EXPECT_TRUE(fs::is_directory(root / "d.bak"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link.bak")));  // the link itself goes
  EXPECT_TRUE(fs::exists(outside / "target.txt"));                 // not what it points to
  EXPECT_TRUE(fs::exists(outside / "outside.bak"));                // a linked folder is not entered

  // One line each, in lexical order of the walk.
  const std::string r = root.string();
  EXPECT_EQ(testing::LogMessages(testing::ReadFile(tmp.Path() / "log")),
            (std::vector<std::string>{
                "Cleaning .bak files...",
                "  removed: " + r + "/.git/c.bak",
                "  removed: " + r + "/a.bak",
                "  removed: " + r + "/d.bak/e.bak",
                "  removed: " + r + "/data/deep/b.bak",
                "  removed: " + r + "/link.bak",
            }));
}

}  // namespace
}  // namespace veltra::updater
