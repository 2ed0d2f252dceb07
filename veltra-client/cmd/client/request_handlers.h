#pragma once
// The request handlers of the game protocol and the table that routes each
// request id to one of them.

#include <memory>

#include "cmd/client/game_objects.h"
#include "internal/handler/auth_handler.h"
#include "internal/handler/building_handler.h"
#include "internal/handler/heartbeat_handler.h"
#include "internal/handler/savegame_handler.h"
#include "internal/handler/scenario_handler.h"
#include "internal/handler/settings_handler.h"
#include "internal/handler/sync_handler.h"
#include "internal/handler/workflow_handler.h"
#include "internal/handler/world_handler.h"
#include "internal/ws/hub.h"
#include "pkg/logger/logger.h"

namespace veltra::cmd {

struct RequestHandlers {
  std::shared_ptr<handler::AuthHandler> auth;
  std::shared_ptr<handler::HeartbeatHandler> heartbeat;
  std::shared_ptr<handler::BuildingHandler> building;
  std::shared_ptr<handler::SyncHandler> sync;
  std::shared_ptr<handler::WorkflowHandler> workflow;
  std::shared_ptr<handler::WorldHandler> world;
  std::shared_ptr<handler::SavegameHandler> savegame;
  std::shared_ptr<handler::ScenarioHandler> scenario;
  std::shared_ptr<handler::SettingsHandler> settings;
};

// `tickCount` is the tick engine's count, which the heartbeat reports.
RequestHandlers NewRequestHandlers(const GameObjects& game, std::shared_ptr<logger::Logger> log,
                                   handler::TickCountFunc tickCount);

// Start-up only, before any task runs: the table is read without a lock.
// 27 registrations: every request id of the catalogue that has a handler.
void RegisterHandlers(ws::Hub& hub, const RequestHandlers& handlers);

}  // namespace veltra::cmd
