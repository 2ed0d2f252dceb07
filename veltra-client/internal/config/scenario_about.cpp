/*
 * Parses About.yaml text into a ScenarioInfo; the scan's own fields stay empty.
 */
#include "internal/config/scenario_about.h"

#include "internal/config/yaml_document.h"

namespace veltra::config {

Result<ScenarioInfo> ParseAbout(std::string_view text) {
  return yaml::ParseDocument<ScenarioInfo>(text);
}

}  // namespace veltra::config
