#pragma once
// One technology of the tech tree.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/config/resource_amount.h"
#include "internal/config/yaml_field.h"

namespace veltra::config {

// Text lists stay absent when the file gives none: the snapshot tells null from [].
struct TechUnlocks {
  std::optional<std::vector<std::string>> recipes;
  std::optional<std::vector<std::string>> buildings;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"recipes", &TechUnlocks::recipes}, YamlField{"buildings", &TechUnlocks::buildings}};
  }
};

struct TechDef {
  std::string id;
  std::string name;
  std::string description;
  std::int64_t tier = 0;
  std::vector<ResourceAmount> research_cost;
  std::int64_t research_time = 0;  // loaded, not read by the server
  std::optional<std::vector<std::string>> prerequisites;
  TechUnlocks unlocks;
  std::string GroupName;  // the file's name, not a key of the definition

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"id", &TechDef::id},
                      YamlField{"name", &TechDef::name},
                      YamlField{"description", &TechDef::description},
                      YamlField{"tier", &TechDef::tier},
                      YamlField{"research_cost", &TechDef::research_cost},
                      YamlField{"research_time", &TechDef::research_time},
                      YamlField{"prerequisites", &TechDef::prerequisites},
                      YamlField{"unlocks", &TechDef::unlocks}};
  }
};

}  // namespace veltra::config
