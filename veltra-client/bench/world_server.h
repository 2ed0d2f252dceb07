#pragma once
// What the benchmarks that talk to the real server share: the server over
// the load fixture with a synthetic world loaded and ticking, a timed round
// trip, a percentile, and a thread that drains a connection's pushes.

#include <signal.h>

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/game_session.h"
#include "tests/support/load/load_connection.h"
#include "tests/support/load/load_player.h"
#include "tests/support/load/load_world_save.h"
#include "tests/support/server_process.h"

namespace veltra::bench {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline double Percentile(std::vector<double> v, double fraction) {
  if (v.empty()) return 0;
  const auto at = std::min(v.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at];
}

inline double Mean(const std::vector<double>& v) {
  if (v.empty()) return 0;
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// Milliseconds of one round trip; negative when it failed.
inline double Timed(load::LoadConnection& conn, std::uint32_t msgId, const std::string& payload) {
  const auto start = Clock::now();
  auto reply = conn.Ask(msgId, payload);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!reply || (reply->contains("code") && test_support::Code(*reply) != 0)) return -1;  // 8002 has no code
  return ms;
}

inline const std::string kLogin = R"({"username":")" + std::string(load::kLoadUsername) + R"("})";

// The real server over the load fixture, with a synthetic world of about
// `buildings` in its saves, loaded (and so bound and ticking) on `loader`.
struct WorldServer {
  std::unique_ptr<test_support::ServerProcess> process;
  std::unique_ptr<load::LoadConnection> loader;
  std::uint16_t port = 0;

  void Stop() {
    process->Signal(SIGTERM);
    (void)process->WaitForExit(300s);
  }
};

inline Result<WorldServer> StartWorldServer(std::size_t buildings) {
  const std::filesystem::path data = std::filesystem::path(VELTRA_FIXTURES_DIR) / "load";
  // VELTRA_BENCH_SERVER names another server binary, to measure an older
  // build with the same benchmark.
  const char* binary = std::getenv("VELTRA_BENCH_SERVER");
  auto server = test_support::ServerProcess::Start(
      {.args = {"--data-dir", (data / "Data").string(), "--mods-dir", (data / "Mods").string()},
       .binary = binary ? binary : ""});
  if (!server) return std::unexpected(server.error());
  auto port = (*server)->WaitForPort(60s);
  if (!port) return Fail("no port");
  if (!load::WriteWorldSave((*server)->Home() / ".config" / "veltra-client" / "saves", load::kWorldSlot, buildings))
    return Fail("world save");
  auto loader = load::LoadConnection::Open(*port);
  if (!loader) return std::unexpected(loader.error());
  auto loaded = (*loader)->Ask(6005, R"({"saveId":")" + std::string(load::kWorldSlot) + R"("})", 300s);
  if (!loaded) return Fail("load: " + loaded.error().text);
  if (test_support::Code(*loaded) != 0) return Fail("load refused: " + boost::json::serialize(*loaded));
  return WorldServer{std::move(*server), std::move(*loader), *port};
}

// Reads what reaches `conn` (the pushes among it) until the returned
// thread is stopped, asking for the settings now and then.
inline std::jthread Drain(load::LoadConnection& conn) {
  return std::jthread([&conn](std::stop_token stop) {
    while (!stop.stop_requested()) {
      (void)conn.Ask(8001);
      std::this_thread::sleep_for(100ms);
    }
  });
}

}  // namespace veltra::bench
