#include "internal/config/game_config_merge.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace veltra::config {
namespace {

// Each definition replaces the one under its key whole; buildings and
// technologies carry the group name of the file they came from.
template <class Def>
void PutAll(DefinitionMap<Def>& into, DefinitionMap<Def>& from, const std::string& group) {
  for (auto& [key, def] : from) {
    if constexpr (requires { def.GroupName; }) def.GroupName = group;
    into.insert_or_assign(key, std::move(def));
  }
}

// Seconds to milliseconds; a value too large for that saturates rather than wrapping.
std::int64_t ToMilliseconds(std::int64_t seconds) {
  std::int64_t ms = 0;
  if (!__builtin_mul_overflow(seconds, 1000, &ms)) return ms;
  return seconds > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

void MergeConfigFile(GameConfig& config, GameConfigFile file) {
  const std::string group = file.Name.empty() ? std::string(kDefaultGroupName) : std::move(file.Name);
  PutAll(config.Resources, file.Resources, group);
  PutAll(config.Recipes, file.Recipes, group);
  PutAll(config.Buildings, file.Buildings, group);
  PutAll(config.TechTree, file.TechTree, group);
  if (!file.DefaultResources.empty() && config.DefaultResources.empty()) {
    config.DefaultResources = std::move(file.DefaultResources);
  }
  if (file.Conveyor && !config.Conveyor.Levels) config.Conveyor = std::move(*file.Conveyor);
}

void PostProcessConfig(GameConfig& config) {
  for (auto& entry : config.Buildings) {
    if (!entry.second.ProducerConfig) continue;
    ProducerConfig& producer = *entry.second.ProducerConfig;
    if (producer.ProductionTime > 0) producer.ProductionTime = ToMilliseconds(producer.ProductionTime);
    if (producer.Maintenance) producer.Maintenance->Interval = ToMilliseconds(producer.Maintenance->Interval);
  }
}

}  // namespace veltra::config
