/*
 * Answers a heartbeat with times and a tick count read through functions handed over at
 * construction.
 */
#include "internal/handler/heartbeat_handler.h"

#include <tuple>
#include <utility>

#include "internal/handler/reply.h"
#include "internal/protocol/heartbeat_messages.h"
#include "internal/protocol/message_catalogue.h"

namespace veltra::handler {

HeartbeatHandler::HeartbeatHandler(TickCountFunc tickCount, engine::WallClock now)
    : tickCount_(std::move(tickCount)), now_(std::move(now)) {}

std::shared_ptr<HeartbeatHandler> NewHeartbeatHandler(TickCountFunc tickCount, engine::WallClock now) {
  return std::make_shared<HeartbeatHandler>(std::move(tickCount), std::move(now));
}

void HeartbeatHandler::HandleHeartbeat(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::HeartbeatRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::HEARTBEAT_RESPONSE, kInvalidRequest);
  // The client's time goes back unchanged, so the peer can measure against its own clock alone:
  // sent at 1000 and answered at 1040 means a round trip of 40. Calling an empty tickCount_ would
  // throw, hence the test.
  client.SendMessage(
      protocol::HEARTBEAT_RESPONSE,
      protocol::HeartbeatReply{
          .clientTime = req->clientTime, .serverTime = now_(), .serverTick = tickCount_ ? tickCount_() : 0});
}

}  // namespace veltra::handler
