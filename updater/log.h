#pragma once
// The updater's log: every line goes to the console and, while it is open, to
// updater.log in the game root.

#include <fmt/format.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"

namespace veltra::updater {

// Writes all of text to fd; a failing write is given up silently.
void WriteAll(int fd, std::string_view text);

// "2026-12-16 14:21:17" in local time.
std::string Timestamp(std::time_t when);

class Log {
 public:
  explicit Log(int consoleFd = STDOUT_FILENO) : consoleFd_(consoleFd) {}
  ~Log() { Close(); }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Creates or empties the log file. A link in its place is refused, so a
  // link planted in the game root cannot make the updater empty another file.
  Result<void> Open(const std::filesystem::path& file);
  void Close();

  // One line "[<timestamp>] <message>" to the console and the log file.
  void Line(std::string_view message);

  template <class... Args>
  void logMsg(fmt::format_string<Args...> format, Args&&... args) {
    Line(fmt::format(format, std::forward<Args>(args)...));
  }

  // Text to the console only, as it stands.
  void Console(std::string_view text) const { WriteAll(consoleFd_, text); }
  int ConsoleFd() const { return consoleFd_; }

 private:
  int consoleFd_;
  int logFile_ = -1;
};

}  // namespace veltra::updater
