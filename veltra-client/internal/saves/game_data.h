#pragma once
// The game data a game runs on: the base game's files, then those of the
// game's scenario over them. Starting or loading a game reads them first and
// puts them in force only once nothing else can fail, so a refused game
// leaves the game data in force as they were.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "internal/config/game_config_manager.h"
#include "internal/config/scenario_info.h"
#include "pkg/logger/logger.h"

namespace veltra::saves {

// Read but not in force; empty when there is nothing to load.
using PendingGameData = std::optional<config::ScenarioConfig>;

class GameData {
 public:
  // An empty `dataDir` means no game data folder: nothing is ever loaded.
  GameData(std::shared_ptr<config::GameConfigManager> gameCfgMgr, std::vector<config::ScenarioInfo> scenarios,
           std::string dataDir, std::shared_ptr<logger::Logger> log);

  // The base game, and the scenario's own files after it when an id is
  // given (any scanned scenario, enabled or not). Logs "Loading scenario:".
  // Errors: "scenario not found: <id>", or the loader's when no file loads.
  Result<PendingGameData> Read(std::string_view scenarioId) const;
  // Puts what Read gave in force, with the next version.
  void Publish(PendingGameData data) const;

 private:
  const std::shared_ptr<config::GameConfigManager> gameCfgMgr;
  const std::vector<config::ScenarioInfo> scenarios;
  const std::string dataDir;
  const std::shared_ptr<logger::Logger> log;
};

std::shared_ptr<GameData> NewGameData(std::shared_ptr<config::GameConfigManager> gameCfgMgr,
                                      std::vector<config::ScenarioInfo> scenarios, std::string dataDir,
                                      std::shared_ptr<logger::Logger> log);

}  // namespace veltra::saves
