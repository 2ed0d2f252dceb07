#pragma once
// The reply convention shared by the request handlers: a status reply for
// the outcome, and "invalid request" for a payload that does not decode
// into the request record.

#include <cstdint>
#include <string>

#include "common/json/json.h"
#include "internal/protocol/conn.h"
#include "internal/protocol/status_reply.h"

namespace veltra::handler {

inline constexpr const char* kInvalidRequest = "invalid request";

inline void ReplyFailure(protocol::Conn& client, std::uint32_t reply_id, std::string message,
                         std::int64_t code = protocol::kCodeFailure) {
  client.SendMessage(reply_id, protocol::StatusReply{code, std::move(message)});
}

inline void ReplyOK(protocol::Conn& client, std::uint32_t reply_id) {
  client.SendMessage(reply_id, protocol::StatusReply{});
}

// Decodes a request payload into its record. A missing payload (null) is
// refused: the request names nothing, which no handler that reads its
// payload accepts; an empty object is a request with every member omitted.
template <class T>
Result<T> DecodeRequest(const json::Value& payload) {
  if (payload.is_null()) return Fail("missing payload");
  return json::Decode<T>(payload);
}

}  // namespace veltra::handler
