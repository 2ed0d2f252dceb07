/*
 * Runs the server's life in four calls that must come in order: Start builds the objects that
 * Listen reads its address from, Listen creates the HTTP server that Serve and Shutdown use.
 * Background tasks share one stop source, while the network threads share one io_context, so
 * Shutdown ends the two groups separately.
 */
#include "cmd/client/app.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "cmd/client/game_saves.h"
#include "internal/savegame/autosave.h"

namespace veltra::cmd {

App::App(std::shared_ptr<logger::Logger> log, CommandLine folders)
    : log_(std::move(log)),
      folders_(std::move(folders)),
      work_(boost::asio::make_work_guard(io_)),
      hub_(ws::NewHub(log_)) {}

void App::Start() {
  game_ = BuildGameObjects(log_, folders_);
  // Made before the handlers, whose heartbeat reports its tick count; it
  // starts ticking with the other tasks below.
  tick_ = engine::NewTickEngine(game_.gameCfgMgr, game_.clientStore, hub_, log_);
  // The weak pointer keeps the handlers from owning the engine; once it is gone, they report 0
  // ticks.
  handlers_ = NewRequestHandlers(game_, log_, [tick = std::weak_ptr(tick_)] {
    auto engine = tick.lock();
    return engine ? engine->TickCounter() : 0;
  });
  // Complete before any task starts: the table is read without a lock.
  RegisterHandlers(*hub_, handlers_);

  // The thread functions take no stop_token of their own, so only tasksStop_ reaches them, not a
  // jthread's own stop request.
  const std::stop_token stop = tasksStop_.get_token();
  hubTask_ = std::jthread([hub = hub_, stop] { hub->Run(stop); });
  tickTask_ = std::jthread([tick = tick_, stop] { tick->Run(stop); });
  savegame::AutosaveConfig autosave{.Interval = std::chrono::seconds(game_.clientCfg.AutosaveIntervalSec),
                                    .SlotID = kAutosaveSlotID,
                                    .SlotName = kAutosaveSlotName};
  autosaveTask_ = std::jthread([autosave = std::move(autosave), saves = game_.saves, stop] {
    savegame::RunAutosave(
        stop, autosave, [&saves](std::string_view slotId, std::string_view name) { return saves->Save(slotId, name); });
  });
}

void App::Listen() {
  http_ = std::make_unique<HttpServer>(io_, hub_, log_);
  auto port = http_->Listen(game_.clientCfg.Host, game_.clientCfg.Port);
  if (!port) log_->Fatal("Failed to listen:", port.error());
  // Written only once the listener is open, with the port it returned, so whoever reads the line
  // can connect.
  WritePortLine(*port);
}

void App::Serve() {
  // The work guard keeps run() from returning while there is nothing to do yet.
  for (int i = 0; i < kNetworkThreads; ++i) {
    networkThreads_.emplace_back([this] { io_.run(); });
  }
  http_->Serve();
}

void App::Shutdown() {
  tasksStop_.request_stop();
  // The autosave task's own last save comes first, so the two writes of the
  // autosave slot never overlap.
  if (autosaveTask_.joinable()) autosaveTask_.join();
  if (tickTask_.joinable()) tickTask_.join();
  if (hubTask_.joinable()) hubTask_.join();
  // The tick task has been joined by now, so no tick changes the world during this save.
  WriteFinalSave(*log_, *game_.saves);
  http_->Shutdown(kShutdownGrace);
  // Comes after the HTTP shutdown, whose grace period needs the network threads. stop() then makes
  // run() return even with handlers still queued, so the joins can finish.
  work_.reset();
  io_.stop();
  for (auto& t : networkThreads_) t.join();
  networkThreads_.clear();
}

void WritePortLine(std::uint16_t port) {
  const std::string line = "PORT:" + std::to_string(port) + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    // A write may take only part of the line: if 4 bytes of "PORT:8080\n" go out, the loop
    // continues with ":8080\n". An interrupted call is retried; any other failure ends the output
    // silently.
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace veltra::cmd
