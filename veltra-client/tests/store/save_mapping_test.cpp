/*
 * Checks the mapping between the live player model and the save record in both directions.
 * buildSavegameData and buildBuildingData turn model into record, while restorePlayer and
 * restoreBuilding turn a record, here mostly decoded from short JSON texts, back into model
 * objects. The cases settle what absent and null fields become, which key each map is filed under,
 * and which values are left out of a save.
 */
#include "internal/store/save_mapping.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json/json.h"
#include "internal/domain/entity/connection.h"
#include "tests/support/store/player_checks.h"

namespace veltra::store {
namespace {

// The function returns a value, so it cannot use ASSERT, which needs a void return. Bad text is
// reported and an empty record handed back, so the caller's own checks still run.
savegame::PlayerData PlayerFromJson(std::string_view text) {
  auto d = json::Decode<savegame::PlayerData>(text);
  EXPECT_TRUE(d.has_value()) << d.error().text;
  return d.value_or(savegame::PlayerData{});
}

savegame::BuildingData BuildingFromJson(std::string_view text) {
  auto d = json::Decode<savegame::BuildingData>(text);
  EXPECT_TRUE(d.has_value()) << d.error().text;
  return d.value_or(savegame::BuildingData{});
}

TEST(SaveMappingTest, RecordMirrorsTheModel) {
  auto p = testing::RichPlayer();
  auto data = buildSavegameData(*p->Snapshot());
  EXPECT_EQ(data.Version, savegame::SaveVersion);
  const auto& pd = data.Player;
  ASSERT_TRUE(pd.ActiveResearch.has_value());
  EXPECT_EQ(pd.ActiveResearch->TechID, "t2");
  EXPECT_EQ(pd.ActiveResearch->Progress, 4);
  ASSERT_EQ(pd.Worlds.size(), 3u);
  const auto& child = pd.Worlds.at("w_child");
  EXPECT_EQ(child.ParentWorldID, "p1_root");
  // The record writes "no parent" as an empty string, where the model has an optional; the
  // restored root further down has it unset.
  EXPECT_EQ(pd.Worlds.at("p1_root").ParentWorldID, "");
  const auto& gate = pd.Worlds.at("p1_root").Workflow.Buildings.at("gate_down");
  // Ports are checked by position, so a change in their order would show.
  ASSERT_EQ(gate.InputPorts.size(), 2u);
  EXPECT_EQ(gate.InputPorts[0].PortID, "pz");
  EXPECT_EQ(gate.InputPorts[1].MirrorPortID, "ma");
  EXPECT_EQ(gate.OutputPorts[0].PortID, "q2");
  const auto& c1 = pd.Worlds.at("p1_root").Workflow.Connections.at("c1");
  EXPECT_EQ(c1.SourceBuildingID, "prod");
  EXPECT_EQ(c1.TargetPortIndex, 1);
  EXPECT_EQ(c1.ResourceID, "plate");
  // Neither the password nor the token is in the file.
  auto text = json::Encode(data);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("secret"), std::string::npos);
  // The closing quote limits the match to a string that ends in tok, so words that merely contain
  // those letters do not count.
  EXPECT_EQ(text->find("tok\""), std::string::npos);
}

TEST(SaveMappingTest, BuildingLeftOutFieldsAreEmptyNotDefaults) {
  // Only the keys a save always writes: every other scalar becomes empty or
  // zero (not "store", not level 1) and every map is present and empty.
  auto b = restoreBuilding(BuildingFromJson(R"({"id":"b","type":"storage_access","x":1.5,"y":-2})"));
  EXPECT_EQ(b->ID, "b");
  EXPECT_EQ(b->Type, "storage_access");
  EXPECT_EQ(b->X, 1.5);
  EXPECT_EQ(b->Y, -2);
  EXPECT_EQ(b->StorageMode, "");
  EXPECT_EQ(b->Level, 0);
  EXPECT_EQ(b->Status, "");
  EXPECT_TRUE(b->InputBuffer.empty());
  EXPECT_TRUE(b->OutputBuffer.empty());
  EXPECT_TRUE(b->MaintenanceBuffer.empty());
  EXPECT_TRUE(b->InputPorts.empty());
  EXPECT_FALSE(b->MaintenancePaused);

  // Null maps count as absent.
  auto n = restoreBuilding(BuildingFromJson(R"({"id":"n","inputBuffer":null,"stored":null})"));
  EXPECT_TRUE(n->InputBuffer.empty());
  EXPECT_TRUE(n->Stored.empty());
}

TEST(SaveMappingTest, BuildingSavedFieldsComeBack) {
  auto want = testing::RichBuilding("b", "producer");
  auto got = restoreBuilding(buildBuildingData(*want));
  // The first check compares contents, the second pointers: the restored building is equal but a
  // separate object.
  EXPECT_EQ(*got, *want);
  EXPECT_NE(got, want);
}

TEST(SaveMappingTest, WorldsUnderFileKeysBuildingsAndConnectionsUnderOwnIds) {
  auto p = restorePlayer(PlayerFromJson(R"({
    "id": "p", "rootWorldId": "root", "currentWorldId": "root",
    "worlds": {
      "root": {"id": "root", "name": "主世界", "playerId": "p", "createdAt": 5, "workflow": {
        "buildings": {
          "key_a": {"id": "a", "type": "producer", "x": 0, "y": 0},
          "key_b": {"id": "b", "type": "trash", "x": 0, "y": 0}},
        "connections": {
          "key_c": {"id": "c", "sourceBuildingId": "a", "targetBuildingId": "b",
                    "sourcePortIndex": 2, "targetPortIndex": 7, "resourceId": "ore"}}}},
      "filed": {"id": "named", "name": "w", "playerId": "p", "parentWorldId": "root",
                "inventory": {"ore": 3}, "createdAt": 9}
    }})"));
  ASSERT_EQ(p->Worlds.size(), 2u);
  // The world is found under its file key "filed" although its own ID is "named". Buildings and
  // connections go the other way: "key_a" is dropped and "a" is the key.
  auto filed = p->GetWorld("filed");
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->ID, "named");
  EXPECT_EQ(filed->ParentWorldID, std::optional<std::string>("root"));
  EXPECT_EQ(filed->GetResourceAmount("ore"), 3);
  EXPECT_EQ(filed->CreatedAt, 9);
  EXPECT_TRUE(filed->Workflow->Buildings.empty());

  auto root = p->GetRootWorld();
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->ParentWorldID.has_value());
  EXPECT_TRUE(root->Inventory.empty());
  const auto& f = *root->Workflow;
  EXPECT_TRUE(f.Buildings.contains("a"));
  EXPECT_TRUE(f.Buildings.contains("b"));
  EXPECT_FALSE(f.Buildings.contains("key_a"));
  ASSERT_TRUE(f.Connections.contains("c"));
  // The index is not part of the record; it is rebuilt from the connections. Source a at port 2
  // and target b at port 7 give the key "a:2->b:7", which leads to connection "c".
  EXPECT_EQ(testing::IndexEntries(f), (std::map<std::string, std::string>{{"a:2->b:7", "c"}}));
  // The rebuilt index serves the conveyor checks.
  std::unique_lock lock(root->Workflow->Mu);
  // The new connection has another ID and another resource but the same ports, 2 to 7, so the
  // refusal can only come from the port index. The call is made with the workflow's Mu held.
  EXPECT_EQ(root->Workflow->AddConnection(entity::NewConnection("d", "a", "b", 2, 7, "x")).error().text,
            "connection already exists between these ports");
}

TEST(SaveMappingTest, PlayerSetsAndResearch) {
  struct Case {
    const char* name;
    const char* json;
    bool research;
  };
  const Case cases[] = {
      {"absent", R"({"id":"p","rootWorldId":"p_root"})", false},
      {"null", R"({"id":"p","unlockedTechs":null,"activeResearch":null})", false},
      {"present",
       R"({"id":"p","unlockedTechs":{"t":true,"u":false},"appliedUpgrades":{"x":true},)"
       R"("activeResearch":{"techId":"t9","progress":12}})",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = restorePlayer(PlayerFromJson(c.json));
    EXPECT_TRUE(p->Password.empty());
    EXPECT_TRUE(p->Token.empty());
    EXPECT_TRUE(p->UnlockedRecipes.empty());
    EXPECT_TRUE(p->UnlockedBuildings.empty());
    // Has to be an ASSERT, because the branch below dereferences the optional.
    ASSERT_EQ(p->ActiveResearch.has_value(), c.research);
    if (c.research) {
      // The middle value is not in the JSON and comes back as zero.
      EXPECT_EQ(*p->ActiveResearch, (entity::ResearchProgress{"t9", 0, 12}));
      // A flag saved as false stays in the map as false; it is not dropped, so "u" is still an
      // entry.
      EXPECT_EQ(p->UnlockedTechs, (entity::FlagMap{{"t", true}, {"u", false}}));
      EXPECT_EQ(p->AppliedUpgrades, (entity::FlagMap{{"x", true}}));
    } else {
      EXPECT_TRUE(p->UnlockedTechs.empty());
    }
  }
}

}  // namespace
}  // namespace veltra::store
