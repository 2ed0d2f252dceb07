#pragma once
// The save-slot requests: list (6001), save (6003), load (6005) and delete
// (6007). Saving works on any connection and always saves the stored player;
// loading replaces it and binds the asking connection.

#include <cstdint>
#include <functional>
#include <memory>

#include "common/json/json.h"
#include "internal/engine/hub.h"
#include "internal/protocol/conn.h"
#include "internal/savegame/manager.h"
#include "internal/store/client_store.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

// Whole seconds of play, stored with each save.
using PlayTimeFunc = std::function<std::int64_t()>;

class SavegameHandler {
 public:
  SavegameHandler(std::shared_ptr<store::ClientStore> clientStore, std::shared_ptr<savegame::Manager> saveMgr,
                  std::shared_ptr<engine::Hub> hub, std::shared_ptr<logger::Logger> log, PlayTimeFunc playTimeFn);

  void HandleListSaves(protocol::Conn& client, const json::Value& payload);
  void HandleSaveGame(protocol::Conn& client, const json::Value& payload);
  void HandleLoadGame(protocol::Conn& client, const json::Value& payload);
  void HandleDeleteSave(protocol::Conn& client, const json::Value& payload);

 private:
  const std::shared_ptr<store::ClientStore> clientStore;
  const std::shared_ptr<savegame::Manager> saveMgr;
  const std::shared_ptr<engine::Hub> hub;
  const std::shared_ptr<logger::Logger> log;
  const PlayTimeFunc playTimeFn;  // may be empty: play time 0
};

std::shared_ptr<SavegameHandler> NewSavegameHandler(std::shared_ptr<store::ClientStore> clientStore,
                                                    std::shared_ptr<savegame::Manager> saveMgr,
                                                    std::shared_ptr<engine::Hub> hub,
                                                    std::shared_ptr<logger::Logger> log, PlayTimeFunc playTimeFn);

}  // namespace veltra::handler
