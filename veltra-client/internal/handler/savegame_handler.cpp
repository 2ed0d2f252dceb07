#include "internal/handler/savegame_handler.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/handler/reply.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/protocol/savegame_messages.h"
#include "internal/savegame/metadata_file.h"
#include "pkg/utils/generate_id.h"

namespace veltra::handler {

namespace {

// Server-made slot ids are this prefix and a new identifier, so each save
// without a slot id gets a slot of its own.
constexpr const char* kManualSlotPrefix = "save_";
constexpr const char* kManualSaveName = "手动存档";
constexpr const char* kSaveIDRequired = "saveId required";

}  // namespace

SavegameHandler::SavegameHandler(std::shared_ptr<saves::SaveService> saves, std::shared_ptr<logger::Logger> log)
    : saves(std::move(saves)), log(std::move(log)) {}

std::shared_ptr<SavegameHandler> NewSavegameHandler(std::shared_ptr<saves::SaveService> saves,
                                                    std::shared_ptr<logger::Logger> log) {
  return std::make_shared<SavegameHandler>(std::move(saves), std::move(log));
}

void SavegameHandler::HandleListSaves(protocol::Conn& client, const json::Value&) {
  auto slots = saves->ListSaves();
  if (!slots) return ReplyFailure(client, protocol::LIST_SAVES_RESPONSE, "failed to list saves: " + slots.error().text);
  client.SendMessage(protocol::LIST_SAVES_RESPONSE, protocol::ListSavesReply{protocol::kCodeOK, std::move(*slots)});
}

void SavegameHandler::HandleSaveGame(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::SaveGameRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::SAVE_GAME_RESPONSE, kInvalidRequest);
  if (req->saveId.empty()) req->saveId = kManualSlotPrefix + utils::GenerateID();
  if (req->name.empty()) req->name = kManualSaveName;

  // The manager refuses an unsafe slot id before it touches any file.
  if (auto saved = saves->Save(req->saveId, req->name); !saved) {
    const char* step = saved.error().Step == savegame::SaveStep::Snapshot ? "snapshot failed: " : "save failed: ";
    return ReplyFailure(client, protocol::SAVE_GAME_RESPONSE, step + saved.error().Cause.text);
  }
  log->Info("Game saved to slot:", req->saveId, "name:", req->name);
  client.SendMessage(protocol::SAVE_GAME_RESPONSE,
                     protocol::SaveGameReply{protocol::kCodeOK, protocol::kOK, req->saveId});
}

void SavegameHandler::HandleLoadGame(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::SlotRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::LOAD_GAME_RESPONSE, kInvalidRequest);
  if (req->saveId.empty()) return ReplyFailure(client, protocol::LOAD_GAME_RESPONSE, kSaveIDRequired);

  // The loaded player takes over the token of the player this connection
  // was bound to, so its screen can still reconnect after the load.
  auto loaded = saves->Load(req->saveId, client.PlayerID());
  if (!loaded) return ReplyFailure(client, protocol::LOAD_GAME_RESPONSE, "load failed: " + loaded.error().text);
  if (!*loaded) return ReplyFailure(client, protocol::LOAD_GAME_RESPONSE, "no player after load");
  const auto& player = *loaded;

  // Bound before the reply is queued, as in the log-in.
  client.BindPlayer(player->ID);
  log->Info("Game loaded from slot:", req->saveId, "player:", player->Username);
  client.SendMessage(protocol::LOAD_GAME_RESPONSE,
                     protocol::LoadGameReply{protocol::kCodeOK, protocol::kOK, player->ID, player->Username});
}

void SavegameHandler::HandleDeleteSave(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::SlotRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::DELETE_SAVE_RESPONSE, kInvalidRequest);
  if (req->saveId.empty()) return ReplyFailure(client, protocol::DELETE_SAVE_RESPONSE, kSaveIDRequired);

  // A slot that does not exist is deleted all the same.
  if (auto deleted = saves->DeleteSave(req->saveId); !deleted) {
    return ReplyFailure(client, protocol::DELETE_SAVE_RESPONSE, "delete failed: " + deleted.error().text);
  }
  log->Info("Save deleted:", req->saveId);
  ReplyOK(client, protocol::DELETE_SAVE_RESPONSE);
}

}  // namespace veltra::handler
