#pragma once
// The asking connection as the request handlers see it. The hub's client
// implements it; handler tests use a fake that captures replies.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "common/json/json.h"

namespace veltra::protocol {

// The most the envelope adds around a payload ({"msgId":…,"seq":0,
// "timestamp":…,"payload":…}). A large payload encoded with this much
// capacity to spare is sent without being copied again.
inline constexpr std::size_t kEnvelopeRoom = 80;

class Conn {
 public:
  virtual ~Conn() = default;

  // Empty until a log-in or load binds the connection; then the bound player's id.
  virtual const std::string& PlayerID() const = 0;
  // Sets PlayerID, then queues the connection for registration with the hub
  // (waiting while that queue is full).
  virtual void BindPlayer(const std::string& player_id) = 0;
  // Queues one message whose payload is already encoded JSON. Never blocks:
  // a full send queue drops the message.
  virtual void SendEncoded(std::uint32_t msg_id, std::string payload) = 0;

  // Encodes and queues one message; an unencodable payload is dropped.
  template <class T>
  void SendMessage(std::uint32_t msg_id, const T& payload) {
    auto encoded = json::Encode(payload);
    if (encoded) SendEncoded(msg_id, std::move(*encoded));
  }
};

// Called on the connection's reader task with the undecoded payload.
using MessageHandler = std::function<void(Conn& client, const json::Value& payload)>;

// Called on a network thread, before the request goes to the connection's
// handler thread: it either answers at once, without waiting for a lock
// that may be held long (returns true), or does nothing and returns false,
// and the request goes to its MessageHandler as usual.
using QuickHandler = std::function<bool(Conn& client, const json::Value& payload)>;

}  // namespace veltra::protocol
