/*
 * Builds each log line as one string and passes it to a sink in a single call. Logger holds its
 * own two sinks, while Plain uses a process-wide one that can be swapped at run time.
 */
#include "pkg/logger/logger.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace veltra::logger {
namespace {

// One write for the whole line; retried only for partial writes.
void WriteAll(int fd, std::string_view line) {
  while (!line.empty()) {
    const ssize_t n = ::write(fd, line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Other errors drop the rest of the line, as logging has nowhere to report them.
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(n));
  }
}

Sink FdSink(int fd) {
  return [fd](std::string_view line) { WriteAll(fd, line); };
}

// Held while the sink runs, so a sink must not call Plain or SetPlainSink: the mutex is not
// recursive.
std::mutex plain_mu;
Sink& PlainSink() {
  static Sink sink;
  return sink;
}

}  // namespace

std::string LocalDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Fills the caller's tm, unlike localtime, whose shared buffer other threads could overwrite.
  localtime_r(&now, &tm);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return std::string(buf, n);
}

Logger::Logger() : out_(FdSink(STDOUT_FILENO)), err_(FdSink(STDERR_FILENO)) {}

Logger::Logger(Sink out, Sink err) : out_(std::move(out)), err_(std::move(err)) {}

void Logger::Line(const Sink& sink, std::string_view prefix, int line,
                  const std::string& message) const {
  std::string text;
  text.reserve(prefix.size() + 32 + message.size());
  text.append(prefix).append(LocalDateTime()).append(" logger.h:");
  text.append(std::to_string(line)).append(": ").append(message).append("\n");
  sink(text);
}

// _Exit skips destructors and atexit handlers, so nothing is torn down under threads still
// running.
void Logger::Exit() { std::_Exit(1); }

std::shared_ptr<Logger> New() { return std::make_shared<Logger>(); }

void Plain(std::string_view message) {
  std::string text = LocalDateTime();
  text.append(" ").append(message).append("\n");
  std::lock_guard lock(plain_mu);
  if (PlainSink()) {
    PlainSink()(text);
  } else {
    WriteAll(STDERR_FILENO, text);
  }
}

void SetPlainSink(Sink sink) {
  std::lock_guard lock(plain_mu);
  PlainSink() = std::move(sink);
}

}  // namespace veltra::logger
