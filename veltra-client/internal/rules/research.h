#pragma once
// The player's research: how many cycles a technology takes, whether it may
// be started, and choosing or clearing the active one.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "internal/config/game_config.h"
#include "internal/domain/entity/player.h"
#include "pkg/logger/logger.h"

namespace veltra::rules {

// The cycles a technology takes: the smallest amount of its research cost,
// 0 when the cost is empty. No lock.
std::int64_t TotalCycles(const config::TechDef& tech);

// "prerequisite not unlocked: <id>" for the first missing prerequisite,
// else "tech already unlocked" when `techID` (the key the technology stands
// under) is unlocked. Takes the player's lock for reading; the caller holds
// no player lock.
Result<void> CheckResearchable(const entity::Player& player, std::string_view techID, const config::TechDef& tech);

// Drops the conveyors feeding the root world's research buildings, logs how
// many went, then clears the active research. Takes the root world's
// workflow lock, then (after releasing it) the player's lock for writing;
// the caller holds no model lock.
void ClearActiveResearch(const logger::Logger& log, entity::Player& player);

// Makes `techID` the active research from the start and answers its total
// cycles: "unknown tech: <id>" or a failed check change nothing. Drops the
// conveyors feeding the root world's research buildings as clearing does.
// Takes the player's lock for reading, the root world's workflow lock, then
// the player's lock for writing, one after the other; the caller holds no
// model lock.
Result<std::int64_t> SetActiveResearch(const logger::Logger& log, const config::GameConfig& cfg, entity::Player& player,
                                       const std::string& techID);

}  // namespace veltra::rules
