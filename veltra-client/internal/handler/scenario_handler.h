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
#include "internal/protocol/conn.h"
#include "internal/protocol/scenario_messages.h"
#include "pkg/logger/logger.h"

namespace veltra::handler {

class ScenarioHandler {
 public:
  ScenarioHandler(std::vector<config::ScenarioInfo> scenarios, std::shared_ptr<config::ModsConfig> modsCfg,
                  std::shared_ptr<logger::Logger> log);

  void HandleListScenarios(protocol::Conn& client, const json::Value& payload);
  void HandleListMods(protocol::Conn& client, const json::Value& payload);
  void HandleSetModEnabled(protocol::Conn& client, const json::Value& payload);

  // The entry for one scanned scenario, enabled as the mods list says.
  protocol::scenarioDTO toDTO(const config::ScenarioInfo& s) const;

 private:
  const std::vector<config::ScenarioInfo> scenarios;
  const std::shared_ptr<config::ModsConfig> modsCfg;
  const std::shared_ptr<logger::Logger> log;
};

std::shared_ptr<ScenarioHandler> NewScenarioHandler(std::vector<config::ScenarioInfo> scenarios,
                                                    std::shared_ptr<config::ModsConfig> modsCfg,
                                                    std::shared_ptr<logger::Logger> log);

}  // namespace veltra::handler
