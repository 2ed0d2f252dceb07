#pragma once
// A bounded load run on the loopback interface: starts the real server on
// the load game data, gives it a large world to tick, plays a fixed number
// of connections for a fixed time, checks the final state, stops the
// server and reports.
//
//   auto report = RunLoad({.connections = 64, .duration = 20s, .buildings = 20'000});
//   std::cout << FormatReport(report);
//   return report.Ok() ? 0 : 1;

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/load/load_counts.h"
#include "tests/support/load/load_player.h"

namespace veltra::load {

struct LoadOptions {
  std::size_t connections = 64;
  std::chrono::milliseconds duration{20'000};
  std::size_t buildings = 20'000;  // of the large world
  // Holds Data/ and Mods/ with the game data of the synthetic worlds.
  std::filesystem::path dataRoot = std::filesystem::path(VELTRA_FIXTURES_DIR) / "load";
  std::filesystem::path binary;  // the built server when empty
  PlayOptions play;
  std::uint64_t maxPeakRssKiB = 0;  // a higher server peak fails the run; 0: no limit
};

struct LoadReport {
  std::size_t connections = 0;
  std::size_t buildings = 0;
  std::size_t conveyors = 0;
  LoadCounts counts;
  std::chrono::milliseconds elapsed{0};  // the connections' playing time
  // The server's resident memory: its peak (VmHWM) before the stop, and
  // samples a third of the way through the run and at its end.
  std::uint64_t peakRssKiB = 0;
  std::uint64_t thirdRssKiB = 0;
  std::uint64_t endRssKiB = 0;
  std::optional<int> exitStatus;
  // Everything that fails the run: lost replies, a dead server, a failed
  // check, a request kind that never once succeeded.
  std::vector<std::string> faults;

  bool Ok() const { return faults.empty(); }
};

LoadReport RunLoad(const LoadOptions& options);
std::string FormatReport(const LoadReport& report);

}  // namespace veltra::load
