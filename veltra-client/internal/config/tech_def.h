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
  std::optional<std::vector<std::string>> Recipes;
  std::optional<std::vector<std::string>> Buildings;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"recipes", &TechUnlocks::Recipes}, YamlField{"buildings", &TechUnlocks::Buildings}};
  }
};

struct TechDef {
  std::string ID;
  std::string Name;
  std::string Description;
  std::int64_t Tier = 0;
  std::vector<ResourceAmount> ResearchCost;
  std::int64_t ResearchTime = 0;  // loaded, not read by the server
  std::optional<std::vector<std::string>> Prerequisites;
  TechUnlocks Unlocks;
  std::string GroupName;  // the file's name, not a key of the definition

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"id", &TechDef::ID},
                      YamlField{"name", &TechDef::Name},
                      YamlField{"description", &TechDef::Description},
                      YamlField{"tier", &TechDef::Tier},
                      YamlField{"research_cost", &TechDef::ResearchCost},
                      YamlField{"research_time", &TechDef::ResearchTime},
                      YamlField{"prerequisites", &TechDef::Prerequisites},
                      YamlField{"unlocks", &TechDef::Unlocks}};
  }
};

}  // namespace veltra::config
