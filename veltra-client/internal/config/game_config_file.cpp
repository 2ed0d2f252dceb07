#include "internal/config/game_config_file.h"

#include <yaml-cpp/yaml.h>

#include <exception>
#include <string>

#include "internal/config/yaml_reader.h"

namespace veltra::config {

Result<GameConfigFile> ParseGameConfigFile(std::string_view text) {
  try {
    const YAML::Node root = YAML::Load(std::string(text));
    GameConfigFile file;
    yaml::Reader reader;
    // An empty file (or one holding only comments) is a null document: nothing to merge.
    if (!reader.Read(root, file)) return Fail(reader.error()->text);
    return file;
  } catch (const YAML::Exception& e) {
    return Fail(e.what());
  } catch (const std::exception& e) {
    return Fail(std::string("read YAML: ") + e.what());
  }
}

}  // namespace veltra::config
