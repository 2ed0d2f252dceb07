// Writes the committed seeds: plays a small game through the real request
// handlers, saves it at a few points with the real encoder, and writes one
// valid request frame per handled message id naming that game's buildings
// and worlds.
//
//   fuzz_seeds <veltra-client/tests folder>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/json/json.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/savegame/gzip.h"
#include "tests/fuzz/fuzz_game.h"

namespace {

using namespace veltra;
namespace fs = std::filesystem;

// One client's conversation with the game. Every helper below goes through Ok, so a refused
// request ends the run at the call that made it. The game is held by reference and must outlive
// this object, while conn keeps the last reply, which the failure messages print.
struct Player {
  fuzz::FuzzGame& game;
  fuzz::FuzzConn conn;

  // Sends the request and returns the reply; ends the program when the
  // request fails, since then the seeds would not be what they claim.
  json::Object Ok(std::uint32_t msgId, const std::string& payload) {
    if (!game.Ask(conn, msgId, payload)) fuzz::Die("no handler", std::to_string(msgId));
    auto reply = json::Parse(conn.lastPayload);
    if (!reply || !reply->is_object()) fuzz::Die("reply", conn.lastPayload);
    // A reply without a code, or with one that is not an integer, passes. For example {"code":-1}
    // ends the program, while {"code":0} and {} are both returned to the caller.
    const auto* code = reply->as_object().if_contains("code");
    if (code && code->is_int64() && code->as_int64() != 0)
      fuzz::Die(std::to_string(msgId) + " " + payload, conn.lastPayload);
    return reply->as_object();
  }
  // Picks one string out of a reply that Ok has already accepted. It returns a copy, since the
  // reply is a local that is gone when the call ends.
  std::string Text(std::uint32_t msgId, const std::string& payload, const char* key) {
    auto reply = Ok(msgId, payload);
    const auto* v = reply.if_contains(key);
    if (!v || !v->is_string()) fuzz::Die(std::string("reply without ") + key, conn.lastPayload);
    return std::string(v->as_string());
  }
  // The buildingId sent names a definition, while the buildingId that comes back is the id of the
  // new building. The name is spliced into the JSON unescaped, so it must hold no quotes or
  // backslashes.
  std::string Place(const std::string& def, int x, int y) {
    return Text(protocol::CREATE_BUILDING_REQUEST,
                R"({"buildingId":")" + def + R"(","position":{"x":)" + std::to_string(x) + R"(,"y":)" +
                    std::to_string(y) + "}}",
                "buildingId");
  }
  // Joins port 0 of one building to port 0 of the other. Without a resource the member is still
  // sent, as "resourceId":"", rather than left out. Both ids must come from earlier Place or gate
  // replies.
  std::string Connect(const std::string& from, const std::string& to, const std::string& resource = "") {
    return Text(protocol::CREATE_CONVEYOR_REQUEST,
                R"({"sourceBuildingId":")" + from + R"(","targetBuildingId":")" + to +
                    R"(","sourcePortIndex":0,"targetPortIndex":0,"resourceId":")" + resource + R"("})",
                "conveyorId");
  }
  // The slot is also the file name that main reads back, so saving "factory" is what makes
  // factory.sav available there.
  void Save(const std::string& slot) { Ok(protocol::SAVE_GAME_REQUEST, R"({"saveId":")" + slot + R"(","name":"seed"})"); }
};

// Replaces a file that is already there, so a new run overwrites the old seeds. Binary mode keeps
// the packed save bytes from being changed by newline translation, and the temporary stream is
// closed before the size is printed.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
}

// The payload goes in as JSON, not as a quoted string, so it must be a complete value. The fixed
// seq and timestamp keep frames alike between runs: Frame(5, "{}") gives
// {"msgId":5,"seq":1,"timestamp":1700000000000,"payload":{}}.
std::string Frame(std::uint32_t msgId, const std::string& payload) {
  return R"({"msgId":)" + std::to_string(msgId) + R"(,"seq":1,"timestamp":1700000000000,"payload":)" + payload + "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <veltra-client/tests folder>\n");
    return 2;
  }
  const fs::path tests = argv[1];
  fuzz::FuzzGame game;
  Player p{game, {}};

  // The log-in comes first because the requests after it are made on the same connection, as this
  // player.
  const auto login = p.Ok(protocol::LOGIN_REQUEST, R"({"username":"fuzz"})");
  const std::string playerId(login.at("playerId").as_string());
  const std::string token(login.at("token").as_string());
  // Has to equal the id the game gives the root world. If the two differed, the switch back from
  // the sub world would name a world that does not exist.
  const std::string root = playerId + "_root";
  // Taken before anything is placed, so this slot holds a player who has not built yet.
  p.Save("new_game");

  const std::string miner = p.Place("iron_miner", 0, 0);
  const std::string furnace = p.Place("iron_furnace", 100, 0);
  const std::string store = p.Place("仓库", 200, 0);
  const std::string lab = p.Place("research_lab", 300, 0);
  const std::string take = p.Place("storage_access", 400, 0);
  const std::string trash = p.Place("trash_bin", 500, 0);
  const std::string oreBelt = p.Connect(miner, furnace);
  const std::string plateBelt = p.Connect(furnace, store);
  p.Ok(protocol::SET_ACTIVE_RESEARCH_REQUEST, R"({"techId":"basic_mechanics"})");
  p.Ok(protocol::UPDATE_BUILDING_CONFIG_REQUEST,
       R"({"buildingId":")" + take + R"(","storageMode":"take","resourceFilter":"iron_ore"})");
  // Ten steps of 1000 each, 10000 in all, let the machines and belts run before the save, so the
  // slot holds a game in progress and not just a layout.
  for (int i = 0; i < 10; ++i) game.Tick(p.conn, 1000);
  p.Save("factory");

  // One request yields three ids: the new world, the gate in the current world and its partner
  // inside the new one. The frames further down need the first two.
  const auto gate = p.Ok(protocol::CREATE_WORLD_GATE_REQUEST, R"({"worldName":"矿区","position":{"x":600,"y":0}})");
  const std::string sub = std::string(gate.at("worldId").as_string());
  const std::string parentGate = std::string(gate.at("parentGateId").as_string());
  const std::string childGate = std::string(gate.at("childGateId").as_string());
  // Added before the belts are laid, since they name port index 0 at the gates.
  const std::string port =
      p.Text(protocol::ADD_WORLD_GATE_PORT_REQUEST,
             R"({"buildingId":")" + parentGate + R"(","portType":"input","resourceId":"iron_ore"})", "portId");
  // Laid before the switch, as both of its ends stand in the root world. The store and belt after
  // the switch belong to the new world.
  p.Connect(take, parentGate, "iron_ore");
  p.Ok(protocol::SWITCH_WORLD_REQUEST, R"({"worldId":")" + sub + R"("})");
  const std::string subStore = p.Place("storage_access", 0, 0);
  p.Connect(childGate, subStore, "iron_ore");
  // Back to the root world before the ticks and the save, so that the last slot is taken with the
  // player standing there.
  p.Ok(protocol::SWITCH_WORLD_REQUEST, R"({"worldId":")" + root + R"("})");
  for (int i = 0; i < 10; ++i) game.Tick(p.conn, 1000);
  p.Save("worlds");

  const fs::path saves = game.SaveDir();
  // The same bytes as the "worlds" seed. The frames name ids and a token from this run's game, so
  // the fixture and the frames belong together and should be replaced together.
  WriteFile(tests / "fixtures/fuzz/game.sav", fuzz::ReadWholeFile(saves / "worlds.sav"));
  for (const char* slot : {"new_game", "factory", "worlds"}) {
    const std::string sav = fuzz::ReadWholeFile(saves / (std::string(slot) + ".sav"));
    WriteFile(tests / "fuzz/corpus/save" / (std::string(slot) + ".sav"), sav);
    // The record's JSON too: the harness packs input that is not gzip.
    auto plain = savegame::Gunzip(sav);
    if (!plain) fuzz::Die("gunzip seed", plain.error().text);
    WriteFile(tests / "fuzz/corpus/save" / (std::string(slot) + ".json"), *plain);
  }

  auto b = [](const std::string& id) { return R"({"buildingId":")" + id + R"("})"; };
  // These frames are written but not sent, so a delete among them does not spoil the ones after
  // it. Frames with the same message id must stay next to each other, because the numbering below
  // starts again whenever the id changes, and a later group would overwrite the earlier files.
  const std::vector<std::pair<std::uint32_t, std::string>> frames = {
      {protocol::LOGIN_REQUEST, R"({"username":"fuzz","saveId":"","scenarioId":""})"},
      {protocol::LOGIN_REQUEST, R"({"username":"fuzz","scenarioId":"sandbox"})"},
      {protocol::HEARTBEAT, R"({"clientTime":1700000000000})"},
      {protocol::RECONNECT_REQUEST, R"({"playerId":")" + playerId + R"(","token":")" + token + R"("})"},
      {protocol::LIST_SCENARIOS_REQUEST, "{}"},
      {protocol::LIST_MODS_REQUEST, "{}"},
      {protocol::SET_MOD_ENABLED_REQUEST, R"({"id":"precision_electronics","enabled":true})"},
      {protocol::CREATE_BUILDING_REQUEST,
       R"({"type":"PRODUCER","buildingId":"iron_miner","position":{"x":10,"y":20}})"},
      {protocol::DELETE_BUILDING_REQUEST, b(furnace)},
      {protocol::DELETE_BUILDING_REQUEST, b(parentGate)},
      {protocol::UPDATE_BUILDING_CONFIG_REQUEST,
       R"({"buildingId":")" + furnace + R"(","recipeId":"iron_plate","position":{"x":5,"y":5}})"},
      {protocol::UPDATE_BUILDING_CONFIG_REQUEST, R"({"buildingId":")" + parentGate + R"(","worldName":"新矿区"})"},
      {protocol::UPDATE_BUILDING_CONFIG_REQUEST, R"({"buildingId":")" + lab + R"(","techId":"basic_mechanics"})"},
      {protocol::SET_ACTIVE_RESEARCH_REQUEST, R"({"techId":"stone_working"})"},
      {protocol::GET_BUILDING_DETAIL_REQUEST, b(store)},
      {protocol::GET_BUILDING_DETAIL_REQUEST, b(parentGate)},
      {protocol::REQUEST_FULL_SYNC, "{}"},
      {protocol::CREATE_CONVEYOR_REQUEST, R"({"sourceBuildingId":")" + furnace + R"(","targetBuildingId":")" + trash +
                                              R"(","sourcePortIndex":0,"targetPortIndex":0,"resourceId":""})"},
      {protocol::DELETE_CONVEYOR_REQUEST, R"({"conveyorId":")" + oreBelt + R"("})"},
      {protocol::UPDATE_CONVEYOR_CONFIG_REQUEST,
       R"({"connectionId":")" + plateBelt + R"(","resourceId":"iron_plate"})"},
      {protocol::CREATE_WORLD_GATE_REQUEST, R"({"worldName":"二号","position":{"x":700,"y":100}})"},
      {protocol::SWITCH_WORLD_REQUEST, R"({"worldId":")" + sub + R"("})"},
      {protocol::DELETE_WORLD_REQUEST, R"({"worldId":")" + sub + R"("})"},
      {protocol::GET_WORLDS_REQUEST, "{}"},
      {protocol::ADD_WORLD_GATE_PORT_REQUEST,
       R"({"buildingId":")" + parentGate + R"(","portType":"output","resourceId":"iron_plate"})"},
      {protocol::REMOVE_WORLD_GATE_PORT_REQUEST,
       R"({"buildingId":")" + parentGate + R"(","portId":")" + port + R"("})"},
      {protocol::LIST_SAVES_REQUEST, "{}"},
      {protocol::SAVE_GAME_REQUEST, R"({"saveId":"slot1","name":"第一"})"},
      {protocol::LOAD_GAME_REQUEST, R"({"saveId":"fuzz"})"},
      {protocol::DELETE_SAVE_REQUEST, R"({"saveId":"fuzz"})"},
      {protocol::GET_SETTINGS_REQUEST, "{}"},
      {protocol::UPDATE_SETTINGS_REQUEST, R"({"fullscreen":true,"masterVolume":50,"autosaveInterval":10})"},
  };
  std::uint32_t last = 0;
  int n = 0;
  for (const auto& [id, payload] : frames) {
    // Counts repeats of one id to keep file names apart. The three building config updates get n =
    // 0, 1 and 2, and so the names <id>.json, <id>_1.json and <id>_2.json.
    n = id == last ? n + 1 : 0;
    last = id;
    WriteFile(tests / "fuzz/corpus/envelope" / (std::to_string(id) + (n ? "_" + std::to_string(n) : "") + ".json"),
              Frame(id, payload));
  }
  return 0;
}
