/*
 * Builds the start-up objects in the order they depend on each other: the game data, the save
 * manager, the two per-user files, and last the store and the save service, which take the earlier
 * objects as arguments. Failures come in two grades. What the server cannot run without ends in
 * log.Fatal, and the code after such a call relies on it not returning; a mods list or settings
 * file that fails to load or save only costs a warning.
 */
#include "cmd/client/game_objects.h"

#include <filesystem>

#include "common/platform/known_folders.h"
#include "internal/config/scenario_scanner.h"

namespace veltra::cmd {
namespace fs = std::filesystem;

namespace {

// The base game from <data>/Base/Configs and the scenarios of the data and
// mods folders; fatal when no game data could be loaded.
void LoadGameData(const logger::Logger& log, const CommandLine& folders, GameObjects& game) {
  game.gameCfgMgr = config::NewGameConfigManager();
  bool loaded = false;
  if (!folders.dataDir.empty()) {
    const std::string baseDir = config::GetBaseConfigDir(folders.dataDir);
    // A failed load is only a warning here: loaded stays false, and the check at the end of the
    // function turns that into the fatal line.
    if (auto r = game.gameCfgMgr->LoadScenario({baseDir}); !r) {
      log.Warn("Failed to load Base configs from", baseDir, ":", r.error());
    } else {
      loaded = true;
      log.Info("Loaded external Base configs from", folders.dataDir);
    }
    // The scan logs the folders it cannot list itself and never fails.
    game.scenarios = config::ScanScenarios(folders.dataDir, folders.modsDir);
    log.Info("Found", static_cast<std::int64_t>(game.scenarios.size()), "scenarios");
  }
  // An empty dataDir skips the whole block above and ends here too. A load that reported success
  // must also have left a config behind for Get() to return.
  if (!loaded || !game.gameCfgMgr->Get()) {
    log.Fatal("Failed to load game config: external Data directory not found or Base configs missing");
  }
}

std::shared_ptr<config::ModsConfig> LoadModsList(const logger::Logger& log, const std::string& userDir,
                                                 const std::vector<config::ScenarioInfo>& scenarios) {
  std::shared_ptr<config::ModsConfig> mods;
  if (auto loaded = config::LoadModsConfig(userDir); loaded) {
    mods = std::move(*loaded);
  } else {
    log.Warn("Failed to load mods config, using defaults:", loaded.error());
    mods = std::make_shared<config::ModsConfig>(config::ModsConfigPath(userDir));
  }
  // Runs for a list read from disk as well as for a fresh one, so the scenarios found in this run
  // are taken into account before the list is written back.
  mods->InitDefaults(scenarios);
  if (auto r = mods->Save(); !r) log.Warn("Failed to save initial mods config:", r.error());
  return mods;
}

std::shared_ptr<config::Settings> LoadPlayerSettings(const logger::Logger& log, const std::string& userDir) {
  std::shared_ptr<config::Settings> settings;
  if (auto loaded = config::LoadSettings(userDir); loaded) {
    settings = std::move(*loaded);
  } else {
    log.Warn("Failed to load settings, using defaults:", loaded.error());
    settings = std::make_shared<config::Settings>(config::SettingsPath(userDir), config::DefaultSettings());
  }
  // Also writes after a successful load. If the write fails, the settings in memory are still
  // returned and used.
  if (auto r = settings->Save(); !r) log.Warn("Failed to save initial settings:", r.error());
  const auto values = settings->Get();
  log.Info("Settings loaded: fullscreen=", values.Fullscreen, "masterVol=", values.MasterVolume,
           "autosave=", values.AutosaveInterval, "min");
  return settings;
}

}  // namespace

GameObjects BuildGameObjects(const std::shared_ptr<logger::Logger>& logPtr, const CommandLine& folders) {
  const logger::Logger& log = *logPtr;
  GameObjects game;
  game.clientCfg = config::DefaultClientConfig();
  game.dataDir = folders.dataDir;

  auto configDir = platform::RoamingAppDataDir();
  if (!configDir) log.Fatal("Cannot determine config dir:", configDir.error());
  const fs::path saveDir = *configDir / "veltra-client" / "saves";
  game.clientCfg.SaveDir = saveDir.string();

  LoadGameData(log, folders, game);

  auto saveMgr = savegame::NewManager(saveDir);
  // The next line dereferences the result, so a failure has to stop here.
  if (!saveMgr) log.Fatal("Failed to init savegame manager:", saveMgr.error());
  game.saveMgr = std::move(*saveMgr);

  // The saves folder's parent, made by the save manager above.
  const std::string userDir = saveDir.parent_path().string();
  // With saves in <config>/veltra-client/saves, userDir is <config>/veltra-client, so the mods
  // list and the settings sit beside the saves folder, not in it.
  game.modsCfg = LoadModsList(log, userDir, game.scenarios);
  game.settings = LoadPlayerSettings(log, userDir);

  // The store and the save service are given the same save manager, so both work on one set of
  // slots.
  game.clientStore = store::NewClientStore(game.saveMgr);
  game.saves = saves::NewSaveService(game.clientStore, game.saveMgr, saves::PlayTimeSinceNow(),
                                     saves::NewGameData(game.gameCfgMgr, game.scenarios, game.dataDir, logPtr));
  return game;
}

}  // namespace veltra::cmd
