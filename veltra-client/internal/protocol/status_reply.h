#pragma once
// The outcome every reply starts with: code 0 and "ok" on success, a failure
// code with the error text otherwise.

#include <cstdint>
#include <string>
#include <tuple>

#include "common/json/json.h"

namespace veltra::protocol {

inline constexpr std::int64_t kCodeOK = 0;
inline constexpr std::int64_t kCodeFailure = -1;
// The failure code of the mod-switch and settings-update replies.
inline constexpr std::int64_t kCodeFailureAlt = 1;

inline constexpr const char* kOK = "ok";

// A reply that carries only the outcome.
struct StatusReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &StatusReply::code}, json::Field{"message", &StatusReply::message}};
  }
};

}  // namespace veltra::protocol
