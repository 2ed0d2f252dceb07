/*
 * Accepts connections on one strand and runs each of them as a coroutine on a strand of its own,
 * which answers requests in a loop until the peer, an error or the shutdown ends it. A "/ws"
 * request leaves that loop and takes its socket along. The set of sessions, the busy marks and the
 * shutdown flag are guarded by mu_, because Shutdown is called from outside the strands. Listen
 * has to succeed before Serve, and the server object must outlive its coroutines, which use it
 * through a plain this.
 */
#include "cmd/client/http_server.h"

#include <cerrno>
#include <exception>
#include <string_view>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "internal/ws/handle_websocket.h"

namespace veltra::cmd {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// With as_tuple a failed operation hands back its error code as the first element instead of
// throwing, so the loops below can inspect it.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// "/health?x=1" gives "/health"; without "?" or "#" the search returns npos and the whole target
// is kept. The result points into the caller's string.
std::string_view PathOf(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

http::response<http::string_body> Answer(const ws::HttpRequest& request, http::status status,
                                         std::string body) {
  http::response<http::string_body> response{status, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = std::move(body);
  response.keep_alive(request.keep_alive());
  // Derives Content-Length from the body, so the body has to be set before this.
  response.prepare_payload();
  return response;
}

// Errors after which accepting can go on: the peer gave up, or the process
// is out of descriptors or memory for a moment.
bool Transient(const beast::error_code& ec) {
  const int v = ec.value();
  return ec.category() == asio::error::get_system_category() &&
         (v == ECONNABORTED || v == EMFILE || v == ENFILE || v == ENOBUFS || v == ENOMEM ||
          v == EPROTO || v == EINTR);
}

}  // namespace

// Held by its coroutine, by sessions_ and by the tasks Shutdown posts, so it lives until the last
// of them lets go.
struct HttpServer::Session {
  explicit Session(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  bool busy = false;  // guarded by the server's mu_
};

HttpServer::HttpServer(asio::io_context& io, std::shared_ptr<ws::Hub> hub,
                       std::shared_ptr<logger::Logger> log)
    : io_(io), hub_(std::move(hub)), log_(std::move(log)), acceptor_(asio::make_strand(io)) {}

Result<std::uint16_t> HttpServer::Listen(const std::string& host, std::uint16_t port) {
  const std::string where = "listen tcp " + host + ":" + std::to_string(port) + ": ";
  beast::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec) return Fail(where + ec.message());
  const tcp::endpoint endpoint(address, port);
  if (acceptor_.open(endpoint.protocol(), ec); ec) return Fail(where + ec.message());
  // Has to come before bind to have an effect; it lets a restarted server take a port whose old
  // connections are still in TIME_WAIT.
  if (acceptor_.set_option(tcp::acceptor::reuse_address(true), ec); ec) return Fail(where + ec.message());
  if (acceptor_.bind(endpoint, ec); ec) return Fail(where + ec.message());
  if (acceptor_.listen(asio::socket_base::max_listen_connections, ec); ec) {
    return Fail(where + ec.message());
  }
  // For port 0 the system picks a free port, and only the bound socket knows which.
  port_ = acceptor_.local_endpoint(ec).port();
  if (ec) return Fail(where + ec.message());
  return port_;
}

void HttpServer::Serve() {
  // On the listener's strand, where Shutdown's close runs too: an accept the
  // loop starts on one network thread must not meet the close on the other.
  asio::co_spawn(acceptor_.get_executor(), AcceptLoop(), [](const std::exception_ptr&) {});
}

bool HttpServer::ShuttingDown() {
  std::lock_guard lock(mu_);
  return shuttingDown_;
}

asio::awaitable<void> HttpServer::AcceptLoop() {
  log_->Info("Client server starting on port", port_);
  for (;;) {
    // A strand per connection keeps the handlers of one session from running at the same time,
    // while different sessions can still run in parallel.
    auto [ec, socket] = co_await acceptor_.async_accept(asio::make_strand(io_), kAwait);
    if (ec) {
      // Shutdown sets the flag before it posts the close, so an accept that fails because of that
      // close ends the loop quietly here instead of reaching the fatal line.
      if (ShuttingDown()) co_return;
      if (!Transient(ec)) log_->Fatal("Server error:", ec.message());
      // While descriptors are short the next accept would fail at once again, so the pause keeps
      // the loop from spinning.
      asio::steady_timer pause(io_, std::chrono::milliseconds(50));
      co_await pause.async_wait(kAwait);
      continue;
    }
    // A reply must not wait for the peer to acknowledge the push before it,
    // which it delays: without this, one reply in a hundred came 40 ms late.
    beast::error_code nodelay_ec;
    socket.set_option(tcp::no_delay(true), nodelay_ec);
    auto session = std::make_shared<Session>(std::move(socket));
    {
      std::lock_guard lock(mu_);
      // The test and the insert share one lock: either Shutdown finds this session in its copy of
      // the set, or the flag is seen here and the socket closes with the session.
      if (shuttingDown_) co_return;
      sessions_.insert(session);
    }
    asio::co_spawn(session->stream.get_executor(), RunSession(session),
                   [](const std::exception_ptr&) {});
  }
}

// Testing the flag and counting under one lock means that busy_ can only fall once shutdown has
// begun, which is what Shutdown's wait relies on.
bool HttpServer::BeginRequest(Session& session) {
  std::lock_guard lock(mu_);
  if (shuttingDown_) return false;
  session.busy = true;
  ++busy_;
  return true;
}

void HttpServer::EndRequest(Session& session) {
  {
    std::lock_guard lock(mu_);
    session.busy = false;
    --busy_;
  }
  idle_.notify_all();
}

void HttpServer::Forget(const std::shared_ptr<Session>& session) {
  std::lock_guard lock(mu_);
  sessions_.erase(session);
}

asio::awaitable<void> HttpServer::RunSession(std::shared_ptr<Session> session) {
  beast::flat_buffer buffer;
  for (;;) {
    // A parser serves one message only, whereas the buffer outside the loop is kept, since it may
    // already hold the start of the next request.
    http::request_parser<http::string_body> parser;
    auto [read_ec, bytes] = co_await http::async_read(session->stream, buffer, parser, kAwait);
    if (read_ec) break;
    ws::HttpRequest request = parser.release();
    // path points into request, so it must not be read once the request has been moved away.
    const std::string_view path = PathOf(request.target());
    if (path == "/ws") {
      // The connection is the WebSocket layer's from here on.
      Forget(session);
      co_await ws::HandleWebSocket(hub_, std::move(session->stream), std::move(request));
      co_return;
    }
    if (!BeginRequest(*session)) break;
    auto response = path == "/health" ? Answer(request, http::status::ok, "ok")
                                      : Answer(request, http::status::not_found, "404 page not found\n");
    beast::error_code write_ec;
    // HEAD gets the headers alone, with the Content-Length of the body left out: 2 for "/health".
    if (request.method() == http::verb::head) {
      http::response_serializer<http::string_body> serializer(response);
      std::tie(write_ec, bytes) = co_await http::async_write_header(session->stream, serializer, kAwait);
    } else {
      std::tie(write_ec, bytes) = co_await http::async_write(session->stream, response, kAwait);
    }
    EndRequest(*session);
    // Nothing suspends between EndRequest and this test, so a shutdown task that found the session
    // busy during the write is followed by the break here.
    if (write_ec || !response.keep_alive() || ShuttingDown()) break;
  }
  beast::error_code ignored;
  session->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  session->stream.close();
  Forget(session);
}

void HttpServer::Shutdown(std::chrono::milliseconds grace) {
  std::unordered_set<std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(mu_);
    shuttingDown_ = true;
    sessions = sessions_;
  }
  asio::post(acceptor_.get_executor(), [this] {
    beast::error_code ignored;
    acceptor_.close(ignored);
  });
  // Idle connections are closed at once; a busy one closes after its answer.
  for (const auto& session : sessions) {
    asio::post(session->stream.get_executor(), [this, session] {
      bool busy;
      {
        std::lock_guard lock(mu_);
        busy = session->busy;
      }
      // Cancelling makes the pending read fail, which takes RunSession out of its loop and on to
      // closing the socket.
      if (!busy) session->stream.cancel();
    });
  }
  std::unique_lock lock(mu_);
  // Returns at once when no request is in progress, and after grace even if some still are.
  idle_.wait_for(lock, grace, [&] { return busy_ == 0; });
}

}  // namespace veltra::cmd
