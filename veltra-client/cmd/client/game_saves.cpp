#include "cmd/client/game_saves.h"

#include <utility>

namespace veltra::cmd {

savegame::SnapshotFunc NewSnapshotFunc(std::shared_ptr<store::ClientStore> clientStore,
                                       handler::PlayTimeFunc playTimeFn) {
  return [clientStore = std::move(clientStore),
          playTimeFn = std::move(playTimeFn)]() -> Result<savegame::SaveSnapshot> {
    auto data = clientStore->SnapshotForSave();
    const std::int64_t playTime = playTimeFn();
    if (!data) return std::unexpected(data.error());
    return savegame::SaveSnapshot{.Data = std::move(*data), .PlayTime = playTime};
  };
}

void WriteFinalSave(const logger::Logger& log, const store::ClientStore& clientStore, savegame::Manager& saveMgr,
                    const handler::PlayTimeFunc& playTimeFn) {
  // Only a missing player goes unmentioned; any other failure to copy the
  // game is a failed save.
  if (clientStore.GetAllPlayers().empty()) return;
  auto data = clientStore.SnapshotForSave();
  if (!data) {
    log.Error("Final autosave failed:", data.error());
    return;
  }
  if (auto r = saveMgr.WriteSave(kAutosaveSlotID, kAutosaveSlotName, *data, playTimeFn()); !r) {
    log.Error("Final autosave failed:", r.error());
    return;
  }
  log.Info("Final autosave completed");
}

}  // namespace veltra::cmd
