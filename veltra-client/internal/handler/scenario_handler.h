#pragma once
// The scenario and mods lists (7001, 7003) and the switch that enables or
// disables one scenario (7005). The switch changes only what these lists
// show; the start-up scan, and so what a log-in can load, stays as it was.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"
#include "internal/config/mods_config.h"
#include "internal/config/scenario_info.h"
#include "internal/engine/hub.h"
#include "internal/protocol/conn.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

// One entry of the scenario and mods lists; the scenario's folder is not sent.
struct scenarioDTO {
  std::string id;
  std::string name;
  std::string description;
  std::string author;
  std::string version;
  std::string source;  // "data" or "mods"
  std::string previewPath;
  bool required = false;
  bool enabled = false;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"id", &scenarioDTO::id},
                      json::Field{"name", &scenarioDTO::name},
                      json::Field{"description", &scenarioDTO::description},
                      json::Field{"author", &scenarioDTO::author},
                      json::Field{"version", &scenarioDTO::version},
                      json::Field{"source", &scenarioDTO::source},
                      json::Field{"previewPath", &scenarioDTO::previewPath},
                      json::Field{"required", &scenarioDTO::required},
                      json::Field{"enabled", &scenarioDTO::enabled}};
  }
};

class ScenarioHandler {
 public:
  ScenarioHandler(std::vector<config::ScenarioInfo> scenarios, std::shared_ptr<config::ModsConfig> modsCfg,
                  std::shared_ptr<engine::Hub> hub, std::shared_ptr<logger::Logger> log);

  void HandleListScenarios(protocol::Conn& client, const json::Value& payload);
  void HandleListMods(protocol::Conn& client, const json::Value& payload);
  void HandleSetModEnabled(protocol::Conn& client, const json::Value& payload);

  // The entry for one scanned scenario, enabled as the mods list says.
  scenarioDTO toDTO(const config::ScenarioInfo& s) const;

 private:
  const std::vector<config::ScenarioInfo> scenarios;
  const std::shared_ptr<config::ModsConfig> modsCfg;
  const std::shared_ptr<engine::Hub> hub;
  const std::shared_ptr<logger::Logger> log;
};

std::shared_ptr<ScenarioHandler> NewScenarioHandler(std::vector<config::ScenarioInfo> scenarios,
                                                    std::shared_ptr<config::ModsConfig> modsCfg,
                                                    std::shared_ptr<engine::Hub> hub,
                                                    std::shared_ptr<logger::Logger> log);

}  // namespace veltra::handler
