#include "internal/ws/client.h"

#include <exception>
#include <string_view>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "internal/ws/hub.h"

namespace veltra::ws {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// Runs fn on the connection's handler thread and resumes the caller on its
// own strand once fn has returned, so blocking work never stalls the network
// threads.
template <class F>
asio::awaitable<void> OnHandlerThread(asio::thread_pool& thread, Hub& hub, F fn) {
  co_await asio::co_spawn(
      thread,
      [&]() -> asio::awaitable<void> {
        try {
          fn();
        } catch (const std::exception& e) {
          hub.Log().Error("request handler failed:", std::string_view(e.what()));
        }
        co_return;
      },
      asio::use_awaitable);
}

}  // namespace

Client::Client(std::shared_ptr<Hub> hub, WebSocket conn)
    : hub_(std::move(hub)), conn_(std::move(conn)), wake_(conn_.get_executor()) {
  conn_.read_message_max(kMaxMessageBytes);
  conn_.text(true);
  // Each message goes out as one frame. Cut into frames of the write
  // buffer's 4 KB, a 10,000-building full sync was some 1,500 frames, which
  // a browser takes several hundred milliseconds to read.
  conn_.auto_fragment(false);
  conn_.control_callback([this](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::pong) {
      pongReceived_ = true;
      wake_.cancel();
    }
  });
}

std::shared_ptr<Client> NewClient(std::shared_ptr<Hub> hub, WebSocket conn) {
  return std::make_shared<Client>(std::move(hub), std::move(conn));
}

void Client::BindPlayer(const std::string& player_id) { hub_->BindPlayer(*this, player_id); }

void Client::SendEncoded(std::uint32_t msg_id, std::string payload) {
  auto packet = EncodePacket(msg_id, NowUnixMillis(), std::move(payload));
  if (!packet) return;
  if (send_.TryPush(std::move(*packet))) Wake();
}

void Client::Start() {
  auto self = shared_from_this();
  // A coroutine that still throws (out of memory) ends only its connection.
  auto ignore = [](const std::exception_ptr&) {};
  asio::co_spawn(conn_.get_executor(), [self] { return self->ReadPump(); }, ignore);
  asio::co_spawn(conn_.get_executor(), [self] { return self->WritePump(); }, ignore);
}

void Client::Wake() {
  asio::post(conn_.get_executor(), [self = shared_from_this()] { self->wake_.cancel(); });
}

void Client::Cancel() {
  cancelled_ = true;
  wake_.cancel();
}

asio::awaitable<void> Client::Sleep(Clock::time_point until) {
  wake_.expires_at(until);
  co_await wake_.async_wait(kAwait);
}

asio::awaitable<void> Client::ReadPump() {
  auto self = shared_from_this();
  for (;;) {
    beast::flat_buffer buffer;
    auto [ec, bytes] = co_await conn_.async_read(buffer, kAwait);
    if (ec) break;
    auto packet = DecodePacket(beast::buffers_to_string(buffer.data()));
    if (!packet) {
      hub_->Log().Warn("Invalid packet:", packet.error());
      continue;
    }
    co_await RouteMessage(std::move(*packet));
  }
  const std::string player_id = playerID_;
  co_await OnHandlerThread(handlerThread_, *hub_, [&] { hub_->Unregister(self, player_id); });
  co_await conn_.async_close(websocket::close_code::normal, kAwait);
  // Also releases a writer stuck in a write to a peer that went away.
  beast::get_lowest_layer(conn_).close();
  Cancel();
}

asio::awaitable<void> Client::RouteMessage(Packet packet) {
  // Answered here on the strand when it can be at once: the request then
  // skips the two hand-overs to the handler thread and back, each of which
  // waits for a free core on a busy machine.
  if (const protocol::QuickHandler* quick = hub_->FindQuickHandler(packet.msgId)) {
    try {
      if ((*quick)(*this, packet.payload)) co_return;
    } catch (const std::exception& e) {
      hub_->Log().Error("request handler failed:", std::string_view(e.what()));
      co_return;
    }
  }
  const protocol::MessageHandler* handler = hub_->FindHandler(packet.msgId);
  if (handler == nullptr) {
    hub_->Log().Warn("No handler for msgId:", packet.msgId);
    co_return;
  }
  co_await OnHandlerThread(handlerThread_, *hub_, [&] { (*handler)(*this, packet.payload); });
}

asio::awaitable<void> Client::WritePump() {
  auto self = shared_from_this();
  auto next_ping = Clock::now() + kPingPeriod;
  while (!cancelled_) {
    if (Clock::now() >= next_ping) {
      pongReceived_ = false;
      auto [ec] = co_await conn_.async_ping({}, kAwait);
      if (ec) co_return;
      // Nothing is written while the pong is awaited.
      while (!pongReceived_ && !cancelled_) co_await Sleep(Clock::time_point::max());
      if (!pongReceived_) co_return;
      while (next_ping <= Clock::now()) next_ping += kPingPeriod;
      continue;
    }
    if (auto message = send_.TryPop()) {
      auto [ec, bytes] = co_await conn_.async_write(asio::buffer(*message), kAwait);
      if (ec) co_return;
      continue;
    }
    co_await Sleep(next_ping);
  }
}

}  // namespace veltra::ws
