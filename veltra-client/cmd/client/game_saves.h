#pragma once
// The saves the server makes on its own, both to the slot "autosave": the
// autosave task's (started in app.cpp) and the final one at shutdown.

#include "internal/saves/save_service.h"
#include "pkg/logger/logger.h"

namespace veltra::cmd {

inline constexpr char kAutosaveSlotID[] = "autosave";
inline constexpr char kAutosaveSlotName[] = "自动存档";

// Writes the stored player to the autosave slot and logs "Final autosave
// completed", or Error "Final autosave failed:"; without a player it writes
// and logs nothing.
void WriteFinalSave(const logger::Logger& log, saves::SaveService& saves);

}  // namespace veltra::cmd
