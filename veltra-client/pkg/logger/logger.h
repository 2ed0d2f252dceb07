#pragma once
// The server's levelled line logger and its plain log.
//
// A line is the level prefix, the local date and time, the source position of
// the logger's own method for that level, then the operands. Each line goes
// to its stream in one write, so lines of different tasks never interleave.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pkg/logger/text.h"

namespace veltra::logger {

// Receives one whole line, line break included.
using Sink = std::function<void(std::string_view line)>;

// "2026/12/16 04:49:35" in local time.
std::string LocalDateTime();

class Logger {
 public:
  // Writes to standard output (info, warn, debug) and standard error (error).
  Logger();
  // Writes to the given sinks instead; for tests.
  Logger(Sink out, Sink err);

  template <class... A>
  void Info(const A&... args) const { Line(out_, "[INFO]  ", __LINE__, JoinSpaced(args...)); }
  template <class... A>
  void Warn(const A&... args) const { Line(out_, "[WARN]  ", __LINE__, JoinSpaced(args...)); }
  template <class... A>
  void Debug(const A&... args) const { Line(out_, "[DEBUG] ", __LINE__, JoinSpaced(args...)); }
  template <class... A>
  void Error(const A&... args) const { Line(err_, "[ERROR] ", __LINE__, JoinSpaced(args...)); }
  // Writes on the error logger, then ends the process with status 1.
  template <class... A>
  [[noreturn]] void Fatal(const A&... args) const {
    Line(err_, "[ERROR] ", __LINE__, JoinFatal(args...));
    Exit();
  }

 private:
  void Line(const Sink& sink, std::string_view prefix, int line, const std::string& message) const;
  [[noreturn]] static void Exit();

  Sink out_;
  Sink err_;
};

std::shared_ptr<Logger> New();

// The plain log on standard error: local date and time, one space, the
// message. The loader, the scenario scan and the autosave write through it.
void Plain(std::string_view message);

// Replaces the plain log's sink (nullptr restores standard error); for tests.
void SetPlainSink(Sink sink);

}  // namespace veltra::logger
