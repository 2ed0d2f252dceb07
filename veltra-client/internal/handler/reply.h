#pragma once
// The reply convention shared by the request handlers: code 0 and "ok" on
// success, a failure code with the error text otherwise, and "invalid
// request" for a payload that does not decode into the request record.

#include <cstdint>
#include <string>
#include <tuple>

#include "common/json/json.h"
#include "internal/protocol/conn.h"

namespace veltra::handler {

inline constexpr std::int64_t kCodeOK = 0;
inline constexpr std::int64_t kCodeFailure = -1;
// The failure code of the mod-switch and settings-update replies.
inline constexpr std::int64_t kCodeFailureAlt = 1;

inline constexpr const char* kOK = "ok";
inline constexpr const char* kInvalidRequest = "invalid request";

// A reply that carries only the outcome.
struct StatusReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &StatusReply::code},
                      json::Field{"message", &StatusReply::message}};
  }
};

inline void ReplyFailure(protocol::Conn& client, std::uint32_t reply_id, std::string message,
                         std::int64_t code = kCodeFailure) {
  client.SendMessage(reply_id, StatusReply{code, std::move(message)});
}

inline void ReplyOK(protocol::Conn& client, std::uint32_t reply_id) {
  client.SendMessage(reply_id, StatusReply{});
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
