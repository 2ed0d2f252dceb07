#pragma once
// The mods list: which scenarios and mods the player has switched on, kept in
// mods-config.json of the per-user folder. Shared by the reader tasks of all
// connections; every operation takes the record's own mutex.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "internal/config/scenario_info.h"

namespace veltra::config {

class ModsConfig {
 public:
  // A list bound to the file at path (not read here).
  explicit ModsConfig(std::string path, std::map<std::string, bool> enabled = {});

  ModsConfig(const ModsConfig&) = delete;
  ModsConfig& operator=(const ModsConfig&) = delete;

  // True for a required scenario; else the stored flag; a scenario the list
  // does not mention counts as enabled.
  bool IsEnabled(std::string_view id, bool required) const;
  // Adds or replaces the entry for id.
  void SetEnabled(std::string_view id, bool enabled);
  // Enables every required scenario and every scenario not yet listed; a
  // listed, not required scenario keeps its flag.
  void InitDefaults(const std::vector<ScenarioInfo>& scenarios);
  // Writes {"enabled": {...}} indented by two spaces, entries sorted by id.
  Result<void> Save() const;

  // A copy of the entries.
  std::map<std::string, bool> Enabled() const;
  const std::string& Path() const { return path_; }

 private:
  mutable std::mutex mu_;
  std::map<std::string, bool, std::less<>> enabled_;
  const std::string path_;
};

// configDir joined with "mods-config.json".
std::string ModsConfigPath(std::string_view configDir);

// The list from mods-config.json in configDir; an empty list bound to that
// file when it does not exist. Entries for ids that no longer exist are kept.
Result<std::shared_ptr<ModsConfig>> LoadModsConfig(std::string_view configDir);

}  // namespace veltra::config
