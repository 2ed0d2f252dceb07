/*
 * Keeps the on/off flags in memory and converts them to and from a small JSON record.
 * LoadModsConfig fills the list, and SetEnabled and InitDefaults change only memory, so a change
 * reaches the file when Save is called.
 */
#include "internal/config/mods_config.h"

#include <filesystem>
#include <tuple>

#include "internal/config/json_file.h"

namespace veltra::config {
namespace {

// The file's form; only "enabled" is read, other keys are ignored.
struct ModsFile {
  std::map<std::string, bool> enabled;

  static constexpr auto JsonFields() { return std::tuple{json::Field{"enabled", &ModsFile::enabled}}; }
};

}  // namespace

ModsConfig::ModsConfig(std::string path, std::map<std::string, bool> enabled)
    : enabled_(enabled.begin(), enabled.end()), path_(std::move(path)) {}

bool ModsConfig::IsEnabled(std::string_view id, bool required) const {
  if (required) return true;
  std::lock_guard lock(mu_);
  // The map's transparent comparison lets a string_view be looked up without building a string.
  const auto it = enabled_.find(id);
  return it == enabled_.end() || it->second;
}

void ModsConfig::SetEnabled(std::string_view id, bool enabled) {
  std::lock_guard lock(mu_);
  enabled_.insert_or_assign(std::string(id), enabled);
}

void ModsConfig::InitDefaults(const std::vector<ScenarioInfo>& scenarios) {
  std::lock_guard lock(mu_);
  for (const ScenarioInfo& s : scenarios) {
    // A required scenario stored as false is set back to true here, while an optional one stored
    // as false stays off.
    if (s.Required || !enabled_.contains(s.ID)) enabled_.insert_or_assign(s.ID, true);
  }
}

Result<void> ModsConfig::Save() const {
  // Held across the write so that two saves never write the file at once.
  std::lock_guard lock(mu_);
  return WriteJsonIndented(path_, ModsFile{{enabled_.begin(), enabled_.end()}});
}

std::map<std::string, bool> ModsConfig::Enabled() const {
  std::lock_guard lock(mu_);
  return {enabled_.begin(), enabled_.end()};
}

std::string ModsConfigPath(std::string_view configDir) {
  return (std::filesystem::path(configDir) / "mods-config.json").string();
}

Result<std::shared_ptr<ModsConfig>> LoadModsConfig(std::string_view configDir) {
  std::string path = ModsConfigPath(configDir);
  // Starts empty, so a missing file gives an empty list, for which IsEnabled answers true for any
  // id.
  ModsFile file;
  if (auto r = ReadJsonOver(path, file); !r) return std::unexpected(r.error());
  return std::make_shared<ModsConfig>(std::move(path), std::move(file.enabled));
}

}  // namespace veltra::config
