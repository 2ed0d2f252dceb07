/*
 * Plain data types for opening and resuming a session, each with a static list that ties JSON
 * names to members. The playerId and token of a log-in reply are the two members a reconnect
 * request carries.
 */
#pragma once
// The log-in (1001) and reconnect (1003) requests and their reply.

#include <cstdint>
#include <string>
#include <tuple>

#include "common/json/json.h"
#include "internal/protocol/status_reply.h"

namespace veltra::protocol {

// The interface also sends a password; it is no part of the request.
struct LoginRequest {
  std::string username;
  std::string saveId;
  std::string scenarioId;

  // The quoted names are the ones used in the JSON text. A new member needs an entry here as well
  // as its declaration.
  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"username", &LoginRequest::username}, json::Field{"saveId", &LoginRequest::saveId},
                      json::Field{"scenarioId", &LoginRequest::scenarioId}};
  }
};

struct LoginReply {
  // A fresh reply already reads as a success, so a failure has to replace both code and message.
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string playerId;
  std::string username;
  std::string token;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &LoginReply::code}, json::Field{"message", &LoginReply::message},
                      json::Field{"playerId", &LoginReply::playerId}, json::Field{"username", &LoginReply::username},
                      json::Field{"token", &LoginReply::token}};
  }
};

struct ReconnectRequest {
  std::string playerId;
  std::string token;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"playerId", &ReconnectRequest::playerId},
                      json::Field{"token", &ReconnectRequest::token}};
  }
};

}  // namespace veltra::protocol
