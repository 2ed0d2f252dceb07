#pragma once
// The log-in request (1001): starts a new game, continues the stored
// player or loads a save (each with its own game data, through the save
// service), binds the asking connection and hands the player a token. The
// reconnect request (1005) binds a new connection of a screen that already
// logged in, on that token.

#include <memory>

#include "common/json/json.h"
#include "internal/domain/store.h"
#include "internal/handler/handler_config.h"
#include "internal/protocol/conn.h"
#include "internal/saves/save_service.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

// Log-in identifies the player by name only: this is a single-player game
// served on the loopback interface. The token it hands out is what a
// reconnect must show to bind a connection without a log-in.
class AuthHandler {
 public:
  AuthHandler(std::shared_ptr<domain::Store> store, std::shared_ptr<saves::SaveService> saves,
              std::shared_ptr<logger::Logger> log, HandlerConfig handlerCfg);

  void HandleLogin(protocol::Conn& client, const json::Value& payload);
  // Binds the connection to the stored player when the request names its id
  // and the token its last log-in gave it; otherwise the connection stays
  // as it was ("player not found", "invalid token").
  void HandleReconnect(protocol::Conn& client, const json::Value& payload);

 private:
  const std::shared_ptr<domain::Store> store;
  const std::shared_ptr<saves::SaveService> saves;
  const std::shared_ptr<logger::Logger> log;
  const HandlerConfig handlerCfg;
};

std::shared_ptr<AuthHandler> NewAuthHandler(std::shared_ptr<domain::Store> store,
                                            std::shared_ptr<saves::SaveService> saves,
                                            std::shared_ptr<logger::Logger> log, HandlerConfig handlerCfg);

}  // namespace veltra::handler
