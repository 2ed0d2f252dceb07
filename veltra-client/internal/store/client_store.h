#pragma once
// The store of this process's one player, and its link to the save slots.

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/store.h"
#include "internal/savegame/manager.h"
#include "internal/savegame/savegame_data.h"
#include "internal/store/save_reader.h"

namespace veltra::store {

// Holds at most one player; a new game or a load replaces it wholesale. A
// task that still holds the replaced player finishes its work on that
// detached object, and every later lookup finds the new one.
//
// The store's lock guards only the reference to the player. It is taken
// with no workflow, world or player lock held, and nothing else is locked
// while it is held: new players are built and saves restored before it is
// taken, and snapshots copied after it is released.
class ClientStore final : public domain::Store {
 public:
  explicit ClientStore(std::shared_ptr<savegame::Manager> saveMgr);
  ClientStore(const ClientStore&) = delete;
  ClientStore& operator=(const ClientStore&) = delete;

  // A list holding the player when one is loaded and its id is in the set.
  std::vector<std::shared_ptr<entity::Player>> GetActivePlayers(
      const std::unordered_set<std::string>& activeIDs) const override;
  std::vector<std::shared_ptr<entity::Player>> GetAllPlayers() const override;
  // Exact, case-sensitive matches; nullptr otherwise.
  std::shared_ptr<entity::Player> GetPlayer(std::string_view id) const override;
  std::shared_ptr<entity::Player> GetPlayerByUsername(std::string_view username) const override;

  // The loaded player with that id, else "player not found: <id>".
  Result<std::shared_ptr<entity::Player>> LoadPlayer(std::string_view id) override;
  // The store keeps nothing on disk itself: games are saved into slots
  // through SnapshotForSave and the save manager, so this always fails.
  Result<void> PersistPlayer(std::shared_ptr<entity::Player> player) override;
  // Drops the player when it has that id.
  void RemoveFromCache(std::string_view id) override;
  // Makes the player the store's player; a null one is ignored.
  void SavePlayer(std::shared_ptr<entity::Player> player) override;

  // A new player (NewPlayer with an empty password) whose root world holds
  // initialResources, made the store's player.
  std::shared_ptr<entity::Player> CreateNewPlayer(std::string id, std::string username,
                                                  const entity::AmountMap& initialResources);
  // Reads, migrates and restores the slot, then makes the result the
  // store's player. Errors: "read save: ...", "migrate save: ..."; on any
  // error the store's player is unchanged.
  Result<void> LoadFromSave(std::string_view slotID);
  // The two halves of LoadFromSave, for a caller that must look at the
  // save before the player changes. Reading restores the slot's player
  // (save_reader.h; a file of an older format through its migrated record)
  // and changes nothing in the store; putting that player in force cannot
  // fail and returns it. Putting it in force hands the memory the load and
  // the replaced player leave free back to the system.
  Result<RestoredSave> ReadFromSave(std::string_view slotID) const;
  std::shared_ptr<entity::Player> RestoreFromSave(std::shared_ptr<entity::Player> player);
  // A save record of a deep copy of the player, taken in the lock order
  // workflow, world, player. Error: "no player loaded".
  Result<savegame::SavegameData> SnapshotForSave() const;
  // The two halves of SnapshotForSave, so that a save holds the game only
  // while the player is copied: the copy (the only step that takes the
  // model's locks), then its save record (buildSavegameData), made from the
  // copy alone.
  Result<std::shared_ptr<entity::Player>> CopyForSave() const;

 private:
  std::shared_ptr<entity::Player> Current() const;
  void Replace(std::shared_ptr<entity::Player> player);

  mutable std::shared_mutex mu;
  std::shared_ptr<entity::Player> player;
  const std::shared_ptr<savegame::Manager> saveMgr;
};

std::shared_ptr<ClientStore> NewClientStore(std::shared_ptr<savegame::Manager> saveMgr);

}  // namespace veltra::store
