#pragma once
// The world and world-gate requests: make a gate pair with its sub-world
// (5001), switch the current world (5003), delete an empty sub-world (5005),
// list the worlds (5007), and add (5009) or remove (5011) mirrored gate
// ports.

#include <memory>

#include "common/json/json.h"
#include "internal/config/game_config_manager.h"
#include "internal/domain/store.h"
#include "internal/protocol/conn.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

// Holds no state of its own; each request but the world list is one rule,
// which takes the locks it needs.
class WorldHandler {
 public:
  WorldHandler(std::shared_ptr<config::GameConfigManager> gameCfg, std::shared_ptr<domain::Store> store,
               std::shared_ptr<logger::Logger> log);

  void HandleCreateWorldGate(protocol::Conn& client, const json::Value& payload);
  void HandleSwitchWorld(protocol::Conn& client, const json::Value& payload);
  void HandleDeleteWorld(protocol::Conn& client, const json::Value& payload);
  // The payload is not read.
  void HandleGetWorlds(protocol::Conn& client, const json::Value& payload);
  void HandleAddWorldGatePort(protocol::Conn& client, const json::Value& payload);
  void HandleRemoveWorldGatePort(protocol::Conn& client, const json::Value& payload);

 private:
  std::shared_ptr<config::GameConfigManager> gameCfg;
  std::shared_ptr<domain::Store> store;
  std::shared_ptr<logger::Logger> log;
};

std::shared_ptr<WorldHandler> NewWorldHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                              std::shared_ptr<domain::Store> store,
                                              std::shared_ptr<logger::Logger> log);

}  // namespace veltra::handler
