/*
 * Feeds damaged player records to restorePlayer and checks that a usable player comes out, with
 * broken parts mended, dropped or made harmless and good parts kept. Most inputs are JSON text
 * decoded to a PlayerData, so they take the path of a save's contents without needing a file. Each
 * crafted record must pass the shared ExpectRunnable check before its own check looks at the
 * particular repair. Two further tests guard the other side: a sound player comes through
 * unchanged, and one record gives the same repair on repeated restores.
 */
#include "internal/store/repair_player.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "common/json/json.h"
#include "internal/store/save_mapping.h"
#include "tests/support/store/player_checks.h"

namespace veltra::store {
namespace {

using entity::Player;

// Crafted save records: each one restores to a player that passes
// ExpectRunnable, plus what the case itself shows.
struct CraftedCase {
  const char* name;
  std::string json;  // a PlayerData
  // Runs after ExpectRunnable has looked at the same player. An ASSERT that fails inside it
  // returns from this function only, so the remaining cases still run.
  std::function<void(const Player&)> check;
};

// Both lookups matter: at throws when the world is missing, and the reference stays valid only
// while the player lives.
const entity::Workflow& FlowOf(const Player& p, const std::string& world) { return *p.Worlds.at(world)->Workflow; }

// One entry of a worlds object without the braces around it, so a case can splice it into its own
// text. It must stay above kCases, whose initializer reads it; globals in one source file are
// initialized from top to bottom.
const std::string kGoodRoot =
    R"("r": {"id": "r", "name": "主世界", "playerId": "p", "workflow": {"buildings": {
         "a": {"id": "a", "type": "producer"}, "b": {"id": "b", "type": "warehouse"}}}})";

const CraftedCase kCases[] = {
    {"no worlds at all", R"({"id": "p", "rootWorldId": "r", "currentWorldId": "r"})",
     [](const Player& p) {
       // The missing root is created under the ID the record names, with the default name and the
       // player as its owner.
       ASSERT_EQ(p.Worlds.size(), 1u);
       const auto& root = *p.Worlds.at("r");
       EXPECT_EQ(root.ID, "r");
       EXPECT_EQ(root.Name, "主世界");
       EXPECT_EQ(root.PlayerID, "p");
       EXPECT_EQ(p.CurrentWorldID, "r");
     }},
    {"empty ids", R"({"username": "u"})",
     [](const Player& p) {
       // With no IDs in the record, a 24-character player ID is generated. The root ID follows
       // from it by adding "_root", and the current world falls back to that root.
       EXPECT_EQ(p.ID.size(), 24u);
       EXPECT_EQ(p.RootWorldID, p.ID + "_root");
       EXPECT_EQ(p.CurrentWorldID, p.RootWorldID);
     }},
    {"current world names no world",
     R"({"id": "p", "rootWorldId": "r", "currentWorldId": "gone", "worlds": {)" + kGoodRoot + "}}",
     [](const Player& p) { EXPECT_EQ(p.CurrentWorldID, "r"); }},
    {"root world names no world",
     R"({"id": "p", "rootWorldId": "gone", "currentWorldId": "w", "worlds": {
          "w": {"id": "w", "name": "kept", "playerId": "p", "inventory": {"ore": 5}}}})",
     [](const Player& p) {
       // A new root is made under the missing name "gone", and the existing world "w" is hung
       // below it with its inventory intact. It is not promoted to root, and it stays the current
       // world because its own key is valid.
       ASSERT_EQ(p.Worlds.size(), 2u);
       EXPECT_EQ(p.Worlds.at("gone")->Name, "主世界");
       EXPECT_EQ(p.Worlds.at("w")->ParentWorldID, "gone");
       EXPECT_EQ(p.Worlds.at("w")->Inventory.at("ore"), 5);
       EXPECT_EQ(p.CurrentWorldID, "w");
     }},
    {"parents: missing, self, cycle, root with parent",
     R"({"id": "p", "rootWorldId": "r", "currentWorldId": "c1", "worlds": {
          "r": {"id": "r", "parentWorldId": "c1"},
          "orphan": {"id": "orphan", "parentWorldId": "nowhere"},
          "self": {"id": "self", "parentWorldId": "self"},
          "c1": {"id": "c1", "parentWorldId": "c2"},
          "c2": {"id": "c2", "parentWorldId": "c3"},
          "c3": {"id": "c3", "parentWorldId": "c1"},
          "below": {"id": "below", "parentWorldId": "c2"},
          "fine": {"id": "fine", "parentWorldId": "r"}}})",
     [](const Player& p) {
       // An unknown parent and a world that is its own parent are both replaced by the root, while
       // a valid link to the root is left alone.
       EXPECT_EQ(p.Worlds.at("orphan")->ParentWorldID, "r");
       EXPECT_EQ(p.Worlds.at("self")->ParentWorldID, "r");
       EXPECT_EQ(p.Worlds.at("fine")->ParentWorldID, "r");
       // One link of the circle is cut (where the walk from the first key,
       // "below", closes it), the rest of it stays.
       EXPECT_EQ(p.Worlds.at("below")->ParentWorldID, "c2");
       // The walk goes below, c2, c3, c1, and c1 points back to c2, which was already visited. So
       // c1 is the world moved under the root, and the links of c2 and c3 survive.
       EXPECT_EQ(p.Worlds.at("c2")->ParentWorldID, "c3");
       EXPECT_EQ(p.Worlds.at("c3")->ParentWorldID, "c1");
       EXPECT_EQ(p.Worlds.at("c1")->ParentWorldID, "r");
     }},
    {"non-root world without a parent",
     R"({"id": "p", "rootWorldId": "r", "worlds": {"r": {"id": "r"}, "loose": {"id": "loose"}}})",
     [](const Player& p) { EXPECT_EQ(p.Worlds.at("loose")->ParentWorldID, "r"); }},
    {"gate linked to its own world",
     R"({"id": "p", "rootWorldId": "r", "worlds": {
          "r": {"id": "r", "workflow": {"buildings": {
            "loop": {"id": "loop", "type": "world_gate", "linkedWorldId": "r", "mirrorBuildingId": "loop",
                     "inputPorts": [{"portId": "i", "resourceId": "ore", "mirrorPortId": "o"}],
                     "outputPorts": [{"portId": "o", "resourceId": "ore", "mirrorPortId": "i"}]},
            "down": {"id": "down", "type": "world_gate", "linkedWorldId": "c", "mirrorBuildingId": "up"}}}},
          "c": {"id": "c", "parentWorldId": "r", "workflow": {"buildings": {
            "up": {"id": "up", "type": "world_gate", "linkedWorldId": "r", "mirrorBuildingId": "down"}}}}}})",
     [](const Player& p) {
       // A gate leading into its own world loses both link IDs, but the building and its ports
       // remain. The sound pair down and up in the same record must not be touched.
       const auto& loop = *FlowOf(p, "r").Buildings.at("loop");
       EXPECT_EQ(loop.LinkedWorldID, "");
       EXPECT_EQ(loop.MirrorBuildingID, "");
       EXPECT_EQ(loop.InputPorts.size(), 1u);
       EXPECT_EQ(FlowOf(p, "r").Buildings.at("down")->LinkedWorldID, "c");
       EXPECT_EQ(FlowOf(p, "c").Buildings.at("up")->MirrorBuildingID, "down");
     }},
    {"dangling world and mirror ids stay inert",
     R"({"id": "p", "rootWorldId": "r", "worlds": {"r": {"id": "r", "workflow": {"buildings": {
          "g": {"id": "g", "type": "world_gate", "linkedWorldId": "gone", "mirrorBuildingId": "nobody",
                "inputPorts": [{"portId": "i", "resourceId": "ore", "mirrorPortId": "missing"}]}}}}}})",
     [](const Player& p) {
       // Unlike the gate linked to its own world, this one keeps its IDs even though nothing
       // answers to them.
       const auto& g = *FlowOf(p, "r").Buildings.at("g");
       EXPECT_EQ(g.LinkedWorldID, "gone");
       EXPECT_EQ(g.MirrorBuildingID, "nobody");
     }},
    {"connections naming missing buildings",
     R"({"id": "p", "rootWorldId": "r", "worlds": {"r": {"id": "r", "workflow": {
          "buildings": {"a": {"id": "a", "type": "producer"}, "b": {"id": "b", "type": "warehouse"}},
          "connections": {
          "k1": {"id": "ok", "sourceBuildingId": "a", "targetBuildingId": "b", "resourceId": "ore"},
          "k2": {"id": "nosrc", "sourceBuildingId": "x", "targetBuildingId": "b", "sourcePortIndex": 1},
          "k3": {"id": "notgt", "sourceBuildingId": "a", "targetBuildingId": "y", "sourcePortIndex": 2}}}}}})",
     [](const Player& p) {
       // Three connections go in and one comes out, filed under its own ID "ok" and not the record
       // key "k1". The dropped ones use source ports 1 and 2, so a clash of port pairs cannot be
       // what removed them.
       const auto& f = FlowOf(p, "r");
       EXPECT_EQ(f.Connections.size(), 1u);
       EXPECT_TRUE(f.Connections.contains("ok"));
     }},
    {"repeated ids and port pairs",
     R"({"id": "p", "rootWorldId": "r", "worlds": {"r": {"id": "r", "workflow": {
          "buildings": {"k1": {"id": "a", "type": "producer", "level": 1},
                        "k2": {"id": "a", "type": "producer", "level": 2},
                        "k3": {"id": "b", "type": "trash"}},
          "connections": {
            "k1": {"id": "same", "sourceBuildingId": "a", "targetBuildingId": "b", "sourcePortIndex": 0},
            "k2": {"id": "same", "sourceBuildingId": "a", "targetBuildingId": "b", "sourcePortIndex": 1},
            "k3": {"id": "first", "sourceBuildingId": "b", "targetBuildingId": "a"},
            "k4": {"id": "second", "sourceBuildingId": "b", "targetBuildingId": "a"}}}}}})",
     [](const Player& p) {
       // The later record wins on a shared ID: k2 replaces k1, giving building "a" level 2 and
       // connection "same" source port 1. The connections "first" and "second" differ in ID but
       // join the same ports, so just one of them can stay.
       const auto& f = FlowOf(p, "r");
       ASSERT_EQ(f.Buildings.size(), 2u);
       EXPECT_EQ(f.Buildings.at("a")->Level, 2);
       ASSERT_EQ(f.Connections.size(), 2u);
       EXPECT_EQ(f.Connections.at("same")->SourcePortIndex, 1);
       // The later record of one port pair keeps it.
       EXPECT_TRUE(f.Connections.contains("second"));
     }},
    {"huge and negative numbers",
     R"({"id": "p", "rootWorldId": "r", "activeResearch": {"techId": "t", "progress": 1e300},
         "worlds": {"r": {"id": "r", "inventory": {"max": 9223372036854775807, "min": -9223372036854775808, "ok": -4},
           "workflow": {"buildings": {"a": {"id": "a", "type": "producer", "x": -1e308, "y": 1e308,
             "craftProgress": 1e300, "researchAccum": -5, "maintenanceProgress": 2,
             "maintenanceStartTime": -9223372036854775808, "craftStartTime": 9223372036854775807,
             "inputBuffer": {"ore": -9223372036854775808}, "outputBuffer": {"ore": 9223372036854775807},
             "level": -9223372036854775808}}}}}})",
     [](const Player& p) {
       // Amounts, times and research progress are limited to kMaxRestoredNumber, with the lower
       // bound its negative. An ordinary negative amount such as -4 lies inside that range and is
       // kept.
       EXPECT_EQ(p.ActiveResearch->Progress, static_cast<double>(kMaxRestoredNumber));
       const auto& inv = p.Worlds.at("r")->Inventory;
       EXPECT_EQ(inv.at("max"), kMaxRestoredNumber);
       EXPECT_EQ(inv.at("min"), -kMaxRestoredNumber);
       EXPECT_EQ(inv.at("ok"), -4);
       const auto& a = *FlowOf(p, "r").Buildings.at("a");
       // The two progress values are fractions limited to 0 through 1, so 1e300 and 2 both become
       // 1, while a negative accumulator is raised to 0.
       EXPECT_EQ(a.CraftProgress, 1);
       EXPECT_EQ(a.ResearchAccum, 0);
       EXPECT_EQ(a.MaintenanceProgress, 1);
       EXPECT_EQ(a.MaintenanceStartTime, -kMaxRestoredNumber);
       EXPECT_EQ(a.InputBuffer.at("ore"), -kMaxRestoredNumber);
       EXPECT_EQ(a.X, -1e308);
       // Reported only; kept as saved.
       EXPECT_EQ(a.Level, std::numeric_limits<std::int64_t>::min());
     }},
    {"negative research progress",
     R"({"id": "p", "rootWorldId": "r", "activeResearch": {"techId": "t", "progress": -3}})",
     [](const Player& p) { EXPECT_EQ(p.ActiveResearch->Progress, 0); }},
};

TEST(RepairPlayerTest, CraftedSavesRestoreRunnable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto record = json::Decode<savegame::PlayerData>(std::string_view(c.json));
    // Decoding has to succeed for the case to mean anything: the records are valid JSON of the
    // right shape, and only their content is bad. A failure here ends the whole test, not just
    // this case.
    ASSERT_TRUE(record.has_value()) << record.error().text;
    auto p = restorePlayer(*record);
    ASSERT_NE(p, nullptr);
    testing::ExpectRunnable(*p);
    c.check(*p);
  }
}

TEST(RepairPlayerTest, PlayerOfThisServerPassesUnchanged) {
  auto p = testing::RichPlayer();
  // Goes from snapshot to record to player without JSON in between, so a difference points to the
  // mapping or the repair and not to the text codec.
  auto restored = restorePlayer(buildSavegameData(*p->Snapshot()).Player);
  testing::ExpectRunnable(*restored);
  testing::ExpectSameSavedState(*p, *restored);
}

// The same file gives the same repair, whatever the hash order.
TEST(RepairPlayerTest, CycleCutIsStable) {
  auto record = json::Decode<savegame::PlayerData>(std::string_view(
      R"({"id": "p", "rootWorldId": "r", "worlds": {"r": {"id": "r"},
           "x": {"id": "x", "parentWorldId": "y"}, "y": {"id": "y", "parentWorldId": "x"}}})"));
  ASSERT_TRUE(record);
  // Starting at x, the walk reaches y, whose parent x closes the circle, so y is moved under the
  // root and x keeps y. Repeating the restore would expose a cut that depends on the order in
  // which worlds happen to be visited.
  for (int i = 0; i < 20; ++i) {
    auto p = restorePlayer(*record);
    EXPECT_EQ(p->Worlds.at("x")->ParentWorldID, "y");
    EXPECT_EQ(p->Worlds.at("y")->ParentWorldID, "r");
  }
}

}  // namespace
}  // namespace veltra::store
