#pragma once
// Encodes a push payload and hands it to the hub.

#include <cstdint>
#include <string>
#include <utility>

#include "common/json/json.h"
#include "internal/engine/player_channel.h"

namespace veltra::engine {

// A payload that cannot be encoded is dropped, like a push to a full queue.
template <class T>
void SendPush(PlayerChannel& hub, const std::string& playerID, std::uint32_t msgID, const T& payload) {
  auto encoded = json::Encode(payload);
  if (encoded) hub.SendToPlayer(playerID, msgID, std::move(*encoded));
}

}  // namespace veltra::engine
