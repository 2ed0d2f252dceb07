/*
 * Ties the stored player, the config data and the play time into one game and moves them together.
 * Starting and loading follow one pattern: read the files with no lock held, then take gameMu_ and
 * swap everything in memory. Saving runs the other way: it copies under gameMu_, then converts and
 * writes after letting it go. Slow file work thus holds up other saves at most, not a game change.
 */
#include "internal/saves/save_service.h"

#include <chrono>
#include <utility>

#include "internal/store/save_mapping.h"
#include "pkg/utils/generate_id.h"

namespace veltra::saves {

PlayTimeFunc PlayTimeSinceNow() {
  using Clock = std::chrono::steady_clock;
  // The start is captured once, when the function is made, and copies of the function keep it. The
  // cast drops fractions, so 2.9 seconds count as 2.
  return [start = Clock::now()] {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
  };
}

SaveService::SaveService(std::shared_ptr<store::ClientStore> clientStore, std::shared_ptr<savegame::Manager> saveMgr,
                         PlayTimeFunc playTimeFn, std::shared_ptr<GameData> gameData)
    : clientStore(std::move(clientStore)),
      saveMgr(std::move(saveMgr)),
      playTimeFn(std::move(playTimeFn)),
      gameData_(std::move(gameData)) {}

std::shared_ptr<SaveService> NewSaveService(std::shared_ptr<store::ClientStore> clientStore,
                                            std::shared_ptr<savegame::Manager> saveMgr, PlayTimeFunc playTimeFn,
                                            std::shared_ptr<GameData> gameData) {
  return std::make_shared<SaveService>(std::move(clientStore), std::move(saveMgr), std::move(playTimeFn),
                                       std::move(gameData));
}

// The constant 0 makes every difference between two readings 0, which is what keeps play time
// still without a clock.
std::int64_t SaveService::Clock() const { return playTimeFn ? playTimeFn() : 0; }

Result<PendingGameData> SaveService::ReadGameData(std::string_view scenarioId) const {
  if (!gameData_) return PendingGameData{};
  return gameData_->Read(scenarioId);
}

std::string SaveService::TokenOf(entity::Player& player) {
  // The test and the assignment share one write lock, so two log-ins at the same moment get the
  // same token.
  auto lock = player.WriteLock();
  if (player.Token.empty()) player.Token = utils::GenerateID();
  return player.Token;
}

savegame::SaveResult SaveService::Save(std::string_view slotId, std::string_view name) {
  using savegame::SaveFailure;
  using savegame::SaveStep;
  std::lock_guard saving(saveMu_);
  Result<std::shared_ptr<entity::Player>> copy;
  std::string scenarioId;
  std::int64_t playTime = 0;
  {
    // The player, its scenario and its play time of one game.
    std::lock_guard lock(gameMu_);
    copy = clientStore->CopyForSave();
    if (!copy) return std::unexpected(SaveFailure{SaveStep::Snapshot, copy.error()});
    scenarioId = game_.scenarioId;
    // Only the clock's advance since the game began is added: a game loaded with 3600 seconds at
    // clock 40 and saved at clock 100 stores 3660.
    playTime = game_.playTimeAtStart + (Clock() - game_.clockAtStart);
  }
  // The copy is private, so turning it into the record and writing that
  // needs no lock.
  savegame::SavegameData snapshot = store::buildSavegameData(**copy);
  // Gives up the player copy before the write, so the file work does not keep both it and the
  // record in memory.
  copy->reset();
  snapshot.ScenarioID = std::move(scenarioId);
  if (auto written = saveMgr->WriteSave(slotId, name, snapshot, playTime); !written) {
    return std::unexpected(SaveFailure{SaveStep::Write, written.error()});
  }
  return playTime;
}

Result<std::shared_ptr<entity::Player>> SaveService::Load(std::string_view slotId, std::string_view boundPlayerId) {
  // Read before any lock: a game in play and its saves never wait for files.
  auto data = clientStore->ReadFromSave(slotId);
  if (!data) return std::unexpected(data.error());
  auto configs = ReadGameData(data->ScenarioID);
  if (!configs) return std::unexpected(configs.error());
  // A slot the index does not list (its index write failed) has lost only
  // its play time.
  std::int64_t playTime = 0;
  if (auto slots = saveMgr->ListSaves()) {
    for (const auto& slot : *slots) {
      if (slot.ID == slotId) playTime = slot.PlayTime;
    }
  }

  // Nothing can fail from here on. The game data go first, so the new
  // player is never run under the old game's data.
  std::lock_guard lock(gameMu_);
  // The token has to be read before RestoreFromSave replaces the stored player, since GetPlayer
  // finds only the stored one. The read lock ends with this block, before the new player's write
  // lock is taken.
  std::string token;
  if (auto bound = boundPlayerId.empty() ? nullptr : clientStore->GetPlayer(boundPlayerId)) {
    auto boundLock = bound->ReadLock();
    token = bound->Token;
  }
  if (gameData_) gameData_->Publish(std::move(*configs));
  auto player = clientStore->RestoreFromSave(std::move(data->Player));
  if (!token.empty()) {
    auto playerLock = player->WriteLock();
    player->Token = std::move(token);
  }
  // Taking the clock now keeps the time spent in the previous game out of this one's play time.
  game_ = Game{.scenarioId = std::move(data->ScenarioID), .playTimeAtStart = playTime, .clockAtStart = Clock()};
  return player;
}

Result<Login> SaveService::LogInOnSave(std::string_view slotId) {
  auto player = Load(slotId);
  if (!player) return std::unexpected(player.error());
  return Login{.player = *player, .token = TokenOf(**player)};
}

Login SaveService::StartLocked(PendingGameData data, std::string_view scenarioId, const std::string& username,
                               const entity::AmountMap& initial) {
  if (gameData_) gameData_->Publish(std::move(data));
  auto player = clientStore->CreateNewPlayer(utils::GenerateID(), username, initial);
  game_ = Game{.scenarioId = std::string(scenarioId), .playTimeAtStart = 0, .clockAtStart = Clock()};
  return Login{.player = player, .token = TokenOf(*player)};
}

Result<Login> SaveService::NewGame(std::string_view scenarioId, const std::string& username,
                                   const entity::AmountMap& initial) {
  auto configs = ReadGameData(scenarioId);
  if (!configs) return std::unexpected(configs.error());
  std::lock_guard lock(gameMu_);
  return StartLocked(std::move(*configs), scenarioId, username, initial);
}

Result<Login> SaveService::Continue(const std::string& username, const entity::AmountMap& initial) {
  // The files are read between two holds of gameMu_, so the choice made under the first may be
  // stale by the second. Each pass looks the player up, reads the data for its scenario, then
  // checks that both still hold before acting.
  for (;;) {
    std::shared_ptr<entity::Player> player;
    std::string scenarioId;
    {
      std::lock_guard lock(gameMu_);
      player = clientStore->GetPlayerByUsername(username);
      // The stored player's game keeps its scenario; any other name starts
      // anew on the base game.
      if (player) scenarioId = game_.scenarioId;
    }
    auto configs = ReadGameData(scenarioId);
    if (!configs) return std::unexpected(configs.error());

    std::lock_guard lock(gameMu_);
    // Another connection started or loaded a game meanwhile: decide again.
    if (clientStore->GetPlayerByUsername(username) != player || (player && game_.scenarioId != scenarioId)) continue;
    if (!player) return StartLocked(std::move(*configs), scenarioId, username, initial);
    // game_ is left alone here, so the play time of the continued game runs on from where it was.
    if (gameData_) gameData_->Publish(std::move(*configs));
    return Login{.player = player, .token = TokenOf(*player)};
  }
}

Result<std::vector<savegame::SaveSlotMeta>> SaveService::ListSaves() { return saveMgr->ListSaves(); }

Result<void> SaveService::DeleteSave(std::string_view slotId) { return saveMgr->DeleteSave(slotId); }

bool SaveService::HasPlayer() const { return !clientStore->GetAllPlayers().empty(); }

}  // namespace veltra::saves
