#pragma once
// The settings-update reply.

#include <cstdint>
#include <string>
#include <tuple>

#include "common/json/json.h"
#include "internal/config/settings.h"
#include "internal/protocol/status_reply.h"

namespace veltra::protocol {

// The outcome followed by the six values as stored.
struct UpdateSettingsReply : config::SettingsValues {
  std::int64_t code = kCodeOK;
  std::string message = kOK;

  static constexpr auto JsonFields() {
    return std::tuple_cat(std::tuple{json::Field{"code", &UpdateSettingsReply::code},
                                     json::Field{"message", &UpdateSettingsReply::message}},
                          config::SettingsValues::JsonFields());
  }
};

}  // namespace veltra::protocol
