#pragma once
// The top-level conveyor block. Loaded and kept; the tick puts no limit on
// conveyors.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/config/resource_amount.h"
#include "internal/config/yaml_field.h"

namespace veltra::config {

struct ConveyorLevelDef {
  std::string Name;
  double Throughput = 0;
  std::vector<ResourceAmount> BuildCost;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"name", &ConveyorLevelDef::Name}, YamlField{"throughput", &ConveyorLevelDef::Throughput},
                      YamlField{"build_cost", &ConveyorLevelDef::BuildCost}};
  }
};

struct ConveyorRules {
  std::int64_t MaxConnectionsPerBuilding = 0;
  bool AllowSelfLoop = false;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"max_connections_per_building", &ConveyorRules::MaxConnectionsPerBuilding},
                      YamlField{"allow_self_loop", &ConveyorRules::AllowSelfLoop}};
  }
};

struct ConveyorConfig {
  // Absent (or null in the file) until some file gives a levels mapping; the
  // first block that has one is kept for the rest of a load.
  std::optional<std::map<std::int64_t, ConveyorLevelDef>> Levels;
  ConveyorRules Rules;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"levels", &ConveyorConfig::Levels}, YamlField{"rules", &ConveyorConfig::Rules}};
  }
};

}  // namespace veltra::config
