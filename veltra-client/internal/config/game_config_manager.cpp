/*
 * Loads game data folders into a private GameConfig and swaps it in for readers as one shared,
 * constant object. ReadScenario merges the files of each folder in the order given, so later
 * definitions win, and converts units once at the end. Publishing numbers the result and stores it
 * atomically; readers holding the previous object keep it alive through their shared_ptr.
 * Publishers are serialised by loadMu_, which Get never takes. A file or folder that fails is
 * logged and skipped, and the load fails only when no file was loaded.
 */
#include "internal/config/game_config_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/platform/read_file.h"
#include "internal/config/game_config_file.h"
#include "internal/config/game_config_merge.h"
#include "pkg/logger/logger.h"

namespace veltra::config {
namespace {

namespace fs = std::filesystem;

// The comparison is case-sensitive and looks at the last dot only: "a.yaml" passes, "a.YAML" and
// "a.yaml.bak" do not.
bool IsYamlName(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot);
  return ext == ".yaml" || ext == ".yml";
}

// The folder's last element, as the log names it ("Configs").
std::string_view LastElement(std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  // With trailing slashes gone, "data/Configs/" gives "Configs"; a bare "/" is returned as it is.
  const auto slash = dir.rfind('/');
  return slash == std::string_view::npos || dir.size() == 1 ? dir : dir.substr(slash + 1);
}

Result<std::string> ReadConfigFile(const fs::path& path) {
  auto text = platform::ReadFileIfExists(path);
  if (!text) return std::unexpected(text.error());
  // Listed a moment ago but gone now.
  if (!*text) return Fail("open " + path.string() + ": " + std::generic_category().message(ENOENT));
  return std::move(**text);
}

// Merges every YAML file of one folder, in byte order of the names, into
// config; the count of files loaded. Files that fail are logged and skipped.
Result<std::int64_t> LoadDir(GameConfig& config, const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Fail(fmt::format("read dir {}: open {}: {}", dir, dir, ec.message()));
  std::vector<std::string> names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // A separate code keeps a failed type query out of ec, which would otherwise look like a
    // failed listing; such an entry counts as no directory and goes on to the name check.
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) continue;
    std::string name = it->path().filename().string();
    if (IsYamlName(name)) names.push_back(std::move(name));
  }
  // A failed increment(ec) turns the iterator into the end iterator, so the loop just stops and
  // the error shows only here. Nothing has been merged yet, so config is unchanged.
  if (ec) return Fail(fmt::format("read dir {}: {}", dir, ec.message()));
  // Directory order is unspecified, and the order decides which file wins a shared key.
  std::sort(names.begin(), names.end());

  std::int64_t loaded = 0;
  for (const std::string& name : names) {
    auto text = ReadConfigFile(fs::path(dir) / name);
    if (!text) {
      logger::Plain(fmt::format("[CONFIG] Warning: read {}: {}", name, text.error().text));
      continue;
    }
    auto file = ParseGameConfigFile(*text);
    if (!file) {
      logger::Plain(fmt::format("[CONFIG] Warning: parse {}: {}", name, file.error().text));
      continue;
    }
    // Reached only after the whole file has parsed, so a bad file leaves no partial definitions
    // behind.
    MergeConfigFile(config, std::move(*file));
    logger::Plain(fmt::format("[CONFIG] Loaded config file: {}/{}", LastElement(dir), name));
    ++loaded;
  }
  return loaded;
}

}  // namespace

std::shared_ptr<const GameConfig> GameConfigManager::Get() const noexcept {
  return current_.load(std::memory_order_acquire);
}

Result<void> GameConfigManager::LoadScenario(const std::vector<std::string>& configDirs) {
  // Held over reading as well as publishing, so a load that starts later cannot be overtaken by an
  // earlier one.
  std::lock_guard lock(loadMu_);
  auto loaded = ReadScenario(configDirs);
  if (!loaded) return std::unexpected(loaded.error());
  PublishScenarioLocked(std::move(*loaded));
  return {};
}

Result<ScenarioConfig> GameConfigManager::ReadScenario(const std::vector<std::string>& configDirs) {
  ScenarioConfig loaded{.dirs = configDirs.size()};
  for (const std::string& dir : configDirs) {
    auto files = LoadDir(loaded.config, dir);
    if (!files) {
      logger::Plain(fmt::format("[CONFIG] Warning: load dir {}: {}", dir, files.error().text));
      continue;
    }
    loaded.files += *files;
  }
  if (loaded.files == 0) {
    return Fail(fmt::format("no valid YAML config files found in [{}]", fmt::join(configDirs, " ")));
  }
  // Must run once, after the last merge; a second run would turn 5 s into 5000 and then 5000000.
  PostProcessConfig(loaded.config);
  return loaded;
}

void GameConfigManager::PublishScenario(ScenarioConfig loaded) {
  std::lock_guard lock(loadMu_);
  PublishScenarioLocked(std::move(loaded));
}

void GameConfigManager::PublishScenarioLocked(ScenarioConfig loaded) {
  PublishLocked(std::move(loaded.config));
  // The configuration was moved away above, so the counts come from the published object; with
  // loadMu_ held it is still the one just stored.
  const auto published = Get();
  logger::Plain(fmt::format(
      "[CONFIG] Loaded scenario config v{} from {} files ({} dirs): {} resources, {} recipes, {} buildings, {} techs",
      published->Version, loaded.files, loaded.dirs, published->Resources.size(), published->Recipes.size(),
      published->Buildings.size(), published->TechTree.size()));
}

void GameConfigManager::Publish(GameConfig config) {
  std::lock_guard lock(loadMu_);
  PublishLocked(std::move(config));
}

// The caller holds loadMu_, which is not recursive. Without it, two publishers could both read
// version 3 and both publish version 4.
void GameConfigManager::PublishLocked(GameConfig config) {
  const auto previous = Get();
  config.Version = previous ? previous->Version + 1 : 1;
  // The release store pairs with the acquire load in Get, so a reader sees the finished object.
  current_.store(std::make_shared<const GameConfig>(std::move(config)), std::memory_order_release);
}

std::shared_ptr<GameConfigManager> NewGameConfigManager() { return std::make_shared<GameConfigManager>(); }

}  // namespace veltra::config
