#pragma once
// The game objects the server builds once at start-up from its folders: the
// server defaults, the game data, the scenario list, the save slots, the
// mods list, the settings, the player store and the save service.

#include <memory>
#include <string>
#include <vector>

#include "cmd/client/command_line.h"
#include "internal/config/client_config.h"
#include "internal/config/game_config_manager.h"
#include "internal/config/mods_config.h"
#include "internal/config/scenario_info.h"
#include "internal/config/settings.h"
#include "internal/savegame/manager.h"
#include "internal/saves/save_service.h"
#include "internal/store/client_store.h"
#include "pkg/logger/logger.h"

namespace veltra::cmd {

struct GameObjects {
  config::ClientConfig clientCfg;  // SaveDir filled in
  std::string dataDir;             // the final data folder
  std::shared_ptr<config::GameConfigManager> gameCfgMgr;
  std::vector<config::ScenarioInfo> scenarios;
  std::shared_ptr<savegame::Manager> saveMgr;
  std::shared_ptr<config::ModsConfig> modsCfg;
  std::shared_ptr<config::Settings> settings;
  std::shared_ptr<store::ClientStore> clientStore;
  // Its play clock starts at the end of the build; each game counts its own
  // play time on it.
  std::shared_ptr<saves::SaveService> saves;
};

// Builds the objects in start-up order, logging each step. Without a
// per-user folder, without the base game or without a usable saves folder
// the process ends through a fatal line (exit 1, before any port line); an
// unreadable mods list or settings file falls back to the defaults, which
// are written back to the same file.
GameObjects BuildGameObjects(const std::shared_ptr<logger::Logger>& log, const CommandLine& folders);

}  // namespace veltra::cmd
