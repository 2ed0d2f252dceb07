#pragma once
// Laying, removing and re-targeting the conveyors of the player's current
// world.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "internal/config/game_config.h"
#include "internal/domain/store.h"
#include "pkg/logger/logger.h"

namespace veltra::rules {

struct ConveyorEnds {
  std::string sourceBuildingId;
  std::string targetBuildingId;
  std::int64_t sourcePortIndex = 0;
  std::int64_t targetPortIndex = 0;
  // Empty: inferred from the ends.
  std::string resourceId;
};

// Lays a conveyor between two buildings of the player's current world and
// answers its id. Fails with "not authenticated", "no current world",
// "source building not found", "target building not found", the resource
// check's text or the workflow's refusal, changing nothing. Takes the
// world's workflow lock for writing from the look-ups through the addition
// (and the player's lock inside it for a research target); the caller holds
// no model lock.
Result<std::string> CreateConveyor(const logger::Logger& log, const config::GameConfig& cfg, const domain::Store& store,
                                   std::string_view playerID, const ConveyorEnds& ends);

// Removes the conveyor; goods already delivered stay in the target's input
// buffer. Fails with "not authenticated", "no current world" or "connection
// not found". Takes the world's workflow lock for writing; the caller holds
// no model lock.
Result<void> DeleteConveyor(const domain::Store& store, std::string_view playerID, std::string_view conveyorID);

// Sets the resource the conveyor carries, unless `resourceID` is empty;
// re-targeting is the player's call, so the ends are not checked again.
// Fails and locks as DeleteConveyor.
Result<void> SetConveyorResource(const domain::Store& store, std::string_view playerID, std::string_view conveyorID,
                                 const std::string& resourceID);

}  // namespace veltra::rules
