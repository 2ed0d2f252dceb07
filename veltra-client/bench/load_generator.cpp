// Loopback load generator: starts the built server, loads a large world
// for it to tick, plays a fixed number of connections for a fixed time,
// checks the final state and prints what it measured. Exits 1 when the
// server died, a request got no reply or the final check failed.
//
//   load_generator --connections 64 --seconds 60 --buildings 100000

#include <charconv>
#include <iostream>
#include <string>

#include "common/platform/flags.h"
#include "tests/support/load/load_run.h"

namespace {

bool Number(const std::string& text, std::size_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::string connections = "64", seconds = "60", buildings = "100000", pause = "0", timeout = "120", binary, data;
  veltra::platform::FlagSet flags(argc > 0 ? argv[0] : "load_generator");
  flags.String("connections", &connections, "Number of game connections");
  flags.String("seconds", &seconds, "How long the connections play");
  flags.String("buildings", &buildings, "Buildings of the large world the server ticks");
  flags.String("pause-ms", &pause, "Pause between two requests of one connection, in milliseconds");
  flags.String("reply-timeout-s", &timeout, "Seconds a reply may take before it counts as lost");
  flags.String("server", &binary, "The veltra-client binary (the built one when empty)");
  flags.String("data", &data, "Folder with Data/ and Mods/ of the load game data (the fixture when empty)");
  flags.ParseOrExit(argc, argv);

  veltra::load::LoadOptions options;
  std::size_t secs = 0, ms = 0, wait = 0;
  if (!Number(connections, options.connections) || options.connections == 0 || !Number(seconds, secs) ||
      !Number(buildings, options.buildings) || !Number(pause, ms) || !Number(timeout, wait) || wait == 0) {
    std::cerr << "load_generator: --connections, --seconds, --buildings, --pause-ms and --reply-timeout-s take "
                 "whole numbers\n"
              << flags.Usage();
    return 2;
  }
  options.duration = std::chrono::seconds(secs);
  options.play.pause = std::chrono::milliseconds(ms);
  options.play.replyTimeout = std::chrono::seconds(wait);
  options.binary = binary;
  if (!data.empty()) options.dataRoot = data;

  const auto report = veltra::load::RunLoad(options);
  std::cout << veltra::load::FormatReport(report);
  return report.Ok() ? 0 : 1;
}
