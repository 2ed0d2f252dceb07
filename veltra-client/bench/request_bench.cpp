// Round trips of requests to the real server over loopback: the building
// detail (2015) beside one of the smallest requests the server answers, the
// settings read (8001), first with a world of one block and then while a
// world of 100k buildings ticks. The table sets the loaded figures beside
// one tick of that world (tick_bench), which bounds the wait a request can
// have behind the tick's lock. The measuring connection is bound but not
// registered for pushes: a second connection takes the pushes and drains
// them, as the interface's would.
//
// Then the settings read every 10 ms on a connection that the state pushes
// of a few hundred buildings reach, beside the same on an unbound
// connection while another one takes the pushes: a reply must not wait
// behind a push that went out before it.

#include <benchmark/benchmark.h>

#include <optional>
#include <random>
#include <thread>

#include "bench/world_server.h"

namespace veltra::bench {
namespace {

void BM_RoundTrip(benchmark::State& state) {
  const auto buildings = static_cast<std::size_t>(state.range(0));
  const int pairs = static_cast<int>(state.range(1));
  for (auto _ : state) {
    auto server = StartWorldServer(buildings);
    if (!server) return state.SkipWithError(server.error().text.c_str());
    load::LoadConnection& pushed = *server->loader;
    auto measured = load::LoadConnection::Open(server->port);
    if (!measured) return state.SkipWithError("connect");
    // The loader logs in last, so the pushes go to it.
    if (!(*measured)->Ask(1001, kLogin) || !pushed.Ask(1001, kLogin)) return state.SkipWithError("log-in");

    auto drain = Drain(pushed);
    std::this_thread::sleep_for(2s);  // ticks running, first pushes out

    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> pause(0, 4000);
    std::uniform_int_distribution<std::size_t> block(0, (buildings + 9) / 10 - 1);
    std::vector<double> detail, echo;
    bool failed = false;
    for (int i = 0; i < pairs && !failed; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
      const double d =
          Timed(**measured, 2015, R"({"buildingId":"b)" + std::to_string(block(rng)) + R"(_smelt"})");
      std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
      const double e = Timed(**measured, 8001, "{}");
      failed = d < 0 || e < 0;
      detail.push_back(d);
      echo.push_back(e);
    }
    drain.request_stop();
    drain.join();
    server->Stop();
    if (failed) return state.SkipWithError("a request failed");
    state.counters["detail_p50_ms"] = Percentile(detail, 0.5);
    state.counters["detail_p99_ms"] = Percentile(detail, 0.99);
    state.counters["echo_p50_ms"] = Percentile(echo, 0.5);
    state.counters["echo_p99_ms"] = Percentile(echo, 0.99);
    state.counters["pairs"] = static_cast<double>(pairs);
  }
}

// The settings read every 10 ms for `requests` rounds. With `pushed` the
// measuring connection logs in and so takes the world's pushes (4003 every
// fifth tick, 4004 on every change); without, it stays unbound and the
// loader takes them.
void BM_RoundTripBesidePushes(benchmark::State& state) {
  const auto buildings = static_cast<std::size_t>(state.range(0));
  const bool pushed = state.range(1) != 0;
  const int requests = static_cast<int>(state.range(2));
  for (auto _ : state) {
    auto server = StartWorldServer(buildings);
    if (!server) return state.SkipWithError(server.error().text.c_str());
    auto measured = load::LoadConnection::Open(server->port);
    if (!measured) return state.SkipWithError("connect");
    if (!server->loader->Ask(1001, kLogin) || (pushed && !(*measured)->Ask(1001, kLogin)))
      return state.SkipWithError("log-in");

    std::optional<std::jthread> drain;
    if (!pushed) drain = Drain(*server->loader);
    std::this_thread::sleep_for(2s);  // ticks running, first pushes out

    std::vector<double> rounds;
    const std::uint64_t pushesBefore = (*measured)->Pushes();
    auto next = Clock::now();
    for (int i = 0; i < requests; ++i) {
      next += 10ms;
      std::this_thread::sleep_until(next);
      const double ms = Timed(**measured, 8001, "{}");
      if (ms < 0) break;
      rounds.push_back(ms);
    }
    const std::uint64_t pushes = (*measured)->Pushes() - pushesBefore;
    drain.reset();
    server->Stop();
    if (rounds.size() != static_cast<std::size_t>(requests)) return state.SkipWithError("a request failed");
    if (pushed != (pushes > 0)) return state.SkipWithError("pushes did not reach only the pushed connection");
    state.counters["p50_ms"] = Percentile(rounds, 0.5);
    state.counters["p99_ms"] = Percentile(rounds, 0.99);
    state.counters["pushes"] = static_cast<double>(pushes);
  }
}

}  // namespace

BENCHMARK(BM_RoundTrip)->Args({10, 2000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->Args({100'000, 1500})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripBesidePushes)->Args({300, 0, 2000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripBesidePushes)->Args({300, 1, 2000})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
