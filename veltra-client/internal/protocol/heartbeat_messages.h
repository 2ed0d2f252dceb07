/*
 * Carries the client's time in the request, and a client time, the server's time and its tick in
 * the reply.
 */
#pragma once
// The heartbeat request (1005) and its reply.

#include <cstdint>
#include <string>
#include <tuple>

#include "common/json/json.h"
#include "internal/protocol/status_reply.h"

namespace veltra::protocol {

struct HeartbeatRequest {
  std::int64_t clientTime = 0;

  static constexpr auto JsonFields() { return std::tuple{json::Field{"clientTime", &HeartbeatRequest::clientTime}}; }
};

struct HeartbeatReply {
  std::int64_t clientTime = 0;
  std::int64_t serverTime = 0;
  // Unsigned as in the push payloads, while FullSyncResponse holds its serverTick as a signed
  // number; convert before comparing the two.
  std::uint64_t serverTick = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"clientTime", &HeartbeatReply::clientTime},
                      json::Field{"serverTime", &HeartbeatReply::serverTime},
                      json::Field{"serverTick", &HeartbeatReply::serverTick}};
  }
};

}  // namespace veltra::protocol
