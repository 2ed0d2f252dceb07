#pragma once
// Builds the building-detail reply from one building's state.

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/protocol/building_detail.h"

namespace veltra::handler {

// The caller holds the workflow lock of the building's world (reading is
// enough) and no world or player lock; this takes the player's and the
// linked world's locks for the linked world's name.
protocol::BuildingDetail MakeBuildingDetail(const config::GameConfig& cfg, const entity::Player& player,
                                            const entity::Building& b);

}  // namespace veltra::handler
