#pragma once
// The running game server: the objects that live from start-up to exit and
// the order in which they are started and stopped.
//
//   App app(log, folders);
//   app.Start();            // game objects, handlers, background tasks
//   app.Listen();           // loopback listener, then the port line
//   app.Serve();            // network threads and the HTTP server
//   ...signal...
//   app.Shutdown();         // background tasks, final save, then the HTTP server

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "cmd/client/command_line.h"
#include "cmd/client/game_objects.h"
#include "cmd/client/http_server.h"
#include "cmd/client/request_handlers.h"
#include "internal/engine/tick_engine.h"
#include "internal/ws/hub.h"
#include "pkg/logger/logger.h"

namespace veltra::cmd {

class App {
 public:
  static constexpr int kNetworkThreads = 2;
  static constexpr std::chrono::seconds kShutdownGrace{5};

  App(std::shared_ptr<logger::Logger> log, CommandLine folders);

  // Builds the game objects, registers the request handlers on the hub and
  // starts the background tasks. A failure here is fatal (exit 1).
  void Start();
  // Listens on the server defaults' address (127.0.0.1, a port the system
  // picks) and writes the port line; "Failed to listen:" is fatal.
  void Listen();
  // Starts the network threads and the HTTP server.
  void Serve();
  // Cancels the background tasks, waits for the autosave task's last save,
  // writes the final save of the player (if any), then stops the HTTP
  // server, waiting at most kShutdownGrace for requests in progress.
  void Shutdown();

 private:
  std::shared_ptr<logger::Logger> log_;
  CommandLine folders_;

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::shared_ptr<ws::Hub> hub_;
  std::unique_ptr<HttpServer> http_;

  GameObjects game_;
  RequestHandlers handlers_;
  std::shared_ptr<engine::TickEngine> tick_;
  // One cancellation for the hub, tick and autosave tasks.
  std::stop_source tasksStop_;
  std::jthread hubTask_;
  std::jthread tickTask_;
  std::jthread autosaveTask_;
  std::vector<std::jthread> networkThreads_;
};

// Writes "PORT:<port>\n" to standard output in one unbuffered write.
void WritePortLine(std::uint16_t port);

}  // namespace veltra::cmd
