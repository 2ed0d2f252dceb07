/*
 * Checks ReadFileIfExists on one file read whole, at its bound and one byte over it, then on a
 * missing name and on a folder.
 */
#include "common/platform/read_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace veltra::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReadFile, WholeFileMissingFileAndBound) {
  std::string pattern = (fs::temp_directory_path() / "read_file_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // Three reads of 65536 bytes and a last one of 3392.
  const std::string content(200000, 'x');  // more than one read
  // The temporary stream is closed at the end of this statement, so the content is on file before
  // it is read.
  std::ofstream(dir / "f", std::ios::binary) << content;

  auto whole = ReadFileIfExists(dir / "f");
  ASSERT_TRUE(whole && *whole);
  EXPECT_EQ(**whole, content);

  auto atBound = ReadFileIfExists(dir / "f", content.size());
  ASSERT_TRUE(atBound && *atBound);

  auto over = ReadFileIfExists(dir / "f", content.size() - 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "read " + (dir / "f").string() + ": file larger than 199999 bytes");

  auto missing = ReadFileIfExists(dir / "none");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  // A folder can be opened for reading; it is the read that fails, hence "read" in the message.
  auto folder = ReadFileIfExists(dir);
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().text.starts_with("read " + dir.string() + ": ")) << folder.error().text;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace veltra::platform
