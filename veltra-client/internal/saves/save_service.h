#pragma once
// The one way the server saves and loads the game: the save and load
// requests, the log-in on a save, the autosave and the final save at
// shutdown all go through it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/player.h"
#include "internal/savegame/manager.h"
#include "internal/savegame/metadata_file.h"
#include "internal/savegame/save_result.h"
#include "internal/store/client_store.h"

namespace veltra::saves {

// Whole seconds of play, stored with each save.
using PlayTimeFunc = std::function<std::int64_t()>;

// Whole seconds since the call: the server's play time, counted from start-up.
PlayTimeFunc PlayTimeSinceNow();

// Who a log-in plays as, and the token its reconnects must show.
struct Login {
  std::shared_ptr<entity::Player> player;
  std::string token;
};

// Joins the player store, the save slots and the play time.
class SaveService {
 public:
  // `playTimeFn` may be empty: every save then stores play time 0.
  SaveService(std::shared_ptr<store::ClientStore> clientStore, std::shared_ptr<savegame::Manager> saveMgr,
              PlayTimeFunc playTimeFn);

  // Copies the stored player (the store's snapshot, which keeps the lock
  // order workflow, world, player), then writes the copy to the slot with
  // the play time read after the copy. The manager refuses an unsafe slot id
  // before it touches any file. Fails at SaveStep::Snapshot with "no player
  // loaded" when there is none, at SaveStep::Write with the manager's error.
  savegame::SaveResult Save(std::string_view slotId, std::string_view name);

  // Reads the slot, migrating it inside the read, and makes the restored
  // player the stored one; returns the stored player afterwards (null when
  // there is none), which the caller binds. Errors: "read save: ...",
  // "migrate save: ..."; on error the stored player is unchanged.
  Result<std::shared_ptr<entity::Player>> Load(std::string_view slotId);

  // The player a log-in plays as: the one restored from `slotId` when it
  // names a slot (errors as Load), else the stored player named `username`,
  // else a new player of that name with `initial` in its root world. The
  // player's token is made on its first log-in and kept for later ones.
  Result<Login> LogIn(std::string_view slotId, const std::string& username, const entity::AmountMap& initial);

  // The slot list, newest first, and the removal of a slot (a missing one
  // is no error), as the manager gives them.
  Result<std::vector<savegame::SaveSlotMeta>> ListSaves();
  Result<void> DeleteSave(std::string_view slotId);

  // Whether a player is stored, so there is anything to save.
  bool HasPlayer() const;

 private:
  const std::shared_ptr<store::ClientStore> clientStore;
  const std::shared_ptr<savegame::Manager> saveMgr;
  const PlayTimeFunc playTimeFn;
};

std::shared_ptr<SaveService> NewSaveService(std::shared_ptr<store::ClientStore> clientStore,
                                            std::shared_ptr<savegame::Manager> saveMgr, PlayTimeFunc playTimeFn);

}  // namespace veltra::saves
