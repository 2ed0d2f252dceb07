#pragma once
// Configuring a placed building: its recipe, technology, resource, storage
// settings, position, and the name of the world a gate leads to.

#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "internal/domain/store.h"
#include "pkg/logger/logger.h"

namespace veltra::rules {

// Each given member is set; an absent one leaves its field as it is.
struct BuildingConfigChange {
  std::optional<std::string> recipeId;
  std::optional<std::string> techId;
  std::optional<std::string> resourceId;
  std::optional<std::string> storageMode;
  std::optional<std::string> resourceFilter;
  std::optional<std::string> worldName;
  bool hasPosition = false;
  double x = 0;
  double y = 0;
};

// Applies the change to the building `buildingID` of the player's current
// world. A new recipe or technology starts its progress over; a world name
// renames the world a gate leads to ("world name cannot be empty", "linked
// world not found"). Fails with "not authenticated", "no current world" or
// "building not found" too; a failure changes nothing. Takes the world's
// workflow lock for writing and, inside it, the player's and the linked
// world's locks; the caller holds no model lock.
Result<void> UpdateBuildingConfig(const logger::Logger& log, const domain::Store& store, std::string_view playerID,
                                  std::string_view buildingID, BuildingConfigChange change);

}  // namespace veltra::rules
