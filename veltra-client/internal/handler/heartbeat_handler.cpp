#include "internal/handler/heartbeat_handler.h"

#include <tuple>
#include <utility>

#include "internal/handler/reply.h"
#include "internal/protocol/message_catalogue.h"

namespace veltra::handler {

namespace {

struct HeartbeatRequest {
  std::int64_t clientTime = 0;

  static constexpr auto JsonFields() { return std::tuple{json::Field{"clientTime", &HeartbeatRequest::clientTime}}; }
};

struct HeartbeatReply {
  std::int64_t clientTime = 0;
  std::int64_t serverTime = 0;
  std::uint64_t serverTick = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"clientTime", &HeartbeatReply::clientTime},
                      json::Field{"serverTime", &HeartbeatReply::serverTime},
                      json::Field{"serverTick", &HeartbeatReply::serverTick}};
  }
};

}  // namespace

HeartbeatHandler::HeartbeatHandler(TickCountFunc tickCount, engine::WallClock now)
    : tickCount(std::move(tickCount)), now(std::move(now)) {}

std::shared_ptr<HeartbeatHandler> NewHeartbeatHandler(TickCountFunc tickCount, engine::WallClock now) {
  return std::make_shared<HeartbeatHandler>(std::move(tickCount), std::move(now));
}

void HeartbeatHandler::HandleHeartbeat(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<HeartbeatRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::HEARTBEAT_RESPONSE, kInvalidRequest);
  client.SendMessage(protocol::HEARTBEAT_RESPONSE,
                     HeartbeatReply{.clientTime = req->clientTime,
                                    .serverTime = now(),
                                    .serverTick = tickCount ? tickCount() : 0});
}

}  // namespace veltra::handler
