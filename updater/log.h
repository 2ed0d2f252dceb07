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
void writeAll(int fd, std::string_view text);

// "2026-12-16 14:21:17" in local time.
std::string timestamp(std::time_t when);

class Log {
 public:
  explicit Log(int console_fd = STDOUT_FILENO) : console_fd_(console_fd) {}
  ~Log() { close(); }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Creates or empties the log file. A link in its place is refused, so a
  // link planted in the game root cannot make the updater empty another file.
  Result<void> open(const std::filesystem::path& file);
  void close();

  // One line "[<timestamp>] <message>" to the console and the log file.
  void line(std::string_view message);

  template <class... Args>
  void logMsg(fmt::format_string<Args...> format, Args&&... args) {
    line(fmt::format(format, std::forward<Args>(args)...));
  }

  // Text to the console only, as it stands.
  void console(std::string_view text) const { writeAll(console_fd_, text); }
  int consoleFd() const { return console_fd_; }

 private:
  int console_fd_;
  int logFile_ = -1;
};

}  // namespace veltra::updater
