/*
 * Splits the loading of configuration into a read that can fail and a publish that returns no
 * error. Read gives the caller a value and changes nothing in the shared config manager; Publish
 * later moves that value into it. A caller can therefore drop what it read and the data in force
 * stay as they are.
 */
#include "internal/saves/game_data.h"

#include <filesystem>
#include <utility>

#include "internal/config/scenario_scanner.h"

namespace veltra::saves {

GameData::GameData(std::shared_ptr<config::GameConfigManager> gameCfgMgr,
                   std::vector<config::ScenarioInfo> scenarios, std::string dataDir,
                   std::shared_ptr<logger::Logger> log)
    : gameCfgMgr(std::move(gameCfgMgr)),
      scenarios(std::move(scenarios)),
      dataDir(std::move(dataDir)),
      log(std::move(log)) {}

std::shared_ptr<GameData> NewGameData(std::shared_ptr<config::GameConfigManager> gameCfgMgr,
                                      std::vector<config::ScenarioInfo> scenarios, std::string dataDir,
                                      std::shared_ptr<logger::Logger> log) {
  return std::make_shared<GameData>(std::move(gameCfgMgr), std::move(scenarios), std::move(dataDir), std::move(log));
}

Result<PendingGameData> GameData::Read(std::string_view scenarioId) const {
  // Returns before the scenario lookup, so without a data folder even an unknown id succeeds with
  // an empty value.
  if (dataDir.empty()) return PendingGameData{};
  std::vector<std::string> dirs{config::GetBaseConfigDir(dataDir)};
  if (!scenarioId.empty()) {
    auto scenario = config::FindScenario(scenarios, scenarioId);
    if (!scenario) return Fail("scenario not found: " + std::string(scenarioId));
    dirs.push_back((std::filesystem::path(scenario->DirPath) / "Configs").string());
    log->Info("Loading scenario:", scenario->Name, "(", scenario->ID, ")");
  }
  auto read = config::GameConfigManager::ReadScenario(dirs);
  if (!read) return std::unexpected(read.error());
  return PendingGameData{std::move(*read)};
}

void GameData::Publish(PendingGameData data) const {
  // An empty value keeps the data in force; it does not clear them.
  if (data) gameCfgMgr->PublishScenario(std::move(*data));
}

}  // namespace veltra::saves
