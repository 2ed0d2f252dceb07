#pragma once
// One scenario of the game data folder or the mods folder, as the start-up
// scan found it.

#include <string>
#include <tuple>

#include "internal/config/yaml_field.h"

namespace veltra::config {

struct ScenarioInfo {
  // Read from About.yaml; ID is the file's id, not the folder name.
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Author;
  std::string Version;
  bool Required = false;  // always enabled, cannot be switched off

  // Set by the scan.
  std::string Source;       // "data" or "mods"
  std::string DirPath;      // the scanned folder joined with the scenario folder's name
  std::string PreviewPath;  // relative to the resource folder, empty without Preview.png

  // The About.yaml keys; other keys of the file are ignored.
  static constexpr auto YamlFields() {
    return std::tuple{
        YamlField{"id", &ScenarioInfo::ID},
        YamlField{"name", &ScenarioInfo::Name},
        YamlField{"description", &ScenarioInfo::Description},
        YamlField{"author", &ScenarioInfo::Author},
        YamlField{"version", &ScenarioInfo::Version},
        YamlField{"required", &ScenarioInfo::Required},
    };
  }
};

}  // namespace veltra::config
