/*
 * Creates the handler objects from the game objects and then fills the hub's tables with small
 * closures that forward each request to a handler method. Handlers that change or read the player
 * share one store, so a request served by one sees what another did. There are two kinds of entry:
 * an ordinary one returns nothing, while a quick one reports whether it answered. An id with a
 * quick entry also has an ordinary one.
 */
#include "cmd/client/request_handlers.h"

#include <utility>

#include "internal/handler/handler_config.h"
#include "internal/protocol/message_catalogue.h"

namespace veltra::cmd {
namespace {

// A table entry that calls method on the shared handler object.
template <class H>
protocol::MessageHandler Bind(const std::shared_ptr<H>& h,
                              void (H::*method)(protocol::Conn&, const json::Value&)) {
  // The closure captures the shared pointer by value, so a table entry keeps its handler alive
  // even after the RequestHandlers struct is gone.
  return [h, method](protocol::Conn& client, const json::Value& payload) { ((*h).*method)(client, payload); };
}

// A quick entry (protocol::QuickHandler) for a method that always answers
// at once: it never waits for a lock held long.
template <class H>
protocol::QuickHandler Quick(const std::shared_ptr<H>& h, void (H::*method)(protocol::Conn&, const json::Value&)) {
  // The method returns nothing and so cannot decline; the wrapper reports true after each call.
  // Only a method that never waits long may be passed here, because nothing in this wrapper checks
  // it.
  return [h, method](protocol::Conn& client, const json::Value& payload) {
    ((*h).*method)(client, payload);
    return true;
  };
}

// A quick entry for a method that answers at once or declines.
template <class H>
protocol::QuickHandler Quick(const std::shared_ptr<H>& h, bool (H::*method)(protocol::Conn&, const json::Value&)) {
  // Chosen by overload resolution when the method returns bool. The result is passed on as it is:
  // true for answered, false for declined.
  return [h, method](protocol::Conn& client, const json::Value& payload) { return ((*h).*method)(client, payload); };
}

}  // namespace

RequestHandlers NewRequestHandlers(const GameObjects& game, std::shared_ptr<logger::Logger> log,
                                   handler::TickCountFunc tickCount) {
  // Only the auth and the building handler receive this, so both work from the same cost switch
  // and the same initial resources.
  const handler::HandlerConfig handlerCfg{.DeductBuildingCost = game.clientCfg.DeductBuildingCost,
                                          .InitialResources = game.clientCfg.InitialResources};
  // Converts the concrete store to its interface once. The auth, building, sync, workflow and
  // world handlers all get this same object.
  const std::shared_ptr<domain::Store> store = game.clientStore;

  RequestHandlers h;
  h.auth = handler::NewAuthHandler(store, game.saves, log, handlerCfg);
  // Moved, not copied, as this is the last use of the parameter.
  h.heartbeat = handler::NewHeartbeatHandler(std::move(tickCount));
  h.building = handler::NewBuildingHandler(game.gameCfgMgr, handlerCfg, store, log);
  h.sync = handler::NewSyncHandler(game.gameCfgMgr, store, log);
  h.workflow = handler::NewWorkflowHandler(game.gameCfgMgr, store, log);
  h.world = handler::NewWorldHandler(game.gameCfgMgr, store, log);
  // Gets no store of its own: the save service was built over the same client store, so it reaches
  // the player through that. The auth handler holds the same service.
  h.savegame = handler::NewSavegameHandler(game.saves, log);
  // Takes both the list found by the scan and the mods list that was given its defaults from that
  // scan, which is why one handler serves the scenario and the mod requests.
  h.scenario = handler::NewScenarioHandler(game.scenarios, game.modsCfg, log);
  h.settings = handler::NewSettingsHandler(game.settings, log);
  return h;
}

// The table is the only link between a request id and a method, so a new request needs a line here
// as well as its handler method. An id pasted with the wrong method still compiles, because all
// the methods share one signature.
void RegisterHandlers(ws::Hub& hub, const RequestHandlers& h) {
  using namespace handler;
  hub.RegisterHandler(protocol::LOGIN_REQUEST, Bind(h.auth, &AuthHandler::HandleLogin));
  // Registered a second time below as a quick entry, with the same method.
  hub.RegisterHandler(protocol::HEARTBEAT, Bind(h.heartbeat, &HeartbeatHandler::HandleHeartbeat));
  hub.RegisterHandler(protocol::RECONNECT_REQUEST, Bind(h.auth, &AuthHandler::HandleReconnect));

  hub.RegisterHandler(protocol::LIST_SCENARIOS_REQUEST, Bind(h.scenario, &ScenarioHandler::HandleListScenarios));
  hub.RegisterHandler(protocol::LIST_MODS_REQUEST, Bind(h.scenario, &ScenarioHandler::HandleListMods));
  hub.RegisterHandler(protocol::SET_MOD_ENABLED_REQUEST, Bind(h.scenario, &ScenarioHandler::HandleSetModEnabled));

  hub.RegisterHandler(protocol::CREATE_BUILDING_REQUEST, Bind(h.building, &BuildingHandler::HandleCreateBuilding));
  hub.RegisterHandler(protocol::DELETE_BUILDING_REQUEST, Bind(h.building, &BuildingHandler::HandleDeleteBuilding));
  hub.RegisterHandler(protocol::UPDATE_BUILDING_CONFIG_REQUEST,
                      Bind(h.building, &BuildingHandler::HandleUpdateBuildingConfig));
  hub.RegisterHandler(protocol::SET_ACTIVE_RESEARCH_REQUEST,
                      Bind(h.building, &BuildingHandler::HandleSetActiveResearch));
  // The counterpart of TryGetBuildingDetail below: this method returns nothing and has no way to
  // decline, so it has to deal with the request itself.
  hub.RegisterHandler(protocol::GET_BUILDING_DETAIL_REQUEST,
                      Bind(h.building, &BuildingHandler::HandleGetBuildingDetail));

  hub.RegisterHandler(protocol::REQUEST_FULL_SYNC, Bind(h.sync, &SyncHandler::HandleRequestFullSync));

  hub.RegisterHandler(protocol::CREATE_CONVEYOR_REQUEST, Bind(h.workflow, &WorkflowHandler::HandleCreateConveyor));
  hub.RegisterHandler(protocol::DELETE_CONVEYOR_REQUEST, Bind(h.workflow, &WorkflowHandler::HandleDeleteConveyor));
  hub.RegisterHandler(protocol::UPDATE_CONVEYOR_CONFIG_REQUEST,
                      Bind(h.workflow, &WorkflowHandler::HandleUpdateConveyorConfig));

  hub.RegisterHandler(protocol::CREATE_WORLD_GATE_REQUEST, Bind(h.world, &WorldHandler::HandleCreateWorldGate));
  hub.RegisterHandler(protocol::SWITCH_WORLD_REQUEST, Bind(h.world, &WorldHandler::HandleSwitchWorld));
  hub.RegisterHandler(protocol::DELETE_WORLD_REQUEST, Bind(h.world, &WorldHandler::HandleDeleteWorld));
  hub.RegisterHandler(protocol::GET_WORLDS_REQUEST, Bind(h.world, &WorldHandler::HandleGetWorlds));
  hub.RegisterHandler(protocol::ADD_WORLD_GATE_PORT_REQUEST, Bind(h.world, &WorldHandler::HandleAddWorldGatePort));
  hub.RegisterHandler(protocol::REMOVE_WORLD_GATE_PORT_REQUEST,
                      Bind(h.world, &WorldHandler::HandleRemoveWorldGatePort));

  hub.RegisterHandler(protocol::LIST_SAVES_REQUEST, Bind(h.savegame, &SavegameHandler::HandleListSaves));
  hub.RegisterHandler(protocol::SAVE_GAME_REQUEST, Bind(h.savegame, &SavegameHandler::HandleSaveGame));
  hub.RegisterHandler(protocol::LOAD_GAME_REQUEST, Bind(h.savegame, &SavegameHandler::HandleLoadGame));
  hub.RegisterHandler(protocol::DELETE_SAVE_REQUEST, Bind(h.savegame, &SavegameHandler::HandleDeleteSave));

  // Works on the same Settings object that start-up loaded and wrote back, so an update is seen by
  // the next read without a reload.
  hub.RegisterHandler(protocol::GET_SETTINGS_REQUEST, Bind(h.settings, &SettingsHandler::HandleGetSettings));
  hub.RegisterHandler(protocol::UPDATE_SETTINGS_REQUEST, Bind(h.settings, &SettingsHandler::HandleUpdateSettings));

  // Reads answered on the network thread when they need not wait: the
  // heartbeat, the settings and a building's detail.
  hub.RegisterQuickHandler(protocol::HEARTBEAT, Quick(h.heartbeat, &HeartbeatHandler::HandleHeartbeat));
  // HandleGetSettings returns nothing, so this picks the overload of Quick that reports true each
  // time.
  hub.RegisterQuickHandler(protocol::GET_SETTINGS_REQUEST, Quick(h.settings, &SettingsHandler::HandleGetSettings));
  // TryGetBuildingDetail returns bool, so this picks the other overload, and the entry can
  // decline.
  hub.RegisterQuickHandler(protocol::GET_BUILDING_DETAIL_REQUEST,
                           Quick(h.building, &BuildingHandler::TryGetBuildingDetail));
}

}  // namespace veltra::cmd
