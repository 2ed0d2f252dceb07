#pragma once
// The heartbeat (1003): answers with the peer's own clock, the server's
// clock and the tick count, on any connection, so the interface can show a
// latency and the running tick.

#include <cstdint>
#include <functional>
#include <memory>

#include "common/json/json.h"
#include "internal/engine/wall_clock.h"
#include "internal/protocol/conn.h"

namespace veltra::handler {

// The ticks the simulation has run so far; callable from any task.
using TickCountFunc = std::function<std::uint64_t()>;

class HeartbeatHandler {
 public:
  HeartbeatHandler(TickCountFunc tickCount, engine::WallClock now);

  void HandleHeartbeat(protocol::Conn& client, const json::Value& payload);

 private:
  const TickCountFunc tickCount_;  // may be empty: tick 0
  const engine::WallClock now_;
};

// `now` defaults to the system clock (Unix milliseconds).
std::shared_ptr<HeartbeatHandler> NewHeartbeatHandler(TickCountFunc tickCount,
                                                      engine::WallClock now = engine::SystemNowMs);

}  // namespace veltra::handler
