#include "tests/support/load/load_world_save.h"

#include "internal/savegame/manager.h"
#include "internal/store/save_mapping.h"

namespace veltra::load {

Result<SyntheticGame> WriteWorldSave(const std::filesystem::path& savesDir, std::string_view slot,
                                     std::size_t buildings) {
  SyntheticGame game = BuildSyntheticGame(buildings);
  auto manager = savegame::NewManager(savesDir);
  if (!manager) return std::unexpected(manager.error());
  if (auto written = (*manager)->WriteSave(slot, "load world", store::buildSavegameData(*game.player), 0); !written)
    return Wrap("write world save", written.error());
  return game;
}

}  // namespace veltra::load
