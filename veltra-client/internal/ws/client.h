#pragma once
// One WebSocket connection of the game server: a reader task that runs the
// connection's requests one at a time in arrival order, and a writer task
// that drains the send queue and keeps the peer alive with pings.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "internal/protocol/conn.h"
#include "internal/ws/packet.h"
#include "internal/ws/send_queue.h"

namespace veltra::ws {

class Hub;

// The connection type; its executor is the connection's strand.
using WebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

class Client : public protocol::Conn, public std::enable_shared_from_this<Client> {
 public:
  static constexpr std::size_t kSendCapacity = 256;
  static constexpr std::size_t kMaxMessageBytes = 32768;
  static constexpr std::chrono::seconds kPingPeriod{30};

  // Use NewClient: the tasks need shared ownership.
  Client(std::shared_ptr<Hub> hub, WebSocket conn);

  const std::string& PlayerID() const override { return playerID_; }
  void BindPlayer(const std::string& player_id) override;
  // Builds the envelope (seq 0, timestamp now) and offers it to the send
  // queue; dropped when the queue is full or the payload is unusable.
  void SendEncoded(std::uint32_t msg_id, std::string payload) override;

  // Messages waiting for the writer.
  std::size_t Pending() const { return send_.Size(); }

  // Starts ReadPump and WritePump on the connection's strand.
  void Start();

  // Used by the hub's BindPlayer only, on the reader task.
  void SetPlayerID(const std::string& player_id) { playerID_ = player_id; }

 private:
  boost::asio::awaitable<void> ReadPump();
  boost::asio::awaitable<void> WritePump();
  boost::asio::awaitable<void> RouteMessage(Packet packet);
  // Waits on the wake timer until the deadline, a queued message, a pong or
  // the end of the writer.
  boost::asio::awaitable<void> Sleep(std::chrono::steady_clock::time_point until);
  void Wake();
  // The connection's cancel function: ends the writer.
  void Cancel();

  std::shared_ptr<Hub> hub_;
  WebSocket conn_;
  SendQueue send_{kSendCapacity};
  std::string playerID_;

  // Touched on the strand only.
  boost::asio::steady_timer wake_;
  bool cancelled_ = false;
  bool pongReceived_ = false;

  // The connection's own thread for its request handlers, which block on
  // locks and file I/O: away from the network threads, and never waiting
  // behind another connection's slow request (a large full sync, a save).
  // Last, so it is joined before anything a handler may touch goes.
  boost::asio::thread_pool handlerThread_{1};
};

std::shared_ptr<Client> NewClient(std::shared_ptr<Hub> hub, WebSocket conn);

}  // namespace veltra::ws
