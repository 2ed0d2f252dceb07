#pragma once

#include <cstdint>
#include <string>

namespace veltra::entity {

// The player's one active research, shared by all its research buildings.
// Guarded by the player's lock.
struct ResearchProgress {
  std::string TechID;
  // Unix milliseconds; nothing sets it and it is not saved, so it stays 0.
  std::int64_t StartTime = 0;
  // Completed cycles. The tick adds exactly 1 per cycle, so it holds whole
  // numbers; messages send it truncated to a signed 64-bit integer.
  double Progress = 0;

  friend bool operator==(const ResearchProgress&, const ResearchProgress&) = default;
};

}  // namespace veltra::entity
