/*
 * Declares a handler without state between requests: what a request changes lives in the store,
 * reached through a shared pointer. Each method decodes its own payload, acts for the player ID of
 * the given connection and returns nothing, since success and failure both go out as a message on
 * that connection.
 */
#pragma once
// The conveyor requests: create (3001), delete (3003) and re-target (3005)
// conveyors of the player's current world.

#include <memory>

#include "common/json/json.h"
#include "internal/config/game_config_manager.h"
#include "internal/domain/store.h"
#include "internal/protocol/conn.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

class WorkflowHandler {
 public:
  WorkflowHandler(std::shared_ptr<config::GameConfigManager> gameCfg, std::shared_ptr<domain::Store> store,
                  std::shared_ptr<logger::Logger> log);

  void HandleCreateConveyor(protocol::Conn& client, const json::Value& payload);
  void HandleDeleteConveyor(protocol::Conn& client, const json::Value& payload);
  void HandleUpdateConveyorConfig(protocol::Conn& client, const json::Value& payload);

 private:
  // Used only when a conveyor is created; deleting and re-targeting need the store alone.
  std::shared_ptr<config::GameConfigManager> gameCfg;
  std::shared_ptr<domain::Store> store;
  std::shared_ptr<logger::Logger> log;
};

std::shared_ptr<WorkflowHandler> NewWorkflowHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                                    std::shared_ptr<domain::Store> store,
                                                    std::shared_ptr<logger::Logger> log);

}  // namespace veltra::handler
