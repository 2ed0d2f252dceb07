#pragma once
// Builds the game data snapshot that every full sync carries.

#include "internal/config/game_config.h"
#include "internal/protocol/game_config_snapshot.h"

namespace veltra::handler {

protocol::GameConfigSnapshot buildGameConfigSnapshot(const config::GameConfig& cfg);

}  // namespace veltra::handler
