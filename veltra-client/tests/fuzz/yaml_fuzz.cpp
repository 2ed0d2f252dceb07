// One game data file through the strict YAML reader the loader runs on
// each file, then the merge and unit conversion of a load.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/config/game_config.h"
#include "internal/config/game_config_file.h"
#include "internal/config/game_config_merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = config::ParseGameConfigFile(text);
  if (!file) return 0;
  config::GameConfig cfg;
  config::MergeConfigFile(cfg, std::move(*file));
  config::PostProcessConfig(cfg);
  return 0;
}
