/*
 * Puts a synthetic game into a save slot through the game's own save manager. WriteWorldSave
 * builds the game and hands it to WriteGameSave, which encodes the player and writes it; errors
 * from either step come back as the result.
 */
#include "tests/support/load/load_world_save.h"

#include "internal/savegame/manager.h"
#include "internal/store/save_mapping.h"

namespace veltra::load {

Result<void> WriteGameSave(const std::filesystem::path& savesDir, std::string_view slot, const SyntheticGame& game) {
  auto manager = savegame::NewManager(savesDir);
  if (!manager) return std::unexpected(manager.error());
  if (auto written = (*manager)->WriteSave(slot, "load world", store::buildSavegameData(*game.player), 0); !written)
    return Wrap("write world save", written.error());
  return {};
}

Result<SyntheticGame> WriteWorldSave(const std::filesystem::path& savesDir, std::string_view slot,
                                     std::size_t buildings) {
  SyntheticGame game = BuildSyntheticGame(buildings);
  if (auto written = WriteGameSave(savesDir, slot, game); !written) return std::unexpected(written.error());
  // The returned game still holds its player, so a caller can change it and write it again with
  // WriteGameSave.
  return game;
}

}  // namespace veltra::load
