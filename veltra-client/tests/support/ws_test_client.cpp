/*
 * Puts blocking calls over an asynchronous Beast WebSocket stream. Connect does the TCP connect
 * and the handshake directly, starts the first read, and then starts a thread that runs the
 * io_context. From then on the stream is used only on that thread: writes and closes are posted to
 * it and awaited through a promise. Incoming messages go the other way, through a queue guarded by
 * a mutex and a condition variable.
 */
#include "tests/support/ws_test_client.h"

#include <future>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

namespace veltra::test_support {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct WsTestClient::Impl {
  asio::io_context io;
  // Keeps io.run() from returning when no operation is pending, so that work posted after the read
  // loop has ended still runs.
  asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;

  std::mutex mu;
  std::condition_variable changed;
  std::deque<WsMessage> messages;
  bool closed = false;
  int closeCode = 0;
  std::thread thread;

  void ReadNext() {
    // Beast allows one read at a time, so the next starts only from this handler. Calling ReadNext
    // with mu held cannot deadlock, because async_read never runs its handler inside the starting
    // call.
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      std::lock_guard lock(mu);
      if (ec) {
        closed = true;
        closeCode = ws.reason().code;
        changed.notify_all();
        return;
      }
      // got_text describes the latest message, so it is taken before the next read starts. The
      // buffer must then be emptied, because async_read appends to it.
      messages.push_back(WsMessage{beast::buffers_to_string(buffer.data()), ws.got_text()});
      buffer.consume(buffer.size());
      changed.notify_all();
      ReadNext();
    });
  }

  // Runs fn on the client's thread and waits for the error it reports.
  template <class F>
  Result<void> OnThread(F fn) {
    // Shared with the handler, which may finish after the wait below has given up and still needs
    // somewhere to put its result. Calling OnThread from the client's own thread would block the
    // very thread it waits for.
    auto done = std::make_shared<std::promise<beast::error_code>>();
    auto future = done->get_future();
    asio::post(io, [this, done, fn = std::move(fn)]() mutable { fn(*this, done); });
    if (future.wait_for(10s) != std::future_status::ready) return Fail("timeout");
    if (auto ec = future.get()) return Fail(ec.message());
    return {};
  }
};

WsTestClient::WsTestClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::expected<std::unique_ptr<WsTestClient>, WsConnectFailure> WsTestClient::Connect(
    const WsConnectOptions& options) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
  beast::get_lowest_layer(impl->ws).socket().connect(endpoint, ec);
  if (ec) return std::unexpected(WsConnectFailure{0, "connect: " + ec.message()});
  // Set before the handshake, since the decorator edits the upgrade request as it is built.
  if (options.origin) {
    impl->ws.set_option(websocket::stream_base::decorator(
        [origin = *options.origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
  }
  websocket::response_type response;
  impl->ws.handshake(response, "127.0.0.1:" + std::to_string(options.port), options.target, ec);
  if (ec) return std::unexpected(WsConnectFailure{static_cast<int>(response.result_int()), ec.message()});
  if (options.maxMessageBytes != 0) impl->ws.read_message_max(options.maxMessageBytes);
  // Started before the thread exists, so no two threads touch the stream at once.
  impl->ReadNext();
  // Moving the unique_ptr into the client leaves Impl at the same address, so the thread's pointer
  // stays good.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->io.run(); });
  return std::unique_ptr<WsTestClient>(new WsTestClient(std::move(impl)));
}

WsTestClient::~WsTestClient() {
  // Closing the socket makes the pending read fail, which ends the read loop. Dropping the work
  // guard then lets run() return, and the join must finish before Impl is destroyed. No closing
  // handshake takes place.
  asio::post(impl_->io, [impl = impl_.get()] { beast::get_lowest_layer(impl->ws).close(); });
  impl_->work.reset();
  impl_->thread.join();
}

Result<void> WsTestClient::Send(std::string_view data, bool text) {
  // async_write does not copy its data, and after a timeout the caller's text may be gone before
  // the write ends. The handler holds this copy until then.
  auto bytes = std::make_shared<std::string>(data);
  return impl_->OnThread([bytes, text](Impl& impl, auto done) {
    impl.ws.text(text);
    impl.ws.async_write(asio::buffer(*bytes), [bytes, done](beast::error_code ec, std::size_t) {
      done->set_value(ec);
    });
  });
}

Result<void> WsTestClient::SendText(std::string_view text) { return Send(text, true); }

Result<void> WsTestClient::SendBinary(std::string_view data) { return Send(data, false); }

Result<WsMessage> WsTestClient::Read(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mu);
  impl_->changed.wait_for(lock, timeout, [&] { return !impl_->messages.empty() || impl_->closed; });
  // Queued messages come before the closed state, so whatever arrived before the end can still be
  // read.
  if (!impl_->messages.empty()) {
    WsMessage m = std::move(impl_->messages.front());
    impl_->messages.pop_front();
    return m;
  }
  return Fail(impl_->closed ? "closed" : "timeout");
}

std::optional<int> WsTestClient::WaitForClose(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mu);
  // Leaves the queue alone, so earlier messages can still be taken with Read afterwards.
  if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->closed; })) return std::nullopt;
  return impl_->closeCode;
}

void WsTestClient::Close() {
  (void)impl_->OnThread([](Impl& impl, auto done) {
    // Sends close code 1000. The outcome is dropped, so closing a connection that has already
    // ended is no error for the caller.
    impl.ws.async_close(websocket::close_code::normal,
                        [done](beast::error_code ec) { done->set_value(ec); });
  });
}

}  // namespace veltra::test_support
