/*
 * Lists the scanned scenarios and switches them on or off. The scenario list is fixed at
 * construction, while the enabled state is asked of the mods config whenever an entry is built, so
 * a switch shows in the next listing without a new scan. A switch request is checked against the
 * list first, then applied in memory, and then saved.
 */
#include "internal/handler/scenario_handler.h"

#include <cstdint>
#include <utility>

#include "internal/config/scenario_scanner.h"
#include "internal/handler/reply.h"
#include "internal/protocol/message_catalogue.h"

namespace veltra::handler {

namespace {

// The base game is scanned like a scenario but is never a choice of its own.
constexpr std::string_view kBaseScenarioID = "base";

// Failures of the switch request carry kCodeFailureAlt instead of the default code of
// ReplyFailure, so each failure path of that handler goes through here.
void ReplySetModFailure(protocol::Conn& client, std::string message) {
  ReplyFailure(client, protocol::SET_MOD_ENABLED_RESPONSE, std::move(message), protocol::kCodeFailureAlt);
}

}  // namespace

ScenarioHandler::ScenarioHandler(std::vector<config::ScenarioInfo> scenarios,
                                 std::shared_ptr<config::ModsConfig> modsCfg, std::shared_ptr<logger::Logger> log)
    : scenarios(std::move(scenarios)), modsCfg(std::move(modsCfg)), log(std::move(log)) {}

std::shared_ptr<ScenarioHandler> NewScenarioHandler(std::vector<config::ScenarioInfo> scenarios,
                                                    std::shared_ptr<config::ModsConfig> modsCfg,
                                                    std::shared_ptr<logger::Logger> log) {
  return std::make_shared<ScenarioHandler>(std::move(scenarios), std::move(modsCfg), std::move(log));
}

// The fields are matched by position and must follow the order of the struct. Required is both
// sent and passed to IsEnabled, which needs it to decide the state.
protocol::scenarioDTO ScenarioHandler::toDTO(const config::ScenarioInfo& s) const {
  return protocol::scenarioDTO{s.ID,          s.Name,     s.Description,
                               s.Author,      s.Version,  s.Source,
                               s.PreviewPath, s.Required, modsCfg->IsEnabled(s.ID, s.Required)};
}

void ScenarioHandler::HandleListScenarios(protocol::Conn& client, const json::Value&) {
  log->Info("HandleListScenarios called, total scenarios:", scenarios.size());
  protocol::ScenariosReply reply;
  for (const auto& s : scenarios) {
    if (s.ID == kBaseScenarioID) continue;
    auto dto = toDTO(s);
    // With the base game, an enabled A and a disabled B, this reply holds only A, while
    // HandleListMods returns all three.
    if (dto.enabled) reply.scenarios.push_back(std::move(dto));
  }
  client.SendMessage(protocol::LIST_SCENARIOS_RESPONSE, reply);
}

void ScenarioHandler::HandleListMods(protocol::Conn& client, const json::Value&) {
  log->Info("HandleListMods called, total scenarios:", scenarios.size());
  protocol::ModsReply reply;
  reply.mods.reserve(scenarios.size());
  for (const auto& s : scenarios) reply.mods.push_back(toDTO(s));
  client.SendMessage(protocol::LIST_MODS_RESPONSE, reply);
}

void ScenarioHandler::HandleSetModEnabled(protocol::Conn& client, const json::Value& payload) {
  auto req = DecodeRequest<protocol::SetModEnabledRequest>(payload);
  if (!req) return ReplySetModFailure(client, kInvalidRequest);
  // Looking the id up first keeps unknown ids out of the mods config.
  auto scenario = config::FindScenario(scenarios, req->id);
  if (!scenario) return ReplySetModFailure(client, "scenario not found");
  if (scenario->Required) return ReplySetModFailure(client, "cannot disable required scenario");

  modsCfg->SetEnabled(req->id, req->enabled);
  // The switch stays in force for this run even when the file cannot be written.
  if (auto saved = modsCfg->Save(); !saved) log->Error("Failed to save mods config:", saved.error());
  log->Info("Mod", req->id, "enabled:", req->enabled);
  client.SendMessage(protocol::SET_MOD_ENABLED_RESPONSE,
                     protocol::SetModEnabledReply{protocol::kCodeOK, protocol::kOK, req->id, req->enabled});
}

}  // namespace veltra::handler
