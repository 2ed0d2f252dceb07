

#include "internal/handler/reply.h"
#include "internal/handler/savegame_handler.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/protocol/savegame_messages.h"
#include "internal/savegame/metadata_file.h"
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include "pkg/utils/generate_id.h"

namespace veltra::handler {

namespace {

// Server-made slot ids are this prefix and a new identifier, so each save
// without a slot id gets a slot of its own.
constexpr const char* kManualSlotPrefix = "save_";
constexpr const char* kManualSaveName = "手动存档";
constexpr const char* kSaveIDRequired = "saveId required";

}  // namespace

SavegameHandler::SavegameHandler(std::shared_ptr<store::ClientStore> clientStore,
                                 std::shared_ptr<savegame::Manager> saveMgr, std::shared_ptr<engine::Hub> hub,
                                 std::shared_ptr<logger::Logger> log, PlayTimeFunc playTimeFn)
    : clientStore(std::move(clientStore)),
      saveMgr(std::move(saveMgr)),
      hub(std::move(hub)),
      log(std::move(log)),
      playTimeFn(std::move(playTimeFn)) {}

std::shared_ptr<SavegameHandler> NewSavegameHandler(std::shared_ptr<store::ClientStore> clientStore,
                                                    std::shared_ptr<savegame::Manager> saveMgr,
                                                    std::shared_ptr<engine::Hub> hub,
                                                    std::shared_ptr<logger::Logger> log, PlayTimeFunc playTimeFn) {
  return std::make_shared<SavegameHandler>(std::move(clientStore), std::move(saveMgr), std::move(hub),
                                           std::move(log), std::move(playTimeFn));
}

void SavegameHandler::HandleListSaves(protocol::Conn& client, const json::Value&) {
  auto saves = saveMgr->ListSaves();
  if (!saves) return ReplyFailure(client, protocol::LIST_SAVES_RESPONSE, "failed to list saves: " + saves.error().text);
  client.SendMessage(protocol::LIST_SAVES_RESPONSE, protocol::ListSavesReply{protocol::kCodeOK, std::move(*saves)});
}

void SavegameHandler::HandleSaveGame(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::SaveGameRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::SAVE_GAME_RESPONSE, kInvalidRequest);
  if (req->saveId.empty()) req->saveId = kManualSlotPrefix + utils::GenerateID();
  if (req->name.empty()) req->name = kManualSaveName;

  auto snapshot = clientStore->SnapshotForSave();
  if (!snapshot) return ReplyFailure(client, protocol::SAVE_GAME_RESPONSE, "snapshot failed: " + snapshot.error().text);
  const std::int64_t playTime = playTimeFn ? playTimeFn() : 0;
  // The manager refuses an unsafe slot id before it touches any file.
  if (auto written = saveMgr->WriteSave(req->saveId, req->name, *snapshot, playTime); !written) {
    return ReplyFailure(client, protocol::SAVE_GAME_RESPONSE, "save failed: " + written.error().text);
  }
  log->Info("Game saved to slot:", req->saveId, "name:", req->name);
  client.SendMessage(protocol::SAVE_GAME_RESPONSE, protocol::SaveGameReply{protocol::kCodeOK, protocol::kOK, req->saveId});
}

void SavegameHandler::HandleLoadGame(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::SlotRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::LOAD_GAME_RESPONSE, kInvalidRequest);
  if (req->saveId.empty()) return ReplyFailure(client, protocol::LOAD_GAME_RESPONSE, kSaveIDRequired);

  if (auto loaded = clientStore->LoadFromSave(req->saveId); !loaded) {
    return ReplyFailure(client, protocol::LOAD_GAME_RESPONSE, "load failed: " + loaded.error().text);
  }
  auto players = clientStore->GetAllPlayers();
  if (players.empty()) return ReplyFailure(client, protocol::LOAD_GAME_RESPONSE, "no player after load");
  const auto& player = players.front();

  // Bound before the reply is queued, as in the log-in.
  client.BindPlayer(player->ID);
  log->Info("Game loaded from slot:", req->saveId, "player:", player->Username);
  client.SendMessage(protocol::LOAD_GAME_RESPONSE, protocol::LoadGameReply{protocol::kCodeOK, protocol::kOK, player->ID, player->Username});
}

void SavegameHandler::HandleDeleteSave(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::SlotRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::DELETE_SAVE_RESPONSE, kInvalidRequest);
  if (req->saveId.empty()) return ReplyFailure(client, protocol::DELETE_SAVE_RESPONSE, kSaveIDRequired);

  // A slot that does not exist is deleted all the same.
  if (auto deleted = saveMgr->DeleteSave(req->saveId); !deleted) {
    return ReplyFailure(client, protocol::DELETE_SAVE_RESPONSE, "delete failed: " + deleted.error().text);
  }
  log->Info("Save deleted:", req->saveId);
  ReplyOK(client, protocol::DELETE_SAVE_RESPONSE);
}

}  // namespace veltra::handler
