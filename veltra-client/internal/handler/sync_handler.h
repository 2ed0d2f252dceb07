#pragma once
// The full sync (4001): the interface rebuilds its whole picture of the game
// from the one reply 4002.

#include <memory>

#include "common/json/json.h"
#include "internal/config/game_config_manager.h"
#include "internal/domain/store.h"
#include "internal/protocol/conn.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

// Holds no state of its own. Holds one workflow lock, for reading, only
// while the buildings and conveyors are encoded.
class SyncHandler {
 public:
  SyncHandler(std::shared_ptr<config::GameConfigManager> gameCfg, std::shared_ptr<domain::Store> store,
              std::shared_ptr<logger::Logger> log);

  // The payload is not read. An unbound connection, one whose player is no
  // longer stored, or a player without a current world gets no reply.
  void HandleRequestFullSync(protocol::Conn& client, const json::Value& payload);

 private:
  const std::shared_ptr<config::GameConfigManager> gameCfg;
  const std::shared_ptr<domain::Store> store;
  const std::shared_ptr<logger::Logger> log;
};

std::shared_ptr<SyncHandler> NewSyncHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                            std::shared_ptr<domain::Store> store, std::shared_ptr<logger::Logger> log);

}  // namespace veltra::handler
