/*
 * Merges the counts of single connections into totals for the run. Round trips are kept one by
 * one, since a percentile of the whole cannot be worked out from the percentiles of its parts.
 */
#include "tests/support/load/load_counts.h"

#include <algorithm>

namespace veltra::load {

std::uint64_t LoadCounts::Sent() const {
  std::uint64_t n = 0;
  for (const auto& [id, c] : requests) n += c.sent;
  return n;
}

std::uint64_t LoadCounts::Answered() const {
  std::uint64_t n = 0;
  for (const auto& [id, c] : requests) n += c.succeeded + c.failed;
  return n;
}

void LoadCounts::Add(const LoadCounts& other) {
  for (const auto& [id, c] : other.requests) {
    // Creates a zeroed row for a request id not seen before.
    auto& mine = requests[id];
    mine.sent += c.sent;
    mine.succeeded += c.succeeded;
    mine.failed += c.failed;
    mine.maxUs = std::max(mine.maxUs, c.maxUs);
  }
  unanswered += other.unanswered;
  unansweredWithPushes += other.unansweredWithPushes;
  pushes += other.pushes;
  roundTripsUs.insert(roundTripsUs.end(), other.roundTripsUs.begin(), other.roundTripsUs.end());
  faults.insert(faults.end(), other.faults.begin(), other.faults.end());
}

std::uint32_t LoadCounts::RoundTripUs(double fraction) const {
  if (roundTripsUs.empty()) return 0;
  std::vector<std::uint32_t> sorted = roundTripsUs;
  // With 200 times, 0.5 gives index 100 and 0.99 gives 198; 1.0 would give 200 and is held to 199.
  const auto at = std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size())));
  // Puts only the wanted element in its sorted place, which is cheaper than a full sort.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
  return sorted[at];
}

}  // namespace veltra::load
