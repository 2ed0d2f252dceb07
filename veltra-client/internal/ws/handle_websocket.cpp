/*
 * Turns one HTTP request into a running game connection. The origin is checked while the stream
 * still speaks plain HTTP, so a refusal can be an ordinary response; only then does the stream
 * move into a WebSocket, whose options are set before the handshake. Both failure paths log
 * through the hub and end the coroutine.
 */
#include "internal/ws/handle_websocket.h"

#include <chrono>
#include <optional>
#include <string_view>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "internal/ws/client.h"
#include "internal/ws/hub.h"
#include "internal/ws/origin.h"

namespace veltra::ws {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

// A failed operation comes back as an error code in a tuple instead of an exception, so a caller
// can test it or drop it.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// The view points into the request's own storage and is valid only as long as the request.
std::optional<std::string_view> OriginOf(const HttpRequest& request) {
  auto it = request.find(http::field::origin);
  if (it == request.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

asio::awaitable<void> Refuse(beast::tcp_stream& stream, const HttpRequest& request) {
  http::response<http::string_body> response{http::status::forbidden, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = "Forbidden\n";
  response.keep_alive(false);
  // Must follow the body assignment, because it derives Content-Length from the body.
  response.prepare_payload();
  co_await http::async_write(stream, response, kAwait);
  beast::error_code ignored;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace

asio::awaitable<void> HandleWebSocket(std::shared_ptr<Hub> hub, beast::tcp_stream stream,
                                      HttpRequest request) {
  if (!OriginAllowed(OriginOf(request))) {
    co_await Refuse(stream, request);
    hub->Log().Error("WebSocket accept error:", "websocket: request origin not allowed");
    co_return;
  }
  WebSocket conn(std::move(stream));
  // No idle limit (the writer pings), but a close handshake that the peer
  // never answers must not hold the connection forever.
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = std::chrono::seconds(5);
  timeout.idle_timeout = websocket::stream_base::none();
  timeout.keep_alive_pings = false;
  conn.set_option(timeout);
  websocket::permessage_deflate no_compression;
  no_compression.server_enable = false;
  no_compression.client_enable = false;
  conn.set_option(no_compression);

  // Takes the parsed request, since the HTTP layer has already read its bytes off the stream.
  auto [ec] = co_await conn.async_accept(request, kAwait);
  if (ec) {
    hub->Log().Error("WebSocket accept error:", ec.message());
    co_return;
  }
  // The hub is moved only here, as the branches above still log through it.
  NewClient(std::move(hub), std::move(conn))->Start();
}

}  // namespace veltra::ws
