#pragma once
// One game data file as read, before it is merged into a GameConfig.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/error.h"
#include "internal/config/game_config.h"
#include "internal/config/yaml_field.h"

namespace veltra::config {

inline constexpr std::string_view kDefaultGroupName = "默认分组";

struct GameConfigFile {
  std::string Name;  // group name of the file's buildings and technologies
  DefinitionMap<ResourceDef> Resources;
  DefinitionMap<RecipeDef> Recipes;
  DefinitionMap<BuildingDef> Buildings;
  DefinitionMap<TechDef> TechTree;
  std::vector<DefaultResourceConfig> DefaultResources;
  std::optional<ConveyorConfig> Conveyor;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"name", &GameConfigFile::Name},
                      YamlField{"resources", &GameConfigFile::Resources},
                      YamlField{"recipes", &GameConfigFile::Recipes},
                      YamlField{"buildings", &GameConfigFile::Buildings},
                      YamlField{"tech_tree", &GameConfigFile::TechTree},
                      YamlField{"default_resources", &GameConfigFile::DefaultResources},
                      YamlField{"conveyor", &GameConfigFile::Conveyor}};
  }
};

// Parses one file's text. Bad YAML, a repeated key or a value of the wrong
// type fails the whole file, with an error naming the key and its line. A
// definition key with no value is skipped. An empty file gives an empty record.
Result<GameConfigFile> ParseGameConfigFile(std::string_view text);

}  // namespace veltra::config
