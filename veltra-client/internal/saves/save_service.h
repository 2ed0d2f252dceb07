#pragma once
// The one way the server starts, saves and loads the game: the log-in, the
// save and load requests, the autosave and the final save at shutdown all go
// through it.
//
// A game is the stored player, the scenario it runs on and its play time.
// Starting or loading one sets all three together, and every save records
// them together.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/player.h"
#include "internal/savegame/manager.h"
#include "internal/savegame/metadata_file.h"
#include "internal/savegame/save_result.h"
#include "internal/saves/game_data.h"
#include "internal/store/client_store.h"

namespace veltra::saves {

// Whole seconds on the clock that play time is counted on.
using PlayTimeFunc = std::function<std::int64_t()>;

// Whole seconds since the call, on a clock that wall-clock changes do not move.
PlayTimeFunc PlayTimeSinceNow();

// Who a log-in plays as, and the token its reconnects must show.
struct Login {
  std::shared_ptr<entity::Player> player;
  std::string token;
};

class SaveService {
 public:
  // `playTimeFn` may be empty: the clock then stands still, and a game's
  // play time stays what it had when it was started or loaded. Without
  // `gameData` no game data are ever loaded (as without a data folder).
  SaveService(std::shared_ptr<store::ClientStore> clientStore, std::shared_ptr<savegame::Manager> saveMgr,
              PlayTimeFunc playTimeFn, std::shared_ptr<GameData> gameData = nullptr);

  // Copies the stored player (the store's snapshot, which keeps the lock
  // order workflow, world, player), then writes the copy with the game's
  // scenario and play time to the slot. The manager refuses an unsafe slot
  // id before it touches any file. Fails at SaveStep::Snapshot with "no
  // player loaded" when there is none, at SaveStep::Write with the
  // manager's error. Saves run one at a time, so two saves of one slot
  // are written in the order their copies were taken.
  savegame::SaveResult Save(std::string_view slotId, std::string_view name);

  // Loads the slot's game: its game data (the base game and the scenario
  // the save names) first, then its player as the stored one, with the
  // slot's play time. The player takes over the token of the stored player
  // whose id is `boundPlayerId` (the one the asking connection was bound to), so
  // that connection's screen can still reconnect; otherwise it has none
  // until a log-in gives it one. Errors: "read save: ...", "migrate save:
  // ...", "scenario not found: <id>", the loader's; on error nothing has
  // changed.
  Result<std::shared_ptr<entity::Player>> Load(std::string_view slotId, std::string_view boundPlayerId = {});
  // Load for a log-in, which gives the player a new token.
  Result<Login> LogInOnSave(std::string_view slotId);

  // A new game on the scenario (empty: the base game alone): its game data,
  // then a new player of that name with `initial` in its root world,
  // replacing the stored one; play time 0. Errors: "scenario not found:
  // <id>", the loader's; on error nothing has changed.
  Result<Login> NewGame(std::string_view scenarioId, const std::string& username, const entity::AmountMap& initial);

  // The stored player named `username` goes on, with its token, under its
  // own game's data read anew; without one, a new game on the base game.
  // Errors as NewGame.
  Result<Login> Continue(const std::string& username, const entity::AmountMap& initial);

  // The slot list, newest first, and the removal of a slot (a missing one
  // is no error), as the manager gives them.
  Result<std::vector<savegame::SaveSlotMeta>> ListSaves();
  Result<void> DeleteSave(std::string_view slotId);

  // Whether a player is stored, so there is anything to save.
  bool HasPlayer() const;

 private:
  // What a save records beside the player.
  struct Game {
    std::string scenarioId;
    std::int64_t playTimeAtStart = 0;  // the game's play time when started or loaded
    std::int64_t clockAtStart = 0;     // playTimeFn then
  };

  std::int64_t Clock() const;
  Result<PendingGameData> ReadGameData(std::string_view scenarioId) const;
  // Under gameMu_: the game data in force, then a new player.
  Login StartLocked(PendingGameData data, std::string_view scenarioId, const std::string& username,
                    const entity::AmountMap& initial);
  // The player's token, made when it has none.
  static std::string TokenOf(entity::Player& player);

  const std::shared_ptr<store::ClientStore> clientStore;
  const std::shared_ptr<savegame::Manager> saveMgr;
  const PlayTimeFunc playTimeFn;
  const std::shared_ptr<GameData> gameData_;

  // Held for a whole save, so two saves of one slot are written in the
  // order their copies were taken. Taken before gameMu_.
  std::mutex saveMu_;
  // Guards `game_`, and makes each game change (game data, player, game) and
  // each save's copy of the game one step for the other. Taken with no model
  // lock held; the store's and the snapshot's locks are taken inside it.
  // Files are read and written outside it.
  std::mutex gameMu_;
  Game game_;
};

std::shared_ptr<SaveService> NewSaveService(std::shared_ptr<store::ClientStore> clientStore,
                                            std::shared_ptr<savegame::Manager> saveMgr, PlayTimeFunc playTimeFn,
                                            std::shared_ptr<GameData> gameData = nullptr);

}  // namespace veltra::saves
