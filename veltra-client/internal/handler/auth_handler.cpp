#include "internal/handler/auth_handler.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/error.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/handler/reply.h"
#include "internal/protocol/auth_messages.h"
#include "internal/protocol/message_catalogue.h"

namespace veltra::handler {

namespace {

// The name a log-in without one plays under.
constexpr const char* kDefaultUsername = "Player";

// Equal texts, in a time that does not tell how much of a guess was right.
bool SameToken(std::string_view expected, std::string_view given) {
  unsigned char diff = expected.size() == given.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    diff |= static_cast<unsigned char>(expected[i] ^ g);
  }
  return diff == 0;
}

}  // namespace

AuthHandler::AuthHandler(std::shared_ptr<domain::Store> store, std::shared_ptr<saves::SaveService> saves,
                         std::shared_ptr<logger::Logger> log, HandlerConfig handlerCfg)
    : store(std::move(store)), saves(std::move(saves)), log(std::move(log)), handlerCfg(std::move(handlerCfg)) {}

std::shared_ptr<AuthHandler> NewAuthHandler(std::shared_ptr<domain::Store> store,
                                            std::shared_ptr<saves::SaveService> saves,
                                            std::shared_ptr<logger::Logger> log, HandlerConfig handlerCfg) {
  return std::make_shared<AuthHandler>(std::move(store), std::move(saves), std::move(log), std::move(handlerCfg));
}

void AuthHandler::HandleLogin(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::LoginRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::LOGIN_RESPONSE, kInvalidRequest);
  if (req->username.empty()) req->username = kDefaultUsername;

  Result<saves::Login> login;
  if (!req->saveId.empty()) {
    // The save names its own scenario; the request's does not matter.
    login = saves->LogInOnSave(req->saveId);
    if (!login) {
      log->Error("Failed to load save:", login.error());
      return ReplyFailure(client, protocol::LOGIN_RESPONSE, "failed to load save: " + login.error().text);
    }
  } else {
    entity::AmountMap initial;
    for (const auto& [id, amount] : handlerCfg.InitialResources) initial.emplace(id, amount);
    // Naming a scenario asks for a new game; naming none goes on with the
    // stored player of that name, if there is one.
    login = req->scenarioId.empty() ? saves->Continue(req->username, initial)
                                    : saves->NewGame(req->scenarioId, req->username, initial);
    if (!login) {
      log->Error("Failed to load scenario configs:", login.error());
      return ReplyFailure(client, protocol::LOGIN_RESPONSE, "failed to load scenario: " + login.error().text);
    }
  }
  const auto& player = login->player;

  // Bound before the reply is queued, so the hub knows the connection by
  // the time the interface acts on the reply.
  client.BindPlayer(player->ID);
  client.SendMessage(protocol::LOGIN_RESPONSE,
                     protocol::LoginReply{.playerId = player->ID, .username = player->Username, .token = login->token});
  log->Info("Player logged in:", player->Username, "(", player->ID, ")");
}

void AuthHandler::HandleReconnect(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::ReconnectRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::RECONNECT_RESPONSE, kInvalidRequest);

  // An id from before a load or a new game replaced the player finds none.
  auto player = store->GetPlayer(req->playerId);
  if (!player) {
    log->Warn("Reconnect refused:", "player not found");
    return ReplyFailure(client, protocol::RECONNECT_RESPONSE, "player not found");
  }
  std::string token;
  {
    auto lock = player->ReadLock();
    token = player->Token;
  }
  // A player that no log-in has given a token (one just loaded) has none to match.
  if (token.empty() || !SameToken(token, req->token)) {
    log->Warn("Reconnect refused:", "invalid token");
    return ReplyFailure(client, protocol::RECONNECT_RESPONSE, "invalid token");
  }

  // As a log-in binds: before the reply, which the interface answers with a full sync.
  client.BindPlayer(player->ID);
  ReplyOK(client, protocol::RECONNECT_RESPONSE);
  log->Info("Player reconnected:", player->Username, "(", player->ID, ")");
}

}  // namespace veltra::handler
