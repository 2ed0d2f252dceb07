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
  std::string name;  // group name of the file's buildings and technologies
  DefinitionMap<ResourceDef> resources;
  DefinitionMap<RecipeDef> recipes;
  DefinitionMap<BuildingDef> buildings;
  DefinitionMap<TechDef> tech_tree;
  std::vector<DefaultResourceConfig> default_resources;
  std::optional<ConveyorConfig> conveyor;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"name", &GameConfigFile::name},
                      YamlField{"resources", &GameConfigFile::resources},
                      YamlField{"recipes", &GameConfigFile::recipes},
                      YamlField{"buildings", &GameConfigFile::buildings},
                      YamlField{"tech_tree", &GameConfigFile::tech_tree},
                      YamlField{"default_resources", &GameConfigFile::default_resources},
                      YamlField{"conveyor", &GameConfigFile::conveyor}};
  }
};

// Parses one file's text. Bad YAML, a repeated key or a value of the wrong
// type fails the whole file, with an error naming the key and its line. A
// definition key with no value is skipped. An empty file gives an empty record.
Result<GameConfigFile> ParseGameConfigFile(std::string_view text);

}  // namespace veltra::config
