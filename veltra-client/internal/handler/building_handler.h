#pragma once
// The building requests: place (2001), delete (2003) and configure (2005) a
// building of the current world, pick the player's research (2009), and
// read one building's state (2015).

#include <memory>

#include "common/json/json.h"
#include "internal/config/game_config_manager.h"
#include "internal/domain/store.h"
#include "internal/handler/handler_config.h"
#include "internal/protocol/conn.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

// Holds no state of its own; each request but the detail read is one rule,
// which takes the locks it needs.
class BuildingHandler {
 public:
  BuildingHandler(std::shared_ptr<config::GameConfigManager> gameCfg, HandlerConfig handlerCfg,
                  std::shared_ptr<domain::Store> store, std::shared_ptr<logger::Logger> log);

  void HandleCreateBuilding(protocol::Conn& client, const json::Value& payload);
  void HandleDeleteBuilding(protocol::Conn& client, const json::Value& payload);
  void HandleUpdateBuildingConfig(protocol::Conn& client, const json::Value& payload);
  void HandleSetActiveResearch(protocol::Conn& client, const json::Value& payload);
  void HandleGetBuildingDetail(protocol::Conn& client, const json::Value& payload);
  // The detail read as a quick handler (protocol::QuickHandler): false when
  // it would wait for more than a slice of the world's pass.
  bool TryGetBuildingDetail(protocol::Conn& client, const json::Value& payload);

 private:
  // Answers the detail read; without `wait`, only if the world's lock is
  // taken within a slice (false and nothing sent otherwise).
  bool answerDetail(protocol::Conn& client, const json::Value& payload, bool wait);

  const std::shared_ptr<config::GameConfigManager> gameCfg;
  const HandlerConfig handlerCfg;
  const std::shared_ptr<domain::Store> store;
  const std::shared_ptr<logger::Logger> log;
};

std::shared_ptr<BuildingHandler> NewBuildingHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                                    HandlerConfig handlerCfg, std::shared_ptr<domain::Store> store,
                                                    std::shared_ptr<logger::Logger> log);

}  // namespace veltra::handler
