// Round trips of requests to the real server over loopback: the building
// detail (2015) beside the smallest request the server answers, the
// settings read (8001; the heartbeat gets no answer), first with a world of
// one block and then while a world of 100k buildings ticks. The table sets
// the loaded figures beside one tick of that world (tick_bench), which bounds
// the wait a request can have behind the tick's lock.
//
// The measuring connection is bound but not registered for pushes: a second
// connection takes the pushes and drains them, as the interface's would.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "bench/load_connection.h"
#include "bench/load_player.h"
#include "bench/load_world_save.h"
#include "tests/support/game_session.h"
#include "tests/support/server_process.h"

namespace veltra::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const fs::path kData = fs::path(VELTRA_FIXTURES_DIR) / "load";

double Percentile(std::vector<double> v, double fraction) {
  if (v.empty()) return 0;
  const auto at = std::min(v.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at];
}

// Milliseconds of one round trip; negative when it failed.
double Timed(LoadConnection& conn, std::uint32_t msgId, const std::string& payload) {
  const auto start = Clock::now();
  auto reply = conn.Ask(msgId, payload);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!reply || (reply->contains("code") && test_support::Code(*reply) != 0)) return -1;  // 8002 has no code
  return ms;
}

void BM_RoundTrip(benchmark::State& state) {
  const auto buildings = static_cast<std::size_t>(state.range(0));
  const int pairs = static_cast<int>(state.range(1));
  for (auto _ : state) {
    auto server = test_support::ServerProcess::Start(
        {.args = {"--data-dir", (kData / "Data").string(), "--mods-dir", (kData / "Mods").string()}});
    if (!server) return state.SkipWithError(server.error().text.c_str());
    auto port = (*server)->WaitForPort(60s);
    if (!port) return state.SkipWithError("no port");
    if (!WriteWorldSave((*server)->Home() / ".config" / "veltra-client" / "saves", kWorldSlot, buildings))
      return state.SkipWithError("world save");
    auto pushed = LoadConnection::Open(*port);
    auto measured = LoadConnection::Open(*port);
    if (!pushed || !measured) return state.SkipWithError("connect");
    const std::string login = R"({"username":")" + std::string(kLoadUsername) + R"("})";
    if (!(*pushed)->Ask(6005, R"({"saveId":")" + std::string(kWorldSlot) + R"("})", 120s) ||
        !(*measured)->Ask(1001, login) || !(*pushed)->Ask(1001, login))
      return state.SkipWithError("load and log-in");

    std::atomic<bool> done = false;
    std::jthread drain([&] {
      while (!done) {
        (void)(*pushed)->Ask(8001);
        std::this_thread::sleep_for(100ms);
      }
    });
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
    done = true;
    drain.join();
    (*server)->Signal(SIGTERM);
    (void)(*server)->WaitForExit(300s);
    if (failed) return state.SkipWithError("a request failed");
    state.counters["detail_p50_ms"] = Percentile(detail, 0.5);
    state.counters["detail_p99_ms"] = Percentile(detail, 0.99);
    state.counters["echo_p50_ms"] = Percentile(echo, 0.5);
    state.counters["echo_p99_ms"] = Percentile(echo, 0.99);
    state.counters["pairs"] = static_cast<double>(pairs);
  }
}

}  // namespace

BENCHMARK(BM_RoundTrip)->Args({10, 2000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->Args({100'000, 1500})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
