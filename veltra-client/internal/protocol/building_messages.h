/*
 * Defines plain records for placing, deleting and configuring buildings and for choosing the
 * active research. Each record lists its JSON keys in JsonFields, a table of member pointers that
 * the JSON code works from, so a member missing from the table never reaches the wire. Replies
 * start out as a success, and Conn::SendMessage can encode and queue a filled one.
 */
#pragma once
// Request and reply records of the building requests (2001 to 2010).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"
#include "internal/protocol/position.h"
#include "internal/protocol/status_reply.h"

namespace veltra::protocol {

// Plain members, not optionals, so once decoded the record cannot show whether a key was absent or
// sent as an empty text or a position of 0,0.
struct CreateBuildingRequest {
  std::string type;
  std::string buildingId;  // the definition id
  Position position;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"type", &CreateBuildingRequest::type},
                      json::Field{"buildingId", &CreateBuildingRequest::buildingId},
                      json::Field{"position", &CreateBuildingRequest::position}};
  }
};

// The defaults already say success, so a handler that fails must set both code and message before
// sending.
struct CreateBuildingReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string buildingId;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &CreateBuildingReply::code},
                      json::Field{"message", &CreateBuildingReply::message},
                      json::Field{"buildingId", &CreateBuildingReply::buildingId}};
  }
};

// Shared by the delete (2003) and detail (2015) requests.
struct BuildingIDRequest {
  std::string buildingId;

  static constexpr auto JsonFields() { return std::tuple{json::Field{"buildingId", &BuildingIDRequest::buildingId}}; }
};

struct DeleteBuildingReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  // Only when the deletion removed worlds.
  std::vector<std::string> deletedWorldIds;

  // Only deletedWorldIds has kOmitEmpty, so a reader must take a missing key as an empty list.
  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &DeleteBuildingReply::code},
                      json::Field{"message", &DeleteBuildingReply::message},
                      json::Field{"deletedWorldIds", &DeleteBuildingReply::deletedWorldIds, json::kOmitEmpty}};
  }
};

// A member counts as given when present and not null, the empty text
// included.
struct UpdateBuildingConfigRequest {
  std::string buildingId;
  // Test these optionals for presence, not for empty text: {"buildingId":"b1","recipeId":""} gives
  // recipeId as an empty text, which counts as given, and leaves techId unset.
  std::optional<std::string> recipeId;
  std::optional<std::string> techId;
  std::optional<std::string> resourceId;
  std::optional<std::string> storageMode;
  std::optional<std::string> resourceFilter;
  // The optional covers the pair as a whole; nothing here tells an x sent without y from one sent
  // with y 0.
  std::optional<Position> position;
  std::optional<std::string> worldName;

  static constexpr auto JsonFields() {
    using R = UpdateBuildingConfigRequest;
    return std::tuple{json::Field{"buildingId", &R::buildingId},   json::Field{"recipeId", &R::recipeId},
                      json::Field{"techId", &R::techId},           json::Field{"resourceId", &R::resourceId},
                      json::Field{"storageMode", &R::storageMode}, json::Field{"resourceFilter", &R::resourceFilter},
                      json::Field{"position", &R::position},       json::Field{"worldName", &R::worldName}};
  }
};

struct SetActiveResearchRequest {
  std::string techId;

  static constexpr auto JsonFields() { return std::tuple{json::Field{"techId", &SetActiveResearchRequest::techId}}; }
};

// Uses the same techId, progress and totalCycles keys as ActiveResearchEntry in the full sync and
// ActiveResearchState in the 4003 push, so rename a key in all three or in none.
struct SetActiveResearchReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string techId;
  std::int64_t progress = 0;
  std::int64_t totalCycles = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &SetActiveResearchReply::code},
                      json::Field{"message", &SetActiveResearchReply::message},
                      json::Field{"techId", &SetActiveResearchReply::techId},
                      json::Field{"progress", &SetActiveResearchReply::progress},
                      json::Field{"totalCycles", &SetActiveResearchReply::totalCycles}};
  }
};

}  // namespace veltra::protocol
