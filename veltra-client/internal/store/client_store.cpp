/*
 * Holds at most one player behind a shared mutex that guards the pointer, not the player's
 * contents. Lookups work on their own shared_ptr from Current, so a player stays alive for its
 * user even after Replace has put another in its place. Loading has two halves: ReadFromSave
 * builds a player without touching the stored one, and RestoreFromSave puts it in force.
 */
#include "internal/store/client_store.h"

#include <mutex>
#include <utility>

#include "internal/savegame/codec.h"
#include "internal/savegame/migrate.h"
#include "internal/store/release_memory.h"
#include "internal/store/save_mapping.h"

namespace veltra::store {

ClientStore::ClientStore(std::shared_ptr<savegame::Manager> saveMgr) : saveMgr(std::move(saveMgr)) {}

std::shared_ptr<ClientStore> NewClientStore(std::shared_ptr<savegame::Manager> saveMgr) {
  return std::make_shared<ClientStore>(std::move(saveMgr));
}

std::shared_ptr<entity::Player> ClientStore::Current() const {
  std::shared_lock lock(mu);
  return player;
}

void ClientStore::Replace(std::shared_ptr<entity::Player> next) {
  std::shared_ptr<entity::Player> old;
  {
    std::unique_lock lock(mu);
    old = std::exchange(player, std::move(next));
  }
  // `old` may be the last owner: its worlds are freed here, outside the lock.
}

// A player's ID and Username are fixed when it is made, so they are read
// without its lock.
std::vector<std::shared_ptr<entity::Player>> ClientStore::GetActivePlayers(
    const std::unordered_set<std::string>& activeIDs) const {
  auto p = Current();
  if (!p || !activeIDs.contains(p->ID)) return {};
  return {std::move(p)};
}

std::vector<std::shared_ptr<entity::Player>> ClientStore::GetAllPlayers() const {
  auto p = Current();
  if (!p) return {};
  return {std::move(p)};
}

std::shared_ptr<entity::Player> ClientStore::GetPlayer(std::string_view id) const {
  auto p = Current();
  // A player stored under another id gives null, just as an empty store does.
  return p && p->ID == id ? p : nullptr;
}

std::shared_ptr<entity::Player> ClientStore::GetPlayerByUsername(std::string_view username) const {
  auto p = Current();
  return p && p->Username == username ? p : nullptr;
}

Result<std::shared_ptr<entity::Player>> ClientStore::LoadPlayer(std::string_view id) {
  // Finds only the player already in memory; no save file is read.
  if (auto p = GetPlayer(id)) return p;
  return Fail("player not found: " + std::string(id));
}

Result<void> ClientStore::PersistPlayer(std::shared_ptr<entity::Player>) {
  return Fail("persist player: not supported, games are saved into save slots");
}

void ClientStore::RemoveFromCache(std::string_view id) {
  std::shared_ptr<entity::Player> old;
  {
    std::unique_lock lock(mu);
    // Moving out leaves the stored pointer null. The old player is declared outside the block, so
    // if this was its last owner it is freed after the lock is released.
    if (player && player->ID == id) old = std::move(player);
  }
}

void ClientStore::SavePlayer(std::shared_ptr<entity::Player> p) {
  // Null is ignored, so the stored player cannot be cleared this way.
  if (p) Replace(std::move(p));
}

std::shared_ptr<entity::Player> ClientStore::CreateNewPlayer(std::string id, std::string username,
                                                             const entity::AmountMap& initialResources) {
  auto p = entity::NewPlayer(std::move(id), std::move(username), "");
  // Resources go in before Replace, so no other thread can find the new player without them.
  if (auto root = p->GetRootWorld(); root && !initialResources.empty()) root->InitDefaultResources(initialResources);
  Replace(p);
  return p;
}

Result<void> ClientStore::LoadFromSave(std::string_view slotID) {
  auto save = ReadFromSave(slotID);
  if (!save) return std::unexpected(save.error());
  RestoreFromSave(std::move(save->Player));
  return {};
}

Result<RestoredSave> ClientStore::ReadFromSave(std::string_view slotID) const {
  if (!saveMgr) return Fail("read save: no save manager");
  auto bytes = saveMgr->ReadSaveFile(slotID);
  if (!bytes) return Wrap("read save", bytes.error());
  // The direct read into the model is tried first. Its error is dropped, because the slower path
  // below decodes the same bytes again and gives the error that callers see.
  if (auto save = ReadSaveIntoModel(*bytes)) return std::move(*save);
  // Whatever the one pass leaves is read through the record, which
  // migrates an older format and reports a bad file.
  auto data = savegame::Decode(*bytes);
  if (!data) return Wrap("read save", data.error());
  if (auto migrated = savegame::Migrate(*data); !migrated) return Wrap("migrate save", migrated.error());
  return RestoredSave{std::move(data->ScenarioID), restorePlayer(std::move(data->Player))};
}

std::shared_ptr<entity::Player> ClientStore::RestoreFromSave(std::shared_ptr<entity::Player> p) {
  // Replace comes first because it lets go of the old player; released any earlier, that player's
  // memory would still be in use.
  Replace(p);
  ReleaseFreeMemory();
  return p;
}

Result<savegame::SavegameData> ClientStore::SnapshotForSave() const {
  auto copy = CopyForSave();
  if (!copy) return std::unexpected(copy.error());
  // The conversion reads only the copy.
  return buildSavegameData(**copy);
}

Result<std::shared_ptr<entity::Player>> ClientStore::CopyForSave() const {
  // This pointer keeps the player alive through the snapshot even if another thread replaces it
  // meanwhile; the copy is then of the player that was stored at this moment.
  auto p = Current();
  if (!p) return Fail("no player loaded");
  // Player::Snapshot keeps the lock order and never holds the player's lock
  // while a world is copied.
  return p->Snapshot();
}

}  // namespace veltra::store
