#pragma once
// The saves the server makes on its own: the autosave's snapshots and the
// final save at shutdown, both to the slot "autosave".

#include <memory>

#include "internal/handler/savegame_handler.h"
#include "internal/savegame/autosave.h"
#include "internal/savegame/manager.h"
#include "internal/store/client_store.h"
#include "pkg/logger/logger.h"

namespace veltra::cmd {

inline constexpr char kAutosaveSlotID[] = "autosave";
inline constexpr char kAutosaveSlotName[] = "自动存档";

// A copy of the stored player with the play time; "no player loaded" while
// there is none.
savegame::SnapshotFunc NewSnapshotFunc(std::shared_ptr<store::ClientStore> clientStore,
                                       handler::PlayTimeFunc playTimeFn);

// Writes the stored player to the autosave slot and logs "Final autosave
// completed", or Error "Final autosave failed:"; without a player it writes
// and logs nothing.
void WriteFinalSave(const logger::Logger& log, const store::ClientStore& clientStore, savegame::Manager& saveMgr,
                    const handler::PlayTimeFunc& playTimeFn);

}  // namespace veltra::cmd
