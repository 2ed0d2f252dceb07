#pragma once
// Holds the current game data. Readers take it without a lock; loads run one
// at a time and publish a whole new configuration with one atomic store.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.h"
#include "internal/config/game_config.h"

namespace veltra::config {

// Game data read from its folders but not yet in force, with the counts the
// load's log line reports.
struct ScenarioConfig {
  GameConfig config;
  std::int64_t files = 0;
  std::size_t dirs = 0;
};

class GameConfigManager {
 public:
  GameConfigManager() = default;
  GameConfigManager(const GameConfigManager&) = delete;
  GameConfigManager& operator=(const GameConfigManager&) = delete;

  // The current configuration; nullptr before the first successful load.
  // One atomic read: a tick or a request takes it once and keeps it.
  std::shared_ptr<const GameConfig> Get() const noexcept;

  // Reads the YAML files of each folder in order (the base game's Configs
  // folder first, then a scenario's) into a new configuration and publishes
  // it with the next version. Fails only when no file at all could be
  // loaded; the published configuration then stays as it was.
  Result<void> LoadScenario(const std::vector<std::string>& configDirs);

  // The two halves of LoadScenario, for a caller that puts the game data in
  // force only once the rest of its change has succeeded. Reading changes
  // nothing (errors as LoadScenario); publishing gives the next version and
  // logs the load. Reading takes no lock: what it builds is private.
  static Result<ScenarioConfig> ReadScenario(const std::vector<std::string>& configDirs);
  void PublishScenario(ScenarioConfig loaded);

  // Publishes a configuration built by the caller, with the next version;
  // for callers that make their game data in code (tests).
  void Publish(GameConfig config);

 private:
  void PublishLocked(GameConfig config);
  void PublishScenarioLocked(ScenarioConfig loaded);

  std::atomic<std::shared_ptr<const GameConfig>> current_;
  std::mutex loadMu_;
};

std::shared_ptr<GameConfigManager> NewGameConfigManager();

}  // namespace veltra::config
