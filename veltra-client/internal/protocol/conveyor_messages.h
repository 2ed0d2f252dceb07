#pragma once
// Request and reply records of the conveyor requests (3001 to 3006).

#include <cstdint>
#include <string>
#include <tuple>

#include "common/json/json.h"
#include "internal/protocol/status_reply.h"

namespace veltra::protocol {

struct CreateConveyorRequest {
  std::string sourceBuildingId;
  std::string targetBuildingId;
  std::int64_t sourcePortIndex = 0;
  std::int64_t targetPortIndex = 0;
  // Empty: the resource is inferred from the two ends.
  std::string resourceId;

  static constexpr auto JsonFields() {
    using R = CreateConveyorRequest;
    return std::tuple{json::Field{"sourceBuildingId", &R::sourceBuildingId},
                      json::Field{"targetBuildingId", &R::targetBuildingId},
                      json::Field{"sourcePortIndex", &R::sourcePortIndex},
                      json::Field{"targetPortIndex", &R::targetPortIndex}, json::Field{"resourceId", &R::resourceId}};
  }
};

// Both ids name the new conveyor.
struct CreateConveyorReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string connectionId;
  std::string conveyorId;

  static constexpr auto JsonFields() {
    using R = CreateConveyorReply;
    return std::tuple{json::Field{"code", &R::code}, json::Field{"message", &R::message},
                      json::Field{"connectionId", &R::connectionId}, json::Field{"conveyorId", &R::conveyorId}};
  }
};

// The delete (3003) and re-target (3005) requests; the delete ignores
// resourceId.
struct ConveyorConfigRequest {
  std::string conveyorId;
  std::string connectionId;
  std::string resourceId;

  // connectionId when given, otherwise conveyorId.
  const std::string& ConveyorID() const { return connectionId.empty() ? conveyorId : connectionId; }

  static constexpr auto JsonFields() {
    using R = ConveyorConfigRequest;
    return std::tuple{json::Field{"conveyorId", &R::conveyorId}, json::Field{"connectionId", &R::connectionId},
                      json::Field{"resourceId", &R::resourceId}};
  }
};

}  // namespace veltra::protocol
