#pragma once
// The loopback HTTP server: "/ws" (the game protocol), "/health", and 404
// for everything else. No read, write or idle time limits.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/error.h"
#include "internal/ws/hub.h"
#include "pkg/logger/logger.h"

namespace veltra::cmd {

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, std::shared_ptr<ws::Hub> hub,
             std::shared_ptr<logger::Logger> log);

  // Binds and listens; returns the port actually bound. Connections that
  // arrive before Serve() wait in the backlog.
  Result<std::uint16_t> Listen(const std::string& host, std::uint16_t port);
  // Starts the accept loop on the network threads; its first act is the
  // "Client server starting on port" line.
  void Serve();
  // Stops listening, closes idle connections and waits at most `grace` for
  // requests in progress. WebSocket connections are not waited for.
  void Shutdown(std::chrono::milliseconds grace);

 private:
  struct Session;
  boost::asio::awaitable<void> AcceptLoop();
  boost::asio::awaitable<void> RunSession(std::shared_ptr<Session> session);
  // Marks the session as answering a request; false once shutting down.
  bool BeginRequest(Session& session);
  void EndRequest(Session& session);
  bool ShuttingDown();
  void Forget(const std::shared_ptr<Session>& session);

  boost::asio::io_context& io_;
  std::shared_ptr<ws::Hub> hub_;
  std::shared_ptr<logger::Logger> log_;
  // On a strand of its own: the accept loop and the close at shutdown run there.
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;

  std::mutex mu_;
  std::condition_variable idle_;
  std::unordered_set<std::shared_ptr<Session>> sessions_;
  int busy_ = 0;
  bool shuttingDown_ = false;
};

}  // namespace veltra::cmd
