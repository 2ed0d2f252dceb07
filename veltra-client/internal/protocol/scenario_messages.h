/*
 * Describes scenarios and mods with one shared entry type, sent under a different key by each list
 * reply, and defines the request and reply that switch a mod on or off.
 */
#pragma once
// The scenario and mods lists (7001, 7003) and the mod switch (7005).

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"
#include "internal/protocol/status_reply.h"

namespace veltra::protocol {

// One entry of the scenario and mods lists; the scenario's folder is not sent.
struct scenarioDTO {
  std::string id;
  std::string name;
  std::string description;
  std::string author;
  std::string version;
  std::string source;  // "data" or "mods"
  std::string previewPath;
  // Independent of enabled as far as this record goes: no combination of the two flags is ruled
  // out here.
  bool required = false;
  bool enabled = false;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"id", &scenarioDTO::id},
                      json::Field{"name", &scenarioDTO::name},
                      json::Field{"description", &scenarioDTO::description},
                      json::Field{"author", &scenarioDTO::author},
                      json::Field{"version", &scenarioDTO::version},
                      json::Field{"source", &scenarioDTO::source},
                      json::Field{"previewPath", &scenarioDTO::previewPath},
                      json::Field{"required", &scenarioDTO::required},
                      json::Field{"enabled", &scenarioDTO::enabled}};
  }
};

// Holds only the list, with no code or message, so it cannot report an error; the same goes for
// ModsReply.
struct ScenariosReply {
  std::vector<scenarioDTO> scenarios;
  static constexpr auto JsonFields() { return std::tuple{json::Field{"scenarios", &ScenariosReply::scenarios}}; }
};

struct ModsReply {
  std::vector<scenarioDTO> mods;
  static constexpr auto JsonFields() { return std::tuple{json::Field{"mods", &ModsReply::mods}}; }
};

struct SetModEnabledRequest {
  std::string id;
  // Defaults to false, so the record cannot tell a request without this key from one that switches
  // the mod off.
  bool enabled = false;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"id", &SetModEnabledRequest::id},
                      json::Field{"enabled", &SetModEnabledRequest::enabled}};
  }
};

struct SetModEnabledReply {
  // A failure here is kCodeFailureAlt, which is 1 and not -1, so test for a code other than 0
  // instead of a negative one.
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string id;
  bool enabled = false;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &SetModEnabledReply::code},
                      json::Field{"message", &SetModEnabledReply::message}, json::Field{"id", &SetModEnabledReply::id},
                      json::Field{"enabled", &SetModEnabledReply::enabled}};
  }
};

}  // namespace veltra::protocol
