// Requests to the real server while a large world ticks with its state
// pushes flowing, and while that world is saved to the autosave slot (6003,
// the same save the autosave task makes): the building detail of a building
// in the ticking world (2015) and the settings read (8001) at random
// moments, and the tick period, read from the server tick that the
// heartbeat (1003) reports every 20 ms on a connection of its own. The same
// run against a world of one block is the idle reference.
//
// The bench's threads ask for quick wake-ups (bench/quick_wakeups.h), so a
// round trip's tail is the server's, not the bench's wait for a core.
//
// Connections: the measuring one and the heartbeat's are bound but not
// registered for pushes; the loader logs in last and so takes the pushes,
// drained as the interface's would be; the saver asks for the saves.

#include <benchmark/benchmark.h>
#include <boost/json/serialize.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "bench/quick_wakeups.h"
#include "bench/world_server.h"

namespace veltra::bench {
namespace {

using Ms = std::chrono::duration<double, std::milli>;

// The server tick the heartbeat saw, with the time it was asked.
struct TickSample {
  Clock::time_point at;
  std::uint64_t tick = 0;
};

class TickWatch {
 public:
  explicit TickWatch(load::LoadConnection& conn)
      : thread_([this, &conn](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const auto at = Clock::now();
            if (auto reply = conn.Ask(1003, R"({"clientTime":0})"); reply && reply->contains("serverTick")) {
              std::lock_guard lock(mu_);
              samples_.push_back({at, reply->at("serverTick").to_number<std::uint64_t>()});
            }
            std::this_thread::sleep_until(at + 20ms);
          }
        }) {}

  // Mean milliseconds per tick between two moments, and the longest time
  // the counter stood still (to the heartbeat's 20 ms).
  std::pair<double, double> Period(Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(mu_);
    const TickSample* first = nullptr;
    const TickSample* last = nullptr;
    double longest = 0;
    const TickSample* changed = nullptr;
    for (const TickSample& s : samples_) {
      if (s.at < from || s.at > to) continue;
      if (!first) first = changed = &s;
      if (s.tick != changed->tick) {
        longest = std::max(longest, Ms(s.at - changed->at).count());
        changed = &s;
      }
      last = &s;
    }
    if (!first || last->tick == first->tick) return {0, 0};
    return {Ms(last->at - first->at).count() / static_cast<double>(last->tick - first->tick), longest};
  }

 private:
  std::mutex mu_;
  std::vector<TickSample> samples_;
  std::jthread thread_;
};

struct Rounds {
  std::vector<double> detail, settings;
  // What failed first; empty while nothing did.
  std::string failed;

  // One detail and one settings read, each after a random pause of up to 4 ms.
  void Once(load::LoadConnection& conn, std::mt19937_64& rng, std::size_t blocks) {
    std::uniform_int_distribution<int> pause(0, 4000);
    std::uniform_int_distribution<std::size_t> block(0, blocks - 1);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    detail.push_back(Ask(conn, 2015, R"({"buildingId":"b)" + std::to_string(block(rng)) + R"(_smelt"})"));
    std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    settings.push_back(Ask(conn, 8001, "{}"));
  }

 private:
  double Ask(load::LoadConnection& conn, std::uint32_t msgId, const std::string& payload) {
    const auto start = Clock::now();
    auto reply = conn.Ask(msgId, payload);
    const double ms = Ms(Clock::now() - start).count();
    if (failed.empty() && !reply) failed = std::to_string(msgId) + ": " + reply.error().text;
    if (failed.empty() && reply->contains("code") && test_support::Code(*reply) != 0)
      failed = std::to_string(msgId) + " answered " + boost::json::serialize(*reply);
    return ms;
  }
};

// Args: buildings, request pairs while it ticks, saves to time.
void BM_BusyWorld(benchmark::State& state) {
  const auto buildings = static_cast<std::size_t>(state.range(0));
  const int pairs = static_cast<int>(state.range(1));
  const int saves = static_cast<int>(state.range(2));
  const std::size_t blocks = (buildings + 9) / 10;
  for (auto _ : state) {
    auto server = StartWorldServer(buildings);
    if (!server) return state.SkipWithError(server.error().text.c_str());
    // After the server started, which keeps the system's turns, and before
    // the bench's connections start their threads.
    const QuickWakeups quick;
    auto measured = load::LoadConnection::Open(server->port);
    auto beat = load::LoadConnection::Open(server->port);
    auto saver = load::LoadConnection::Open(server->port);
    if (!measured || !beat || !saver) return state.SkipWithError("connect");
    if (!(*measured)->Ask(1001, kLogin) || !(*beat)->Ask(1001, kLogin) || !(*saver)->Ask(1001, kLogin) ||
        !server->loader->Ask(1001, kLogin))
      return state.SkipWithError("log-in");

    auto drain = Drain(*server->loader);
    TickWatch ticks(**beat);
    std::this_thread::sleep_for(3s);  // ticks running, first pushes out

    std::mt19937_64 rng(7);
    Rounds ticking;
    const std::uint64_t pushesBefore = server->loader->Pushes();
    const auto tickFrom = Clock::now();
    for (int i = 0; i < pairs && ticking.failed.empty(); ++i) ticking.Once(**measured, rng, blocks);
    const auto tickTo = Clock::now();
    const std::uint64_t pushes = server->loader->Pushes() - pushesBefore;

    // Saves one after another; requests run only while one is under way.
    Rounds saving;
    double saveMs = 0, periodSum = 0, longestGap = 0;
    for (int i = 0; i < saves && saving.failed.empty(); ++i) {
      std::atomic<bool> done = false;
      const auto from = Clock::now();
      auto saved = std::async(std::launch::async, [&]() -> std::string {
        auto reply = (*saver)->Ask(6003, R"({"saveId":"autosave","name":"自动存档"})", 1800s);
        done = true;
        if (!reply) return reply.error().text;
        return test_support::Code(*reply) == 0 ? "" : boost::json::serialize(*reply);
      });
      while (!done && saving.failed.empty()) saving.Once(**measured, rng, blocks);
      if (auto failure = saved.get(); !failure.empty()) return state.SkipWithError(("save: " + failure).c_str());
      const auto to = Clock::now();
      saveMs += Ms(to - from).count();
      const auto [period, gap] = ticks.Period(from, to);
      periodSum += period;
      longestGap = std::max(longestGap, gap);
    }
    const auto [tickPeriod, tickGap] = ticks.Period(tickFrom, tickTo);
    drain.request_stop();
    drain.join();
    server->Stop();
    if (!ticking.failed.empty()) return state.SkipWithError(("while ticking, " + ticking.failed).c_str());
    if (!saving.failed.empty()) return state.SkipWithError(("while saving, " + saving.failed).c_str());
    if (pushes == 0) return state.SkipWithError("no pushes reached the loader");

    state.counters["pushes"] = static_cast<double>(pushes);
    state.counters["detail_p50_ms"] = Percentile(ticking.detail, 0.5);
    state.counters["detail_p99_ms"] = Percentile(ticking.detail, 0.99);
    state.counters["settings_p99_ms"] = Percentile(ticking.settings, 0.99);
    state.counters["period_ms"] = tickPeriod;
    state.counters["longest_gap_ms"] = tickGap;
    if (saves > 0) {
      state.counters["save_ms"] = saveMs / saves;
      state.counters["save_rounds"] = static_cast<double>(saving.detail.size());
      state.counters["save_detail_p99_ms"] = Percentile(saving.detail, 0.99);
      state.counters["save_settings_p99_ms"] = Percentile(saving.settings, 0.99);
      state.counters["save_period_ms"] = periodSum / saves;
      state.counters["save_longest_gap_ms"] = longestGap;
    }
  }
}

}  // namespace

BENCHMARK(BM_BusyWorld)->Args({10, 2000, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyWorld)->Args({1'000'000, 1000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
