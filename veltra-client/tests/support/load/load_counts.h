#pragma once
// What the connections of a load run did, summed over all of them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace veltra::load {

struct RequestCounts {
  std::uint64_t sent = 0;
  std::uint64_t succeeded = 0;  // answered with code 0 (or a data-only reply)
  std::uint64_t failed = 0;     // answered with a failure code
  std::uint32_t maxUs = 0;      // the longest round trip
};

struct LoadCounts {
  std::map<std::uint32_t, RequestCounts> requests;  // by request id
  // Requests that got no reply in time; those during which pushes reached
  // the connection may have been dropped by its full send queue.
  std::uint64_t unanswered = 0;
  std::uint64_t unansweredWithPushes = 0;
  std::uint64_t pushes = 0;
  std::vector<std::uint32_t> roundTripsUs;  // of every answered request
  std::vector<std::string> faults;

  std::uint64_t Sent() const;
  std::uint64_t Answered() const;
  void Add(const LoadCounts& other);
  // The round trip at that fraction (0.5, 0.99) of the sorted times, in
  // microseconds; 0 when nothing was answered.
  std::uint32_t RoundTripUs(double fraction) const;
};

}  // namespace veltra::load
