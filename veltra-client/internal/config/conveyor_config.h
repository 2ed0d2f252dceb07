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
  std::string name;
  double throughput = 0;
  std::vector<ResourceAmount> build_cost;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"name", &ConveyorLevelDef::name}, YamlField{"throughput", &ConveyorLevelDef::throughput},
                      YamlField{"build_cost", &ConveyorLevelDef::build_cost}};
  }
};

struct ConveyorRules {
  std::int64_t max_connections_per_building = 0;
  bool allow_self_loop = false;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"max_connections_per_building", &ConveyorRules::max_connections_per_building},
                      YamlField{"allow_self_loop", &ConveyorRules::allow_self_loop}};
  }
};

struct ConveyorConfig {
  // Absent (or null in the file) until some file gives a levels mapping; the
  // first block that has one is kept for the rest of a load.
  std::optional<std::map<std::int64_t, ConveyorLevelDef>> levels;
  ConveyorRules rules;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"levels", &ConveyorConfig::levels}, YamlField{"rules", &ConveyorConfig::rules}};
  }
};

}  // namespace veltra::config
