/*
 * Ties each message's members to their JSON keys through a constexpr JsonFields tuple, in which
 * every entry pairs a key with a pointer to the member behind it. The structs hold data only and
 * check nothing. Replies start out as a success, with code and message preset, so a successful
 * answer needs just its own ids and names filled in, while a failure has to overwrite both
 * presets. A new member needs an entry in its struct's tuple as well, since nothing else links it
 * to a key.
 */
#pragma once
// Request and reply records of the world and world-gate requests (5001 to
// 5012).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"
#include "internal/protocol/position.h"
#include "internal/protocol/status_reply.h"

namespace veltra::protocol {

struct CreateWorldGateRequest {
  std::string worldName;
  Position position;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"worldName", &CreateWorldGateRequest::worldName},
                      json::Field{"position", &CreateWorldGateRequest::position}};
  }
};

struct CreateWorldGateReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  // These four describe one creation: the new world, and the two gates that join it to the world
  // the request was made in.
  std::string worldId;
  std::string worldName;
  std::string parentGateId;  // the gate in the current world
  std::string childGateId;   // the entry gate in the sub-world

  static constexpr auto JsonFields() {
    using R = CreateWorldGateReply;
    return std::tuple{json::Field{"code", &R::code},
                      json::Field{"message", &R::message},
                      json::Field{"worldId", &R::worldId},
                      json::Field{"worldName", &R::worldName},
                      json::Field{"parentGateId", &R::parentGateId},
                      json::Field{"childGateId", &R::childGateId}};
  }
};

// The switch (5003) and delete (5005) requests.
struct WorldIDRequest {
  std::string worldId;

  static constexpr auto JsonFields() { return std::tuple{json::Field{"worldId", &WorldIDRequest::worldId}}; }
};

// Names the world as well as its id, although the request carries the id alone.
struct SwitchWorldReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string worldId;
  std::string worldName;

  static constexpr auto JsonFields() {
    using R = SwitchWorldReply;
    return std::tuple{json::Field{"code", &R::code}, json::Field{"message", &R::message},
                      json::Field{"worldId", &R::worldId}, json::Field{"worldName", &R::worldName}};
  }
};

struct WorldEntry {
  std::string id;
  std::string name;
  // Needs 64 bits: a present-day value such as 1700000000000 is far beyond the 32-bit limit of
  // 2147483647.
  std::int64_t createdAt = 0;  // Unix ms
  // Only for a world that has a parent.
  std::optional<std::string> parentWorldId;

  static constexpr auto JsonFields() {
    using E = WorldEntry;
    // parentWorldId is the one key in these messages marked kOmitEmpty; the other three are listed
    // without it.
    return std::tuple{json::Field{"id", &E::id}, json::Field{"name", &E::name}, json::Field{"createdAt", &E::createdAt},
                      json::Field{"parentWorldId", &E::parentWorldId, json::kOmitEmpty}};
  }
};

struct GetWorldsReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  // The list is flat; how the worlds nest shows only in each entry's parentWorldId.
  std::vector<WorldEntry> worlds;
  std::string currentWorldId;
  std::string rootWorldId;

  static constexpr auto JsonFields() {
    using R = GetWorldsReply;
    return std::tuple{json::Field{"code", &R::code}, json::Field{"message", &R::message},
                      json::Field{"worlds", &R::worlds}, json::Field{"currentWorldId", &R::currentWorldId},
                      json::Field{"rootWorldId", &R::rootWorldId}};
  }
};

struct AddWorldGatePortRequest {
  std::string buildingId;
  // "input" makes an input port on this gate; any other text an output port.
  std::string portType;
  std::string resourceId;

  static constexpr auto JsonFields() {
    using R = AddWorldGatePortRequest;
    return std::tuple{json::Field{"buildingId", &R::buildingId}, json::Field{"portType", &R::portType},
                      json::Field{"resourceId", &R::resourceId}};
  }
};

// One request yields two ports, so both ids come back together.
struct AddWorldGatePortReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string portId;        // the new port on this gate
  std::string mirrorPortId;  // its twin on the mirror gate

  static constexpr auto JsonFields() {
    using R = AddWorldGatePortReply;
    return std::tuple{json::Field{"code", &R::code}, json::Field{"message", &R::message},
                      json::Field{"portId", &R::portId}, json::Field{"mirrorPortId", &R::mirrorPortId}};
  }
};

struct RemoveWorldGatePortRequest {
  std::string buildingId;
  // One port id is enough to ask for the removal; the twin's id is not part of the request.
  std::string portId;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"buildingId", &RemoveWorldGatePortRequest::buildingId},
                      json::Field{"portId", &RemoveWorldGatePortRequest::portId}};
  }
};

}  // namespace veltra::protocol
