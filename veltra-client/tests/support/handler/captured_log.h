/*
 * Hands tests a real logger whose two sinks both end in Keep, which copies each line under a mutex
 * that Has and Lines take as well.
 */
#pragma once
// A logger for handler tests that keeps every line it is given.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/logger/logger.h"

namespace veltra::handler::testing {

class CapturedLog {
 public:
  CapturedLog()
      : log(std::make_shared<logger::Logger>([this](std::string_view l) { Keep(l); },
                                             [this](std::string_view l) { Keep(l); })) {}
  // The sinks hold this object's address, so a copy would share the logger while its lines still
  // went to the first object.
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Whether some line holds the text.
  bool Has(std::string_view text) const {
    std::lock_guard lock(mu_);
    for (const auto& l : lines_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

  // Sharing this pointer keeps the logger alive but not the CapturedLog, which must outlive all
  // logging through it.
  const std::shared_ptr<logger::Logger> log;

 private:
  void Keep(std::string_view line) {
    std::lock_guard lock(mu_);
    lines_.emplace_back(line);
  }
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace veltra::handler::testing
