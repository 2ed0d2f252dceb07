#include "internal/saves/save_service.h"

#include <chrono>
#include <utility>

#include "pkg/utils/generate_id.h"

namespace veltra::saves {
namespace {

std::int64_t UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

PlayTimeFunc PlayTimeSinceNow() {
  return [start = UnixSeconds()] { return UnixSeconds() - start; };
}

SaveService::SaveService(std::shared_ptr<store::ClientStore> clientStore, std::shared_ptr<savegame::Manager> saveMgr,
                         PlayTimeFunc playTimeFn)
    : clientStore(std::move(clientStore)), saveMgr(std::move(saveMgr)), playTimeFn(std::move(playTimeFn)) {}

std::shared_ptr<SaveService> NewSaveService(std::shared_ptr<store::ClientStore> clientStore,
                                            std::shared_ptr<savegame::Manager> saveMgr, PlayTimeFunc playTimeFn) {
  return std::make_shared<SaveService>(std::move(clientStore), std::move(saveMgr), std::move(playTimeFn));
}

savegame::SaveResult SaveService::Save(std::string_view slotId, std::string_view name) {
  using savegame::SaveFailure;
  using savegame::SaveStep;
  // The copy is private, so writing it needs no model lock.
  auto snapshot = clientStore->SnapshotForSave();
  if (!snapshot) return std::unexpected(SaveFailure{SaveStep::Snapshot, snapshot.error()});
  const std::int64_t playTime = playTimeFn ? playTimeFn() : 0;
  if (auto written = saveMgr->WriteSave(slotId, name, *snapshot, playTime); !written) {
    return std::unexpected(SaveFailure{SaveStep::Write, written.error()});
  }
  return playTime;
}

Result<std::shared_ptr<entity::Player>> SaveService::Load(std::string_view slotId) {
  if (auto loaded = clientStore->LoadFromSave(slotId); !loaded) return std::unexpected(loaded.error());
  auto players = clientStore->GetAllPlayers();
  if (players.empty()) return std::shared_ptr<entity::Player>{};
  return players.front();
}

Result<Login> SaveService::LogIn(std::string_view slotId, const std::string& username,
                                 const entity::AmountMap& initial) {
  std::shared_ptr<entity::Player> player;
  if (!slotId.empty()) {
    auto loaded = Load(slotId);
    if (!loaded) return std::unexpected(loaded.error());
    player = std::move(*loaded);
  }
  // The stored player of the same name goes on under the data just loaded.
  if (!player) player = clientStore->GetPlayerByUsername(username);
  if (!player) player = clientStore->CreateNewPlayer(utils::GenerateID(), username, initial);

  auto lock = player->WriteLock();
  if (player->Token.empty()) player->Token = utils::GenerateID();
  return Login{.player = player, .token = player->Token};
}

Result<std::vector<savegame::SaveSlotMeta>> SaveService::ListSaves() { return saveMgr->ListSaves(); }

Result<void> SaveService::DeleteSave(std::string_view slotId) { return saveMgr->DeleteSave(slotId); }

bool SaveService::HasPlayer() const { return !clientStore->GetAllPlayers().empty(); }

}  // namespace veltra::saves
