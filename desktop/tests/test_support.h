#pragma once
// Helpers for the shell's library tests: a temporary home that HOME and the
// XDG folders point into, small file helpers, and the log read back.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/src/framework/logger.h"

namespace veltra::testing {

namespace fs = std::filesystem;

// A fresh folder below the system's temporary folder, removed at the end.
// HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into it for its lifetime.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "veltra-desktop-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ / "home");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "home" / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "home" / ".local" / "share").c_str(), 1);
  }
  ~TempHome() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const fs::path& Root() const { return root_; }
  fs::path Roaming() const { return root_ / "home" / ".config"; }
  fs::path Local() const { return root_ / "home" / ".local" / "share"; }

 private:
  fs::path root_;
};

inline void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Points the process-wide logger at `folder`/test.log only.
inline fs::path LogToFile(const fs::path& folder) {
  framework::LogConfig config;
  config.targets.push_back(framework::LogTarget::Folder(folder, "test.log"));
  auto done = framework::DefaultLogger().Configure(std::move(config));
  EXPECT_TRUE(done) << done.error().text;
  return folder / "test.log";
}

// The records of a log file without their date and time:
// "[app_lib][INFO] message".
inline std::vector<std::string> LogRecords(const fs::path& log) {
  std::vector<std::string> records;
  std::istringstream in(ReadFile(log));
  for (std::string line; std::getline(in, line);) records.push_back(line.size() > 22 ? line.substr(22) : line);
  return records;
}

}  // namespace veltra::testing
