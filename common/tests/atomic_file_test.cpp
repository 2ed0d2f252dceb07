/*
 * Checks the two atomic writers against a real folder made fresh for each test. Each test writes
 * through WriteFileWithBackup or WriteFileAtomic, then looks at the contents, the companion .bak
 * and .tmp names and the number of entries left behind. The failure tests put a folder where a
 * file is expected, so that one chosen step fails, and match the start of the error text to prove
 * which step it was.
 */
#include "common/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace veltra::platform {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "atomic_file_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string; dir_ is taken
    // only after that.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
};

TEST_F(AtomicFile, BackupKeepsExactlyOnePreviousGeneration) {
  const fs::path file = dir_ / "slot.sav";
  ASSERT_TRUE(WriteFileWithBackup(file, "one"));
  EXPECT_EQ(Slurp(file), "one");
  EXPECT_FALSE(fs::exists(dir_ / "slot.sav.bak"));
  EXPECT_FALSE(fs::exists(dir_ / "slot.sav.tmp"));

  ASSERT_TRUE(WriteFileWithBackup(file, "two"));
  EXPECT_EQ(Slurp(file), "two");
  EXPECT_EQ(Slurp(dir_ / "slot.sav.bak"), "one");

  // The length is given because the text holds a zero byte: 5 + 1 + 5 = 11. Without it the string
  // would end at "three".
  ASSERT_TRUE(WriteFileWithBackup(file, std::string("three\0bytes", 11)));
  EXPECT_EQ(Slurp(file), std::string("three\0bytes", 11));
  EXPECT_EQ(Slurp(dir_ / "slot.sav.bak"), "two");
  EXPECT_FALSE(fs::exists(dir_ / "slot.sav.tmp"));
  // Just the file and its backup: "one" is gone and no other name was left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

  // The two names are separate files after the swap, not one inode.
  struct stat a{}, b{};
  ASSERT_EQ(::stat(file.c_str(), &a), 0);
  ASSERT_EQ(::stat((dir_ / "slot.sav.bak").c_str(), &b), 0);
  EXPECT_NE(a.st_ino, b.st_ino);
  // The write bits of group and others are masked out on both sides, so 0644 and 0664 both pass.
  EXPECT_EQ(a.st_mode & 0777 & ~0022u, 0644u & ~0022u);
}

TEST_F(AtomicFile, PlainFormNeverLeavesCompanions) {
  const fs::path file = dir_ / "settings.json";
  ASSERT_TRUE(WriteFileAtomic(file, "{}"));
  ASSERT_TRUE(WriteFileAtomic(file, "{\"a\":1}"));
  EXPECT_EQ(Slurp(file), "{\"a\":1}");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicFile, FailedTmpWriteLeavesFileAndBackupAlone) {
  const fs::path file = dir_ / "metadata.json";
  ASSERT_TRUE(WriteFileWithBackup(file, "old"));
  ASSERT_TRUE(WriteFileWithBackup(file, "current"));
  fs::create_directory(dir_ / "metadata.json.tmp");  // cannot be opened for writing

  // One loop can hold both writers because they share a signature. Neither may touch the backup
  // "old" when the temporary file cannot be opened.
  for (auto write : {&WriteFileWithBackup, &WriteFileAtomic}) {
    auto r = write(file, "new");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("write tmp: open ")) << r.error().text;
    EXPECT_EQ(Slurp(file), "current");
    EXPECT_EQ(Slurp(dir_ / "metadata.json.bak"), "old");
  }

  auto r = WriteFileAtomic(dir_ / "missing" / "x.json", "new");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("write tmp: ")) << r.error().text;
}

TEST_F(AtomicFile, FailedRenameKeepsNewContentInTmp) {
  const fs::path target = dir_ / "occupied";
  fs::create_directories(target / "child");  // a non-empty folder cannot be replaced
  auto r = WriteFileWithBackup(target, "new");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("rename tmp to final: ")) << r.error().text;
  EXPECT_EQ(Slurp(dir_ / "occupied.tmp"), "new");
  EXPECT_TRUE(fs::is_directory(target));
  // The failed write must not leave a backup of the folder either.
  EXPECT_FALSE(fs::exists(dir_ / "occupied.bak"));
}

}  // namespace
}  // namespace veltra::platform
