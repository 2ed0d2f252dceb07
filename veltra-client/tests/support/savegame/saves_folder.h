/*
 * Gives each test its own folder under the system's temporary directory and deletes it with all
 * its contents in TearDown. Slurp and Put read and write whole files as raw bytes.
 */
#pragma once
// A fresh temporary folder for one test, removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace veltra::savegame::testing {

class SavesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "savegame_XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Only the path is set; the folder itself does not exist yet.
    saves_ = root_ / "veltra-client" / "saves";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  static std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Put(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  std::filesystem::path root_;
  std::filesystem::path saves_;
};

}  // namespace veltra::savegame::testing
