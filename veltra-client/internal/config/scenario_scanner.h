#pragma once
// The start-up scan of the game data folder and the mods folder for scenario
// folders (About/About.yaml, optional About/Preview.png, Configs/).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "internal/config/scenario_info.h"

namespace veltra::config {

// The scenarios of dataDir (source "data") followed by those of modsDir
// (source "mods"); an empty path skips that folder. A folder that cannot be
// listed is logged and contributes nothing; the scan itself never fails.
std::vector<ScenarioInfo> ScanScenarios(std::string_view dataDir, std::string_view modsDir);

// The scenarios of one folder in ascending byte order of the folder names,
// tagged with source; fails only when dir cannot be listed.
Result<std::vector<ScenarioInfo>> scanDir(std::string_view dir, std::string_view source);

// The first scenario whose ID equals id exactly.
std::optional<ScenarioInfo> FindScenario(const std::vector<ScenarioInfo>& scenarios,
                                         std::string_view id);

// dataDir/Base/Configs: the first folder of every game data load.
std::string GetBaseConfigDir(std::string_view dataDir);

}  // namespace veltra::config
