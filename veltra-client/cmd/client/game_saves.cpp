#include "cmd/client/game_saves.h"

namespace veltra::cmd {

void WriteFinalSave(const logger::Logger& log, saves::SaveService& saves) {
  // Only a missing player goes unmentioned; any other failure to copy the
  // game is a failed save.
  if (!saves.HasPlayer()) return;
  if (auto r = saves.Save(kAutosaveSlotID, kAutosaveSlotName); !r) {
    log.Error("Final autosave failed:", r.error().Cause);
    return;
  }
  log.Info("Final autosave completed");
}

}  // namespace veltra::cmd
