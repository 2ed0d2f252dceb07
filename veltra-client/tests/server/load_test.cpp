// The server under a bounded load: 64 connections play one game for 20 s
// while the tick runs a world of 20k buildings. Every request is answered,
// the server stays up within its memory, and the final state is sound.

#include <gtest/gtest.h>

#include <iostream>

#include "tests/support/load/load_run.h"

namespace veltra::load {
namespace {

TEST(LoadTest, SixtyFourConnectionsOnALargeWorld) {
  LoadOptions options{.connections = 64, .duration = std::chrono::seconds(20), .buildings = 20'000};
  // Sanitizer builds take several times the memory; the bound is there to
  // catch growth without end, not to measure.
  options.maxPeakRssKiB = std::uint64_t{3} << 20;
  // A shared machine runs sanitizer builds slowly; a reply still has to come.
  options.play.replyTimeout = std::chrono::seconds(60);
  const LoadReport report = RunLoad(options);
  std::cout << FormatReport(report);
  EXPECT_TRUE(report.Ok()) << FormatReport(report);
  EXPECT_GT(report.counts.Answered(), report.connections * 10);
}

}  // namespace
}  // namespace veltra::load
