/*
 * Writes time-stamped lines to the console and, while one is open, to the log file. Write errors
 * are dropped, so logging does not fail the caller.
 */
#include "updater/log.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace veltra::updater {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // write may take only part of the text; the loop sends the rest.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string Timestamp(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

Result<void> Log::Open(const std::filesystem::path& file) {
  // Closing first means that after a failed open, lines go to the console alone.
  Close();
  // O_NOFOLLOW refuses a link as the file itself, and O_CLOEXEC keeps started programs from
  // inheriting the log.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Fail("open " + file.string() + ": " + std::strerror(errno));
  logFile_ = fd;
  return {};
}

void Log::Close() {
  if (logFile_ >= 0) ::close(logFile_);
  logFile_ = -1;
}

void Log::Line(std::string_view message) {
  const std::string text = fmt::format("[{}] {}\n", Timestamp(std::time(nullptr)), message);
  WriteAll(consoleFd_, text);
  if (logFile_ >= 0) WriteAll(logFile_, text);
}

}  // namespace veltra::updater
