#include "internal/config/game_config_file.h"

#include "internal/config/yaml_document.h"

namespace veltra::config {

Result<GameConfigFile> ParseGameConfigFile(std::string_view text) {
  // An empty file (or one holding only comments) is a null document: nothing to merge.
  return yaml::ParseDocument<GameConfigFile>(text);
}

}  // namespace veltra::config
