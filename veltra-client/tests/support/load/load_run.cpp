/*
 * Carries a load run from the start of the server to a text report. RunLoad starts the server,
 * writes a large world into its saves folder, opens the connections and has the first one load
 * that world. Each player then runs on its own thread while a sampler thread reads the server's
 * memory from /proc. Once all threads are joined, the final state is checked, the counts are
 * summed and the server is stopped. Problems become texts in the report's faults, and FormatReport
 * prints them along with the figures.
 */
#include "tests/support/load/load_run.h"

#include <signal.h>

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "tests/support/load/load_check.h"
#include "tests/support/load/load_world_save.h"
#include "tests/support/server_process.h"

namespace veltra::load {
namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/<pid>/status in KiB ("VmHWM", "VmRSS"); 0 when unreadable.
std::uint64_t StatusKiB(pid_t pid, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The colon test keeps a field from matching a longer name that begins with it. For "VmRSS:
    // 2048 kB", stoull skips the blanks, stops at the unit and gives 2048.
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stoull(line.substr(field.size() + 1));
  }
  return 0;
}

// A wait of zero makes this a poll: no exit status yet means the process still runs.
bool Running(test_support::ServerProcess& server) { return !server.WaitForExit(0ms).has_value(); }

// Requests whose success shows the mix did real work; a run in which one of
// them never succeeded has tested less than it claims.
constexpr std::uint32_t kMustSucceed[] = {1001, 2001, 2003, 2005, 2015, 3001, 3003, 3005,
                                          4001, 5001, 5003, 5007, 5009, 6003, 6005};

}  // namespace

LoadReport RunLoad(const LoadOptions& options) {
  LoadReport report;
  report.connections = options.connections;
  auto fault = [&](std::string text) { report.faults.push_back(std::move(text)); };

  auto server = test_support::ServerProcess::Start(
      {.args = {"--data-dir", (options.dataRoot / "Data").string(), "--mods-dir", (options.dataRoot / "Mods").string()},
       .binary = options.binary});
  if (!server) {
    fault("start server: " + server.error().text);
    return report;
  }
  auto& proc = **server;
  const auto port = proc.WaitForPort(60s);
  if (!port) {
    fault("the server gave no port");
    return report;
  }
  // The folder lies under the server's own home, which exists only once the process has been
  // started, so the world is written after the start and fetched by request 6005.
  const auto savesDir = proc.Home() / ".config" / "veltra-client" / "saves";
  auto world = WriteWorldSave(savesDir, kWorldSlot, options.buildings);
  if (!world) {
    fault(world.error().text);
    return report;
  }
  report.buildings = world->buildings;
  report.conveyors = world->conveyors;

  PlayOptions play = options.play;
  // Must round as BuildSyntheticGame does, ten buildings to a block: 25 buildings give 3 blocks,
  // so the players may name b0_ to b2_.
  play.worldBlocks = (options.buildings + 9) / 10;
  PlayShared shared;
  std::vector<std::unique_ptr<LoadPlayer>> players;
  // The first connection that fails to open ends the loop, and its fault keeps the play below from
  // starting.
  for (std::size_t i = 0; i < options.connections; ++i) {
    auto conn = LoadConnection::Open(*port);
    if (!conn) {
      fault("connection " + std::to_string(i) + ": " + conn.error().text);
      break;
    }
    // The roles follow the order of opening, so a run with a single connection has a loader but no
    // saver.
    const PlayRole role = i == 0 ? PlayRole::kLoader : i == 1 ? PlayRole::kSaver : PlayRole::kPlayer;
    players.push_back(std::make_unique<LoadPlayer>(i, role, std::move(*conn), play, shared));
  }
  // The large world first: every other connection logs in to its player.
  if (players.empty() || !players[0]->Request(6005, R"({"saveId":")" + std::string(kWorldSlot) + R"("})")) {
    fault("the large world did not load");
  }

  // A fault so far skips the play, but the code after this block still runs, so the server is
  // stopped and its exit status recorded.
  if (report.faults.empty()) {
    const auto start = Clock::now();
    const auto until = start + options.duration;
    {
      // Both the players and the sampler are joined by the end of this scope, so the code below
      // reads the report, counts and conveyors without a lock.
      std::vector<std::jthread> threads;
      for (auto& p : players) threads.emplace_back([&p, until] { p->Play(until); });
      // A zero reading leaves endRssKiB at its last good value. The one-third sample is the first
      // taken at or after that moment, about 6.7 s into a 20 s run, and is retried while it is
      // still 0.
      std::jthread sampler([&](std::stop_token stop) {
        std::mutex mu;
        std::condition_variable_any wake;
        const auto third = start + options.duration / 3;
        std::unique_lock lock(mu);
        while (!stop.stop_requested()) {
          const auto rss = StatusKiB(proc.Pid(), "VmRSS");
          if (rss != 0) report.endRssKiB = rss;
          if (report.thirdRssKiB == 0 && Clock::now() >= third) report.thirdRssKiB = rss;
          // The predicate is never true, so the wait ends by the 250 ms timeout or at once on a
          // stop request.
          wake.wait_for(lock, stop, 250ms, [] { return false; });
        }
      });
      threads.clear();  // joins the players; the sampler stops when it goes
    }
    // Can exceed the asked duration, since players are joined only after finishing what they were
    // doing at the deadline.
    report.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);

    // Includes conveyors that were deleted again, as each player lists every one it made. The
    // check asks its questions over the first player's connection, so it needs a live server.
    std::vector<MadeConveyor> made;
    for (const auto& p : players) made.insert(made.end(), p->Conveyors().begin(), p->Conveyors().end());
    if (Running(proc)) {
      for (auto& text : CheckFinalState(*players[0], made, savesDir)) fault(std::move(text));
    }
  }

  for (const auto& p : players) {
    report.counts.Add(p->Counts());
    std::uint64_t ok = 0;
    for (const auto& [id, c] : p->Counts().requests) ok += c.succeeded;
    // One success is not enough: the loader already has one from loading the world before play
    // began.
    if (ok < 2) fault("connection did little: " + std::to_string(ok) + " successful requests");
  }
  for (auto& text : report.counts.faults) fault(text);
  // Missing successes are looked for only in a run without other faults, where they are not just a
  // consequence of an earlier failure.
  if (report.faults.empty()) {
    for (auto id : kMustSucceed)
      if (report.counts.requests[id].succeeded == 0) fault("no request " + std::to_string(id) + " succeeded");
  }

  // The peak has to be read before the stop, because an ended process no longer reports its memory
  // in /proc.
  report.peakRssKiB = StatusKiB(proc.Pid(), "VmHWM");
  if (!Running(proc)) {
    fault("the server died during the run");
  } else {
    proc.Signal(SIGTERM);
  }
  report.exitStatus = proc.WaitForExit(300s);
  // An empty status also compares unequal to 0, so a server that has not exited within the 300 s
  // is a fault, shown as "none".
  if (report.exitStatus != 0)
    fault("the server's exit status is " + (report.exitStatus ? std::to_string(*report.exitStatus) : "none"));
  // The comparison is in KiB but the text rounds down to MiB, so a small excess can print the same
  // number twice.
  if (options.maxPeakRssKiB != 0 && report.peakRssKiB > options.maxPeakRssKiB)
    fault(fmt::format("the server's peak memory {} MiB is above {} MiB", report.peakRssKiB / 1024,
                      options.maxPeakRssKiB / 1024));
  return report;
}

// Also works for a run that ended early: elapsed is then 0, and the rate is printed as 0 instead
// of dividing by it.
std::string FormatReport(const LoadReport& r) {
  const double seconds = static_cast<double>(r.elapsed.count()) / 1000.0;
  const auto& c = r.counts;
  std::uint64_t failed = 0;
  for (const auto& [id, n] : c.requests) failed += n.failed;
  std::string out = fmt::format("load: {} connections for {:.1f} s on a world of {} buildings and {} conveyors\n",
                                r.connections, seconds, r.buildings, r.conveyors);
  out += fmt::format(
      "requests: {} sent, {} answered ({} with a failure reply), {} unanswered ({} while pushes came), "
      "{:.0f} per second; {} pushes\n",
      c.Sent(), c.Answered(), failed, c.unanswered, c.unansweredWithPushes,
      seconds > 0 ? static_cast<double>(c.Answered()) / seconds : 0.0, c.pushes);
  out += fmt::format("round trip: p50 {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms\n", c.RoundTripUs(0.5) / 1000.0,
                     c.RoundTripUs(0.99) / 1000.0, c.RoundTripUs(1.0) / 1000.0);
  out += fmt::format("server memory: peak {} MiB; resident {} MiB a third through, {} MiB at the end\n",
                     r.peakRssKiB / 1024, r.thirdRssKiB / 1024, r.endRssKiB / 1024);
  out += "per request (sent/ok/failed/longest ms):";
  // An entry such as " 1001:5/4/1/12" reads as five sent, four succeeded, one failed, and 12 ms
  // for the longest.
  for (const auto& [id, n] : c.requests)
    out += fmt::format(" {}:{}/{}/{}/{:.0f}", id, n.sent, n.succeeded, n.failed, n.maxUs / 1000.0);
  out += "\n";
  for (const auto& f : r.faults) out += "FAULT: " + f + "\n";
  out += r.Ok() ? "load: ok\n" : "load: FAILED\n";
  return out;
}

}  // namespace veltra::load
