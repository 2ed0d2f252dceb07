// The loopback HTTP server's start and stop on the network threads. Run
// under ThreadSanitizer (scripts/test-tsan): a stop that comes while the
// accept loop is still starting must not touch the listener beside it.

#include "cmd/client/http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace veltra::cmd {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Whether something listens on the loopback port.
bool Listening(std::uint16_t port) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

// As the server runs it: two network threads, and the stop (here right after
// the start, as a signal at start-up brings it) from the main thread. Each
// round ends only when the accept loop has ended.
TEST(HttpServerTest, AStopRightAfterTheStartClosesTheListener) {
  const auto log = std::make_shared<logger::Logger>([](std::string_view) {}, [](std::string_view) {});
  for (int round = 0; round < 200; ++round) {
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    HttpServer server(io, ws::NewHub(log), log);
    const auto port = server.Listen("127.0.0.1", 0);
    ASSERT_TRUE(port) << port.error().text;
    std::vector<std::jthread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([&io] { io.run(); });
    server.Serve();
    // Every other round a peer comes and goes first, so the loop also starts
    // its next accept as the stop comes.
    if (round % 2 == 1) {
      EXPECT_TRUE(Listening(*port));
    }
    server.Shutdown(0ms);
    work.reset();
    threads.clear();  // joins them once the accept loop has ended
    ASSERT_FALSE(Listening(*port)) << "round " << round;
  }
}

}  // namespace
}  // namespace veltra::cmd
