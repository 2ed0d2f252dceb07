#pragma once
// The About.yaml of a scenario folder: one mapping with the texts id, name,
// description, author, version and the flag required; other keys are ignored.

#include <string_view>

#include "common/error.h"
#include "internal/config/scenario_info.h"

namespace veltra::config {

// Fills the six About.yaml fields of a new ScenarioInfo. Bad YAML, a value of
// the wrong type (a list for a text, anything but true or false for the
// flag) or a repeated key is a failure; an empty file is a scenario without id.
Result<ScenarioInfo> ParseAbout(std::string_view text);

}  // namespace veltra::config
