#pragma once
// The HTTP handler of "/ws": checks the page's origin, completes the
// WebSocket handshake and hands the connection to a new Client.

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace veltra::ws {

class Hub;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Takes over the HTTP connection that carried the request. A refused origin
// gets 403 and a request that is no valid upgrade gets the WebSocket layer's
// error status; both are logged as "WebSocket accept error:". On success the
// client's tasks are started and the coroutine returns at once.
boost::asio::awaitable<void> HandleWebSocket(std::shared_ptr<Hub> hub,
                                             boost::beast::tcp_stream stream,
                                             HttpRequest request);

}  // namespace veltra::ws
