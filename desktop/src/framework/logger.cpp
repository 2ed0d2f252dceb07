/*
 * Formats log records and writes them to standard output and to append-mode files whose growth is
 * limited by deleting a file and starting again. A call to Log passes the level filter without a
 * lock, builds its line, and only then takes the mutex that guards the targets, so lines from
 * several threads do not mix. Configure opens the new files before it takes that mutex and swaps
 * them in once all have opened. Before the first successful Configure, records go to standard
 * error.
 */
#include "desktop/src/framework/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

namespace veltra::framework {
namespace {

// One log file, opened for appending.
struct FileSink {
  std::filesystem::path path;
  int fd = -1;
  // Counted up in Log rather than asked from the system for each record; OpenSink sets the
  // starting value.
  std::uintmax_t size = 0;
};

int OpenAppend(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void WriteAll(int fd, std::string_view data) {
  // One write may take only part of the data, so the loop goes on with the rest.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk or a closed stream loses the record, nothing more
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Deletes the file and begins it anew; no older copy is kept.
void StartOver(FileSink& sink) {
  if (sink.fd >= 0) ::close(sink.fd);
  ::unlink(sink.path.c_str());
  // If this open fails, fd is -1 and Log tries again with the next record.
  sink.fd = OpenAppend(sink.path);
  sink.size = 0;
}

Result<FileSink> OpenSink(const LogTarget& target, std::uintmax_t max_size) {
  std::error_code ec;
  // The error code is not looked at: if the folder is missing, the open below fails and reports
  // the cause.
  std::filesystem::create_directories(target.folder, ec);
  FileSink sink{LogFilePath(target.folder, target.fileName)};
  sink.fd = OpenAppend(sink.path);
  if (sink.fd < 0) return Fail(fmt::format("open log file {}: {}", sink.path.string(), std::strerror(errno)));
  struct stat st {};
  if (::fstat(sink.fd, &st) == 0) sink.size = static_cast<std::uintmax_t>(st.st_size);
  if (sink.size >= max_size) StartOver(sink);
  return sink;
}

void CloseSinks(std::vector<FileSink>& sinks) {
  for (auto& s : sinks)
    if (s.fd >= 0) ::close(s.fd);
  // FileSink has no destructor that closes its descriptor, so whoever drops sinks must come
  // through here.
  sinks.clear();
}

}  // namespace

struct Logger::Impl {
  // Atomic so that Enabled can filter records without taking the mutex.
  std::atomic<LogLevel> level{LogLevel::Info};
  std::mutex mu;  // guards everything below
  bool configured = false;
  bool toStdout = false;
  std::vector<FileSink> files;
  std::uintmax_t max_size = kMaxLogFileSize;
};

std::string_view LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Trace: return "TRACE";
  }
  return "INFO";
}

std::filesystem::path LogFilePath(const std::filesystem::path& folder, std::string_view fileName) {
  std::filesystem::path path = folder / std::string(fileName);
  // Only the last extension is replaced: "a.b.txt" becomes "a.b.log".
  path.replace_extension("log");
  return path;
}

std::string FormatLogLine(std::chrono::system_clock::time_point when, LogLevel level, std::string_view target,
                          std::string_view message) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 2025-01.
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, target, LevelName(level), message);
}

Logger::Logger() : impl_(std::make_unique<Impl>()) {}

Logger::~Logger() { CloseSinks(impl_->files); }

Result<void> Logger::Configure(LogConfig config) {
  std::vector<FileSink> files;
  bool toStdout = false;
  for (const auto& target : config.targets) {
    if (target.kind == LogTarget::Kind::Stdout) {
      toStdout = true;
      continue;
    }
    auto sink = OpenSink(target, config.maxFileSize);
    if (!sink) {
      // Closes the files opened so far in this call; the targets in use have not been touched yet.
      CloseSinks(files);
      return std::unexpected(sink.error());
    }
    files.push_back(std::move(*sink));
  }
  std::lock_guard lock(impl_->mu);
  // Done under the lock, so no other thread can be writing to a descriptor while it is closed.
  CloseSinks(impl_->files);
  impl_->files = std::move(files);
  impl_->toStdout = toStdout;
  impl_->max_size = config.maxFileSize;
  impl_->level = config.level;
  impl_->configured = true;
  return {};
}

// Severe levels have the lower values: with the filter at Info (2), Warn (1) passes and Debug (3)
// does not.
bool Logger::Enabled(LogLevel level) const { return level <= impl_->level.load(std::memory_order_relaxed); }

bool Logger::Configured() const {
  std::lock_guard lock(impl_->mu);
  return impl_->configured;
}

void Logger::Log(LogLevel level, std::string_view target, std::string_view message) {
  if (!Enabled(level)) return;
  std::string line = FormatLogLine(std::chrono::system_clock::now(), level, target, message);
  line.push_back('\n');
  std::lock_guard lock(impl_->mu);
  if (!impl_->configured) {
    WriteAll(STDERR_FILENO, line);
    return;
  }
  if (impl_->toStdout) WriteAll(STDOUT_FILENO, line);
  for (auto& file : impl_->files) {
    // With a limit of 40,000 and 39,950 bytes in the file, a 50-byte line still fits and a 51-byte
    // line starts the file over. An empty file is exempt, so a line longer than the limit is
    // written whole.
    if (file.size > 0 && file.size + line.size() > impl_->max_size) StartOver(file);
    if (file.fd < 0) StartOver(file);  // a file that could not be begun anew earlier
    if (file.fd < 0) continue;
    WriteAll(file.fd, line);
    file.size += line.size();
  }
}

Logger& DefaultLogger() {
  // Never destroyed: detached threads may still log while the process ends.
  static Logger* const logger = new Logger;
  return *logger;
}

void Log(LogLevel level, std::string_view target, std::string_view message) {
  DefaultLogger().Log(level, target, message);
}

}  // namespace veltra::framework
