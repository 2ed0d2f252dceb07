#include "internal/handler/auth_handler.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "internal/config/scenario_scanner.h"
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
                         std::shared_ptr<logger::Logger> log, HandlerConfig handlerCfg,
                         std::shared_ptr<config::GameConfigManager> gameCfgMgr,
                         std::vector<config::ScenarioInfo> scenarios, std::string dataDir)
    : store(std::move(store)),
      saves(std::move(saves)),
      log(std::move(log)),
      handlerCfg(std::move(handlerCfg)),
      gameCfgMgr(std::move(gameCfgMgr)),
      scenarios(std::move(scenarios)),
      dataDir(std::move(dataDir)) {}

std::shared_ptr<AuthHandler> NewAuthHandler(std::shared_ptr<domain::Store> store,
                                            std::shared_ptr<saves::SaveService> saves,
                                            std::shared_ptr<logger::Logger> log, HandlerConfig handlerCfg,
                                            std::shared_ptr<config::GameConfigManager> gameCfgMgr,
                                            std::vector<config::ScenarioInfo> scenarios, std::string dataDir) {
  return std::make_shared<AuthHandler>(std::move(store), std::move(saves), std::move(log), std::move(handlerCfg),
                                       std::move(gameCfgMgr), std::move(scenarios), std::move(dataDir));
}

Result<void> AuthHandler::loadScenarioConfigs(std::string_view scenarioId) {
  std::vector<std::string> dirs{config::GetBaseConfigDir(dataDir)};
  if (scenarioId.empty()) return gameCfgMgr->LoadScenario(dirs);

  // Enabled or not, every scanned scenario can be played.
  auto scenario = config::FindScenario(scenarios, scenarioId);
  if (!scenario) return Fail("scenario not found: " + std::string(scenarioId));
  dirs.push_back((std::filesystem::path(scenario->DirPath) / "Configs").string());
  log->Info("Loading scenario:", scenario->Name, "(", scenario->ID, ")");
  return gameCfgMgr->LoadScenario(dirs);
}

void AuthHandler::HandleLogin(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::LoginRequest>(payload);
  if (!req) return ReplyFailure(client, protocol::LOGIN_RESPONSE, kInvalidRequest);
  if (req->username.empty()) req->username = kDefaultUsername;

  // A save holds no scenario: loading one keeps the game data loaded last.
  if (!dataDir.empty() && req->saveId.empty()) {
    if (auto loaded = loadScenarioConfigs(req->scenarioId); !loaded) {
      log->Error("Failed to load scenario configs:", loaded.error());
      return ReplyFailure(client, protocol::LOGIN_RESPONSE, "failed to load scenario: " + loaded.error().text);
    }
  }

  entity::AmountMap initial;
  for (const auto& [id, amount] : handlerCfg.InitialResources) initial.emplace(id, amount);
  auto login = saves->LogIn(req->saveId, req->username, initial);
  if (!login) {
    log->Error("Failed to load save:", login.error());
    return ReplyFailure(client, protocol::LOGIN_RESPONSE, "failed to load save: " + login.error().text);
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
