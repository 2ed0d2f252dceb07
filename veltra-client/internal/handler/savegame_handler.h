#pragma once
// The save-slot requests: list (6001), save (6003), load (6005) and delete
// (6007). Saving works on any connection and always saves the stored player;
// loading replaces it (with the save's game data) and binds the asking
// connection.

#include <memory>

#include "common/json/json.h"
#include "internal/protocol/conn.h"
#include "internal/saves/save_service.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

class SavegameHandler {
 public:
  SavegameHandler(std::shared_ptr<saves::SaveService> saves, std::shared_ptr<logger::Logger> log);

  void HandleListSaves(protocol::Conn& client, const json::Value& payload);
  void HandleSaveGame(protocol::Conn& client, const json::Value& payload);
  void HandleLoadGame(protocol::Conn& client, const json::Value& payload);
  void HandleDeleteSave(protocol::Conn& client, const json::Value& payload);

 private:
  const std::shared_ptr<saves::SaveService> saves;
  const std::shared_ptr<logger::Logger> log;
};

std::shared_ptr<SavegameHandler> NewSavegameHandler(std::shared_ptr<saves::SaveService> saves,
                                                    std::shared_ptr<logger::Logger> log);

}  // namespace veltra::handler
