#pragma once
// The merge rules of a load: what one file adds to the configuration under
// construction, and the unit conversion once every file is in.

#include "internal/config/game_config.h"
#include "internal/config/game_config_file.h"

namespace veltra::config {

// Definitions replace those under the same key whole, carrying the file's
// group name; the first non-empty default_resources list and the first
// conveyor block with levels are kept.
void MergeConfigFile(GameConfig& config, GameConfigFile file);

// Producer times and maintenance intervals: seconds in the files,
// milliseconds in a loaded configuration.
void PostProcessConfig(GameConfig& config);

}  // namespace veltra::config
