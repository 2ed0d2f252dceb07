// Start-up of the game server on the shipped game data until its "PORT:"
// line, beside starting /bin/true to its exit through the same process
// machinery: the floor of starting any program.

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/server_process.h"

namespace veltra::bench {
namespace {

using Clock = std::chrono::steady_clock;

void BM_StartUp(benchmark::State& state) {
  const std::filesystem::path resources = std::filesystem::path(VELTRA_SOURCE_DIR) / "resources";
  for (auto _ : state) {
    const auto start = Clock::now();
    auto server = test_support::ServerProcess::Start(
        {.args = {"--data-dir", (resources / "Data").string(), "--mods-dir", (resources / "Mods").string()}});
    if (!server) {
      state.SkipWithError(server.error().text.c_str());
      break;
    }
    if (!(*server)->WaitForPort()) {
      state.SkipWithError("no PORT: line");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    (*server)->Signal(SIGTERM);
    (*server)->WaitForExit();
  }
}

void BM_TrueStartAndExit(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    auto proc = test_support::ServerProcess::Start({.binary = "/bin/true"});
    if (!proc || (*proc)->WaitForExit() != 0) {
      state.SkipWithError("/bin/true did not run");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

}  // namespace

BENCHMARK(BM_StartUp)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrueStartAndExit)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
