#pragma once
// What the engine needs of the message hub: who is connected, and a way to
// push one message to a player's connection.

#include <cstdint>
#include <string>
#include <unordered_set>

namespace veltra::engine {

class PlayerChannel {
 public:
  virtual ~PlayerChannel() = default;
  // Ids of the players that have a registered live connection.
  virtual std::unordered_set<std::string> GetActivePlayerIDs() const = 0;
  // Queues one message (payload already encoded JSON) to the player's
  // connection; nothing happens when the player has none, and the message is
  // dropped when that connection's queue is full. Never blocks.
  virtual void SendToPlayer(const std::string& player_id, std::uint32_t msg_id, std::string payload) = 0;
};

}  // namespace veltra::engine
