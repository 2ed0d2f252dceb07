// A whole game against the real server: a new game, a production chain whose
// goods reach the inventory, a research that completes, a sub-world behind a
// world gate with goods carried across, a save, a restart and a load that
// gives the same game back.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json.h"
#include "tests/support/game_session.h"
#include "tests/support/server_process.h"

namespace veltra::test_support {
namespace {

namespace fs = std::filesystem;

const fs::path kFastData = fs::path(VELTRA_FIXTURES_DIR) / "wiring" / "Data";
const fs::path kShippedData = fs::path(VELTRA_SOURCE_DIR) / "resources" / "Data";

// A running server and one player's connection to it.
struct Game {
  std::unique_ptr<ServerProcess> server;
  std::unique_ptr<GameSession> session;

  // The reply payload; a failed exchange or a non-zero code fails the test
  // and gives an empty object.
  json::Object Ok(std::uint32_t msgId, const std::string& payload = "{}") {
    auto reply = session->Ask(msgId, payload);
    EXPECT_TRUE(reply) << msgId << ": " << reply.error().text;
    if (!reply) return {};
    EXPECT_EQ(Code(*reply), 0) << msgId << " " << payload << ": " << Text(*reply, "message");
    return std::move(*reply);
  }

  std::string Place(std::string_view defId, int x) {
    auto reply = Ok(
        2001, R"({"buildingId":")" + std::string(defId) + R"(","position":{"x":)" + std::to_string(x) + R"(,"y":0}})");
    return Text(reply, "buildingId");
  }

  std::string Connect(const std::string& from, const std::string& to, std::string_view resource = "") {
    std::string payload = R"({"sourceBuildingId":")" + from + R"(","targetBuildingId":")" + to +
                          R"(","sourcePortIndex":0,"targetPortIndex":0)";
    if (!resource.empty()) payload += R"(,"resourceId":")" + std::string(resource) + R"(")";
    return Text(Ok(3001, payload + "}"), "connectionId");
  }

  struct Chain {
    std::string miner, furnace, store;
  };
  // A miner feeding a furnace whose output a storage access puts into the
  // current world's inventory.
  Chain PlaceChain(std::string_view minerDef, std::string_view furnaceDef) {
    Chain c{Place(minerDef, 0), Place(furnaceDef, 100), Place("storage_access", 200)};
    Connect(c.miner, c.furnace);
    Connect(c.furnace, c.store);
    return c;
  }

  // Waits for an inventory push of worldId in which resource reaches at least
  // `amount`.
  bool WaitForAmount(const std::string& worldId, std::string_view resource, std::int64_t amount,
                     std::chrono::milliseconds timeout = 10s) {
    auto push = session->WaitFor(
        4004,
        [&](const json::Object& p) {
          if (Text(p, "worldId") != worldId) return false;
          for (const auto& c : p.at("changes").as_array()) {
            const auto& o = c.as_object();
            if (Text(o, "resourceId") == resource && o.at("amount").as_int64() >= amount) return true;
          }
          return false;
        },
        timeout);
    EXPECT_TRUE(push) << resource << " >= " << amount << " in " << worldId << ": " << push.error().text;
    return push.has_value();
  }
};

Game StartGame(const fs::path& data, const fs::path& configHome) {
  Game g;
  auto server =
      ServerProcess::Start({.args = {"--data-dir", data.string()}, .env = {{"XDG_CONFIG_HOME", configHome.string()}}});
  EXPECT_TRUE(server) << server.error().text;
  if (!server) return g;
  g.server = std::move(*server);
  auto port = g.server->WaitForPort();
  EXPECT_TRUE(port);
  if (!port) return g;
  auto session = GameSession::Open(*port);
  EXPECT_TRUE(session) << session.error().text;
  if (session) g.session = std::move(*session);
  return g;
}

void Stop(Game& g) {
  g.session.reset();
  g.server->Signal(SIGTERM);
  EXPECT_EQ(g.server->WaitForExit(), 0);
}

// What a save keeps of a building, without the buffers and timers that the
// running simulation changes from one moment to the next.
json::Object Shape(json::Object detail) {
  for (const auto* key : {"code", "message", "status", "craftProgress", "craftStartTime", "researchProgress",
                          "inputBuffer", "outputBuffer"}) {
    detail.erase(key);
  }
  return detail;
}

// What a full sync shows that a save keeps: the buildings' shapes and the
// conveyors by id, the unlocked technologies, the worlds and which is
// current. Inventory amounts and progress move on with the game.
json::Object SavedPart(const json::Object& sync) {
  json::Object buildings;
  for (const auto& b : sync.at("buildings").as_array()) buildings[Text(b.as_object(), "id")] = Shape(b.as_object());
  json::Object conveyors;
  for (const auto& c : sync.at("connections").as_array()) conveyors[Text(c.as_object(), "id")] = c;
  json::Array techs = sync.at("unlockedTechs").as_array();
  std::sort(techs.begin(), techs.end(), [](const auto& a, const auto& b) { return a.as_string() < b.as_string(); });
  json::Object out{{"buildings", buildings}, {"connections", conveyors}, {"unlockedTechs", techs}};
  for (const auto* key : {"worlds", "currentWorldId", "rootWorldId", "storageCapacity"}) out[key] = sync.at(key);
  return out;
}

// Each world as the player sees it: the full sync and the detail of each of
// its buildings (both show the current world only). The player is left in
// world `current`.
struct Seen {
  std::map<std::string, json::Object> syncs;    // by world id
  std::map<std::string, json::Object> details;  // by building id
};

Seen Look(Game& g, const std::map<std::string, std::vector<std::string>>& byWorld, const std::string& current) {
  Seen seen;
  for (const auto& [world, ids] : byWorld) {
    g.Ok(5003, R"({"worldId":")" + world + R"("})");
    auto sync = g.session->Ask(4001);
    EXPECT_TRUE(sync) << sync.error().text;
    if (sync) seen.syncs[world] = SavedPart(*sync);
    for (const auto& id : ids) seen.details[id] = Shape(g.Ok(2015, R"({"buildingId":")" + id + R"("})"));
  }
  g.Ok(5003, R"({"worldId":")" + current + R"("})");
  return seen;
}

TEST(PlayThroughTest, FactoryResearchSubWorldSaveRestartLoad) {
  TempDir config;
  Game g = StartGame(kFastData, config.Path());
  ASSERT_TRUE(g.session);

  auto login = g.Ok(1001, R"({"username":"Ann"})");
  const std::string root = Text(login, "playerId") + "_root";

  // Ore to plates to the inventory.
  const auto chain = g.PlaceChain("miner", "furnace");
  ASSERT_TRUE(g.WaitForAmount(root, "plate", 3));

  // A second furnace feeds a lab that researches the one technology.
  const std::string miner2 = g.Place("miner", 0);
  const std::string furnace2 = g.Place("furnace", 100);
  const std::string lab = g.Place("lab", 200);
  auto research = g.Ok(2009, R"({"techId":"plating"})");
  EXPECT_EQ(Text(research, "techId"), "plating");
  EXPECT_EQ(research.at("totalCycles").as_int64(), 3);
  g.Connect(miner2, furnace2);
  g.Connect(furnace2, lab);
  auto unlocked = g.session->WaitFor(
      4006, [](const json::Object& p) { return Text(p, "techId") == "plating"; }, 10s);
  ASSERT_TRUE(unlocked) << unlocked.error().text;
  EXPECT_EQ(json::Encode(unlocked->at("newlyUnlockedBuildings")).value_or(""), R"(["lab"])");

  // A sub-world behind a gate pair; plates taken from the root inventory go
  // through the gate into the sub-world's inventory.
  auto gate = g.Ok(5001, R"({"worldName":"矿区","position":{"x":300,"y":0}})");
  const std::string sub = Text(gate, "worldId");
  const std::string parentGate = Text(gate, "parentGateId");
  const std::string childGate = Text(gate, "childGateId");
  EXPECT_EQ(Text(gate, "worldName"), "矿区");
  const std::string take = g.Place("storage_access", 400);
  g.Ok(2005, R"({"buildingId":")" + take + R"(","storageMode":"take","resourceFilter":"plate"})");
  auto port = g.Ok(5009, R"({"buildingId":")" + parentGate + R"(","portType":"input","resourceId":"plate"})");
  EXPECT_NE(Text(port, "mirrorPortId"), "<absent>");
  g.Connect(take, parentGate, "plate");

  auto switched = g.Ok(5003, R"({"worldId":")" + sub + R"("})");
  EXPECT_EQ(Text(switched, "worldId"), sub);
  const std::string subStore = g.Place("storage_access", 0);
  g.Connect(childGate, subStore, "plate");
  // The sub-world starts with 20 plates; more than that came through the gate.
  ASSERT_TRUE(g.WaitForAmount(sub, "plate", 25));

  // The shape of every building, read world by world (a detail request sees
  // the current world only); saved with the sub-world current.
  const std::map<std::string, std::vector<std::string>> buildings = {
      {root, {chain.miner, chain.furnace, chain.store, miner2, furnace2, lab, parentGate, take}},
      {sub, {childGate, subStore}}};
  const Seen before = Look(g, buildings, sub);
  EXPECT_EQ(Text(before.details.at(take), "storageMode"), "take");
  EXPECT_EQ(Text(before.details.at(childGate), "linkedWorldId"), root);
  EXPECT_EQ(before.syncs.at(root).at("buildings").as_object().size(), 8u);
  // Five conveyors were laid; the lab's went when its research completed.
  EXPECT_EQ(before.syncs.at(root).at("connections").as_object().size(), 4u);
  EXPECT_EQ(json::Encode(before.syncs.at(sub).at("unlockedTechs")).value_or(""), R"(["plating"])");
  auto worlds = g.Ok(5007);
  EXPECT_EQ(Text(worlds, "currentWorldId"), sub);
  EXPECT_EQ(worlds.at("worlds").as_array().size(), 2u);
  const std::string saveId = Text(g.Ok(6003, R"({"name":"通关"})"), "saveId");
  Stop(g);

  Game again = StartGame(kFastData, config.Path());
  ASSERT_TRUE(again.session);
  auto loaded = again.Ok(6005, R"({"saveId":")" + saveId + R"("})");
  EXPECT_EQ(Text(loaded, "username"), "Ann");
  EXPECT_EQ(again.Ok(5007), worlds);
  const Seen after = Look(again, buildings, sub);
  for (const auto& [world, sync] : before.syncs) EXPECT_EQ(after.syncs.at(world), sync) << world;
  for (const auto& [id, detail] : before.details) EXPECT_EQ(after.details.at(id), detail) << id;
  // The research stayed done.
  auto redo = again.session->Ask(2009, R"({"techId":"plating"})");
  ASSERT_TRUE(redo) << redo.error().text;
  EXPECT_EQ(Text(*redo, "message"), "tech already unlocked");
  // The loaded game runs on: the gate still carries plates into the
  // sub-world, the current one.
  EXPECT_TRUE(again.WaitForAmount(sub, "plate", 30));
  Stop(again);
}

// The same first steps on the game data that ships with the game.
TEST(PlayThroughTest, ShippedGameDataProducesPlates) {
  TempDir config;
  Game g = StartGame(kShippedData, config.Path());
  ASSERT_TRUE(g.session);
  auto login = g.Ok(1001, R"({"username":"Ben"})");
  const std::string root = Text(login, "playerId") + "_root";
  g.PlaceChain("iron_miner", "iron_furnace");
  // One ore every 2 s, one plate 2 s later.
  EXPECT_TRUE(g.WaitForAmount(root, "iron_plate", 1, 15s));
  // A placed world gate opens a sub-world of its own.
  EXPECT_NE(g.Place("world_gate", 300), "<absent>");
  std::vector<std::string> names;
  const auto worlds = g.Ok(5007);
  for (const auto& w : worlds.at("worlds").as_array()) names.push_back(Text(w.as_object(), "name"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"主世界", "子世界"}));
  Stop(g);
}

}  // namespace
}  // namespace veltra::test_support
