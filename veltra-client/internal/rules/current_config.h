#pragma once
// The game data a request works with, taken once per request.

#include <memory>

#include "internal/config/game_config.h"
#include "internal/config/game_config_manager.h"

namespace veltra::rules {

// The current configuration; empty game data before the first load, so a
// request (and the tick) never meets a null configuration. No model lock.
inline std::shared_ptr<const config::GameConfig> CurrentConfig(const config::GameConfigManager& mgr) {
  if (auto cfg = mgr.Get()) return cfg;
  static const auto empty = std::make_shared<const config::GameConfig>();
  return empty;
}

}  // namespace veltra::rules
