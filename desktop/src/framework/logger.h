#pragma once
// The levelled log of the desktop program: one process-wide logger that the
// shell configures at set-up and that the framework and the shell write to.
//
// Line form (UTC): "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message".
// A file target is appended to across runs; a file that holds the size limit
// or more when opened, or that a record would take past the limit, is deleted
// and begun anew (no older copy kept).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace veltra::framework {

// Ordered from most to least severe: a filter lets through its own level and
// everything before it.
enum class LogLevel { Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view LevelName(LogLevel level);

inline constexpr std::uintmax_t kMaxLogFileSize = 40'000;

struct LogTarget {
  enum class Kind { Stdout, Folder };
  Kind kind = Kind::Stdout;
  std::filesystem::path folder;  // Folder only
  std::string fileName;          // Folder only; its extension becomes "log"

  static LogTarget Stdout() { return {}; }
  static LogTarget Folder(std::filesystem::path folder, std::string fileName) {
    return {Kind::Folder, std::move(folder), std::move(fileName)};
  }
};

struct LogConfig {
  LogLevel level = LogLevel::Info;
  std::vector<LogTarget> targets;
  std::uintmax_t maxFileSize = kMaxLogFileSize;
};

// The folder joined with the file name whose extension is set to "log":
// "veltra.log" stays, "Veltrafab" becomes "Veltrafab.log", "a.txt" "a.log".
std::filesystem::path LogFilePath(const std::filesystem::path& folder, std::string_view fileName);

// One record as written, without the line break.
std::string FormatLogLine(std::chrono::system_clock::time_point when, LogLevel level,
                          std::string_view target, std::string_view message);

// Thread-safe: records from any thread are written whole, one at a time.
class Logger {
 public:
  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Replaces the level and the targets. Creates missing log folders and opens
  // the files; on an error ("open log file <path>: <cause>") nothing changes.
  Result<void> Configure(LogConfig config);

  // Whether a record of `level` would be written (callers may skip building it).
  bool Enabled(LogLevel level) const;

  // Whether Configure has succeeded at least once.
  bool Configured() const;

  // Until Configure has run, records of level info and above go to standard
  // error, so nothing the program says before its logging is set up is lost.
  void Log(LogLevel level, std::string_view target, std::string_view message);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The process-wide logger.
Logger& DefaultLogger();

// DefaultLogger().Log(...).
void Log(LogLevel level, std::string_view target, std::string_view message);

}  // namespace veltra::framework
