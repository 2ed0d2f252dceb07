/*
 * Checks the full sync reply: the state of the player's current world, the list of the player's
 * worlds and a snapshot of the game data. The fixture loads the scenario under fixtures/sync,
 * creates player p1 and keeps its root world; tests then change worlds, player or configuration
 * directly and call Sync to see the result. Direct changes take the lock that guards the data, and
 * release it before a sync runs. Object comparison in Boost.JSON ignores member order, so where
 * order matters the tests compare Keys as well. A second fixture looks up single entries of the
 * game data.
 */
#include "internal/handler/sync_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/config/game_config_manager.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/store/client_store.h"
#include "pkg/utils/generate_id.h"
#include "tests/support/fake_conn.h"
#include "tests/support/handler/captured_log.h"

namespace veltra::handler::testing {
namespace {

using boost::json::array;
using boost::json::object;
using test_support::FakeConn;

// An object is walked in the order its members were added, which for a parsed or directly captured
// payload is the order sent.
std::vector<std::string> Keys(const object& o) {
  std::vector<std::string> keys;
  for (const auto& m : o) keys.emplace_back(m.key());
  return keys;
}

// The entry of a list of objects whose `id` is the given one.
object EntryWithID(const json::Value& list, const std::string& id) {
  for (const auto& e : list.as_array()) {
    if (e.as_object().at("id") == id.c_str()) return e.as_object();
  }
  // This marks the test as failed without stopping it. The empty object returned makes a later
  // at() throw, so the caller does not go on with made-up values.
  ADD_FAILURE() << "no entry " << id;
  return {};
}

class SyncHandlerTest : public ::testing::Test {
 protected:
  // Builds everything anew, including the player, so a test may also call it again to start over
  // between cases.
  void SetUp() override {
    cfg_ = config::NewGameConfigManager();
    ASSERT_TRUE(cfg_->LoadScenario({std::string(VELTRA_FIXTURES_DIR) + "/sync"}));
    // No save manager is given, because a sync works from memory alone.
    store_ = store::NewClientStore(nullptr);
    player_ = store_->CreateNewPlayer("p1", "alice", {});
    root_ = player_->GetRootWorld();
    handler_ = NewSyncHandler(cfg_, store_, log_.log);
  }

  // The one 4002 reply on a connection bound to `playerID`.
  object Sync(const std::string& playerID = "p1") {
    FakeConn client(playerID);
    handler_->HandleRequestFullSync(client, nullptr);
    EXPECT_EQ(client.sent.size(), 1u);
    // The count check above does not end the function, and back() on an empty vector would be
    // undefined.
    if (client.sent.empty()) return {};
    EXPECT_EQ(client.sent.back().id, protocol::FULL_SYNC_RESPONSE);
    return client.sent.back().payload.as_object();
  }

  // A building put straight into a world, as a restored save would hold it.
  std::string Place(const std::shared_ptr<entity::World>& world, const std::string& defID, const std::string& kind,
                    const std::function<void(entity::Building&)>& setUp = nullptr) {
    auto b = entity::NewBuilding(utils::GenerateID(), kind, 0, 0);
    b->BuildingDefID = defID;
    // Runs before the building is in the world, while no other thread can see it, so the callback
    // needs no lock and must not expect to find the building there.
    if (setUp) setUp(*b);
    // The workflow's mutex guards its buildings. The concurrency test adds buildings this way
    // while syncs read the same list.
    std::unique_lock lock(world->Workflow->Mu);
    world->Workflow->AddBuilding(b);
    return b->ID;
  }

  // The game data as loaded, changed by `edit`, published as the current one.
  void PublishEdited(const std::function<void(config::GameConfig&)>& edit) {
    // Works on a copy, because a reply in progress may still be reading the current configuration;
    // Publish then puts the changed one in its place.
    config::GameConfig changed = *cfg_->Get();
    edit(changed);
    cfg_->Publish(std::move(changed));
  }

  // A child world of the root, with the gate pair that links them.
  struct GatePair {
    std::shared_ptr<entity::World> child;
    std::string parentGate;
    std::string entryGate;
  };
  GatePair MakeChildWorld(const std::string& name) {
    GatePair g;
    g.child = entity::NewWorld(utils::GenerateID(), name, "p1", root_->ID);
    // Placed first, because the entry gate stores this gate's id as its mirror.
    g.parentGate = Place(root_, "gate", "world_gate", [&](entity::Building& b) { b.LinkedWorldID = g.child->ID; });
    g.entryGate = Place(g.child, "gate", "world_gate", [&](entity::Building& b) {
      b.LinkedWorldID = root_->ID;
      b.MirrorBuildingID = g.parentGate;
    });
    // Joins the player only when both gates are in place, so the world is complete as soon as the
    // player has it.
    player_->AddWorld(g.child);
    return g;
  }

  std::shared_ptr<config::GameConfigManager> cfg_;
  std::shared_ptr<store::ClientStore> store_;
  std::shared_ptr<entity::Player> player_;
  // Root world of player_, whose id is "p1_root"; it is also the current world until a test
  // switches.
  std::shared_ptr<entity::World> root_;
  CapturedLog log_;
  std::shared_ptr<SyncHandler> handler_;
};

TEST_F(SyncHandlerTest, NoReplyUnlessThePlayerAndItsCurrentWorldExist) {
  struct Case {
    std::string name;
    std::string playerID;
    bool dropWorld;
  };
  // The last case spoils the player that the fixture shares, so it has to stay last.
  const std::vector<Case> cases = {
      {"unbound connection", "", false},
      {"bound to a player no longer stored", "p0", false},
      {"current world missing", "p1", true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    if (tc.dropWorld) {
      // The lock ends with this block, so the request below, made on the same thread, does not run
      // while it is held.
      auto lock = player_->WriteLock();
      player_->CurrentWorldID = "gone";
    }
    FakeConn client(tc.playerID);
    handler_->HandleRequestFullSync(client, object{{"anything", 1}});
    EXPECT_TRUE(client.sent.empty());
    // The success line must not be logged when nothing was sent.
    EXPECT_TRUE(log_.Lines().empty());
  }
}

// A building number JSON cannot hold (NaN) drops the whole reply rather
// than sending broken text.
TEST_F(SyncHandlerTest, UnwritableNumberDropsTheReply) {
  Place(root_, "mine", "producer", [](entity::Building& b) { b.CraftProgress = std::nan(""); });
  FakeConn client("p1");
  handler_->HandleRequestFullSync(client, nullptr);
  EXPECT_TRUE(client.sent.empty());
}

TEST_F(SyncHandlerTest, FreshPlayer) {
  const object got = Sync();
  // The list has no activeResearch, because that member is sent only while something is being
  // researched.
  EXPECT_EQ(Keys(got), (std::vector<std::string>{"buildings", "connections", "inventory", "unlockedTechs",
                                                  "serverTick", "gameConfig", "worlds", "currentWorldId",
                                                  "rootWorldId", "storageCapacity"}));
  EXPECT_EQ(got.at("buildings"), array{});
  EXPECT_EQ(got.at("connections"), array{});
  EXPECT_EQ(got.at("inventory"), array{});
  EXPECT_EQ(got.at("unlockedTechs"), array{});
  EXPECT_EQ(got.at("serverTick"), 0);
  EXPECT_EQ(got.at("currentWorldId"), "p1_root");
  EXPECT_EQ(got.at("rootWorldId"), "p1_root");
  // The base capacity: the fixture data defines no warehouse that would change it, and no upgrade
  // has been applied.
  EXPECT_EQ(got.at("storageCapacity"), 75);
  ASSERT_EQ(got.at("worlds").as_array().size(), 1u);
  // The root world has no parent, and its entry leaves parentWorldId out instead of sending it
  // empty.
  EXPECT_EQ(got.at("worlds").as_array()[0],
            (object{{"id", "p1_root"}, {"name", "主世界"}, {"createdAt", root_->CreatedAt}}));
  EXPECT_TRUE(log_.Has("Full sync sent to player: p1"));
}

TEST_F(SyncHandlerTest, BuildingEntryCarriesEveryMemberInOrder) {
  // Gives every member a value that differs from its default, so a member that is left out or
  // mixed up with another shows. The mix is not meant to be realistic: a producer would hardly
  // have a linked world.
  const std::string id = Place(root_, "mine", "producer", [](entity::Building& b) {
    b.X = 12.5;
    b.Y = -3;
    b.Level = 2;
    b.Status = "working";
    b.ResourceType = "plate";
    b.BoundRecipe = "make_gear";
    b.CraftProgress = 0.25;
    b.CraftStartTime = 1700000000000;
    b.ResearchProgress = 1.5;
    b.StorageMode = "m";
    b.ResourceFilter = "f";
    b.TechID = "basics";
    b.InputBuffer = {{"ore", 3}, {"coal", 0}};
    b.OutputBuffer = {{"plate", 1}};
    b.LinkedWorldID = "w";
    b.MirrorBuildingID = "m";
    b.AddInputPort("in1", "ore", "mirror1");
    b.AddOutputPort("out1", "plate", "mirror2");
    // Not sent.
    b.MaintenanceProgress = 0.5;
    b.Stored = {{"plate", 9}};
  });
  const object got = EntryWithID(Sync().at("buildings"), id);
  // The two capacities come last because they are computed from the definition and not read from
  // the building. There is no linkedWorldName although linkedWorldId is set, since the building is
  // not a gate.
  EXPECT_EQ(Keys(got),
            (std::vector<std::string>{"id", "type", "buildingDefId", "position", "level", "status", "resourceType",
                                      "boundRecipe", "craftProgress", "craftStartTime", "researchProgress",
                                      "storageMode", "resourceFilter", "techId", "inputBuffer", "outputBuffer",
                                      "inputPorts", "outputPorts", "linkedWorldId", "mirrorBuildingId",
                                      "inputCapacity", "outputCapacity"}));
  EXPECT_EQ(got.at("type"), "producer");
  EXPECT_EQ(got.at("buildingDefId"), "mine");
  EXPECT_EQ(got.at("position"), (object{{"x", 12.5}, {"y", -3}}));
  EXPECT_EQ(got.at("level"), 2);
  EXPECT_EQ(got.at("status"), "working");
  EXPECT_EQ(got.at("resourceType"), "plate");
  EXPECT_EQ(got.at("boundRecipe"), "make_gear");
  EXPECT_EQ(got.at("craftProgress"), 0.25);
  EXPECT_EQ(got.at("craftStartTime"), 1700000000000);
  EXPECT_EQ(got.at("researchProgress"), 1.5);
  EXPECT_EQ(got.at("storageMode"), "m");
  EXPECT_EQ(got.at("resourceFilter"), "f");
  EXPECT_EQ(got.at("techId"), "basics");
  // An amount of 0 is sent like any other; coal does not drop out of the buffer.
  EXPECT_EQ(got.at("inputBuffer"), (object{{"coal", 0}, {"ore", 3}}));
  EXPECT_EQ(got.at("outputBuffer"), (object{{"plate", 1}}));
  EXPECT_EQ(got.at("inputPorts"), (array{object{{"portId", "in1"}, {"resourceId", "ore"}, {"mirrorPortId", "mirror1"}}}));
  EXPECT_EQ(got.at("outputPorts"),
            (array{object{{"portId", "out1"}, {"resourceId", "plate"}, {"mirrorPortId", "mirror2"}}}));
  EXPECT_EQ(got.at("linkedWorldId"), "w");
  EXPECT_EQ(got.at("mirrorBuildingId"), "m");
}

TEST_F(SyncHandlerTest, CapacityRules) {
  struct Case {
    std::string name;
    std::string defID;
    std::string recipe;
    // Null means that the member must be missing, while an empty object means that it is sent and
    // empty. A recipe without amounts gives the second, no recipe at all the first.
    json::Value in;  // null: the member is absent
    json::Value out;
  };
  // A producer gets 6 of each resource: the mine uses 1 ore and 9 coal per run and still holds 6
  // of both. A manufacturer holds several crafts' worth of its recipe. make_gear turns 3 plates
  // into 1 gear, so the assembler's 30 and 10 stand for ten crafts, the press's 12 and 4 for four,
  // and the hybrid's 2 gears for two. The hybrid has both blocks, and there the producer's inputs
  // win while the recipe's outputs remain.
  const std::vector<Case> cases = {
      {"producer inputs at 6 whatever the amounts", "mine", "", object{{"ore", 6}, {"coal", 6}},
       object{{"plate", 6}}},
      {"producer without inputs", "well", "", nullptr, object{{"water", 6}}},
      {"manufacturer without buffer size", "assembler", "make_gear", object{{"plate", 30}}, object{{"gear", 10}}},
      {"manufacturer with buffer size", "press", "make_gear", object{{"plate", 12}}, object{{"gear", 4}}},
      {"manufacturer with a recipe of no amounts", "press", "bare", object{}, object{}},
      {"manufacturer without a recipe", "assembler", "", nullptr, nullptr},
      {"manufacturer with an unknown recipe", "assembler", "nope", nullptr, nullptr},
      {"producer inputs replace the recipe's, its outputs stay", "hybrid", "make_gear", object{{"ore", 6}},
       object{{"gear", 2}}},
      {"producer inputs alone without a recipe", "hybrid", "", object{{"ore", 6}}, nullptr},
      {"no rule for a world gate", "gate", "", nullptr, nullptr},
      {"no block", "crate", "make_gear", nullptr, nullptr},
      {"definition missing", "gone", "make_gear", nullptr, nullptr},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Every building is placed as a "producer", even the gate and the crate, so the differences in
    // the results come from the definition and not from the building's own kind.
    const std::string id = Place(root_, tc.defID, "producer", [&](entity::Building& b) { b.BoundRecipe = tc.recipe; });
    const object got = EntryWithID(Sync().at("buildings"), id);
    if (tc.in.is_null()) {
      EXPECT_FALSE(got.contains("inputCapacity"));
    } else {
      EXPECT_EQ(got.at("inputCapacity"), tc.in);
    }
    if (tc.out.is_null()) {
      EXPECT_FALSE(got.contains("outputCapacity"));
    } else {
      EXPECT_EQ(got.at("outputCapacity"), tc.out);
    }
  }
}

TEST_F(SyncHandlerTest, WorldGatesNameTheLinkedWorldAndMarkTheEntry) {
  const GatePair g = MakeChildWorld("矿区");
  // This gate points to a world the player does not have, and the next one points nowhere. Both
  // must still be sent, just without a name for the target.
  const std::string lost = Place(root_, "gate", "world_gate", [](entity::Building& b) { b.LinkedWorldID = "gone"; });
  const std::string unlinked = Place(root_, "gate", "world_gate");
  // Only a gate's links count.
  const std::string notGate = Place(g.child, "crate", "warehouse", [&](entity::Building& b) {
    b.LinkedWorldID = root_->ID;
  });

  object got = Sync();
  object gate = EntryWithID(got.at("buildings"), g.parentGate);
  EXPECT_EQ(gate.at("linkedWorldName"), "矿区");
  // isEntry is left out, not sent as false, for a gate that is no entry. The gate in the parent
  // world is such a one.
  EXPECT_FALSE(gate.contains("isEntry"));
  for (const auto& id : {lost, unlinked}) {
    gate = EntryWithID(got.at("buildings"), id);
    EXPECT_FALSE(gate.contains("linkedWorldName"));
    EXPECT_FALSE(gate.contains("isEntry"));
  }
  const object child = EntryWithID(got.at("worlds"), g.child->ID);
  EXPECT_EQ(child, (object{{"id", g.child->ID}, {"name", "矿区"}, {"createdAt", g.child->CreatedAt},
                           {"parentWorldId", root_->ID}}));
  EXPECT_FALSE(EntryWithID(got.at("worlds"), root_->ID).contains("parentWorldId"));

  // From here on the building list is that of the child world: the entry gate and the crate, hence
  // 2. The root world id in the reply stays the same.
  ASSERT_TRUE(player_->SetCurrentWorld(g.child->ID));
  got = Sync();
  EXPECT_EQ(got.at("currentWorldId"), g.child->ID.c_str());
  EXPECT_EQ(got.at("rootWorldId"), "p1_root");
  ASSERT_EQ(got.at("buildings").as_array().size(), 2u);
  gate = EntryWithID(got.at("buildings"), g.entryGate);
  // The gate in the child world that leads back to the parent is the entry, and it carries the
  // parent world's name.
  EXPECT_EQ(gate.at("isEntry"), true);
  EXPECT_EQ(gate.at("linkedWorldName"), "主世界");
  EXPECT_EQ(gate.at("mirrorBuildingId"), g.parentGate.c_str());
  const object other = EntryWithID(got.at("buildings"), notGate);
  EXPECT_FALSE(other.contains("isEntry"));
  EXPECT_FALSE(other.contains("linkedWorldName"));
}

TEST_F(SyncHandlerTest, StorageCapacity) {
  struct Case {
    std::string name;
    std::function<void(config::GameConfig&)> edit;  // null: the fixture data
    // Three states: no entry for the upgrade, an entry set to true, or an entry set to false.
    std::optional<bool> upgrade;
    std::int64_t want;
  };
  // Returns an edit that defines the warehouse, with a storage block only if a capacity is given.
  // The capacity is captured by value, since the edit runs after this call has returned.
  auto warehouse = [](std::optional<std::int64_t> capacity) {
    return [capacity](config::GameConfig& c) {
      config::BuildingDef def{.ID = "仓库", .Type = "WAREHOUSE"};
      if (capacity) def.StorageConfig = config::StorageConfig{*capacity};
      c.Buildings.insert_or_assign("仓库", def);
    };
  };
  // The warehouse's storage block sets the base, and 75 is used when the definition or the block
  // is missing. The applied upgrade then adds 50: 75 + 50 = 125 and 100 + 50 = 150.
  const std::vector<Case> cases = {
      {"no warehouse definition", nullptr, std::nullopt, 75},
      {"upgrade applied", nullptr, true, 125},
      {"upgrade listed but not applied", nullptr, false, 75},
      {"warehouse with a storage block", warehouse(100), std::nullopt, 100},
      {"warehouse with a storage block and the upgrade", warehouse(100), true, 150},
      {"warehouse without a storage block", warehouse(std::nullopt), true, 125},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A fresh player and configuration for each case; otherwise a published warehouse or an
    // applied upgrade would carry over to the next one.
    SetUp();
    if (tc.edit) PublishEdited(tc.edit);
    if (tc.upgrade) {
      auto lock = player_->WriteLock();
      // The map holds a flag for each upgrade, and the flag decides: an entry set to false adds
      // nothing.
      player_->AppliedUpgrades["仓库容量提升-1"] = *tc.upgrade;
    }
    EXPECT_EQ(Sync().at("storageCapacity"), tc.want);
  }
}

TEST_F(SyncHandlerTest, ActiveResearch) {
  struct Case {
    std::string techID;
    double progress;
    object want;
  };
  // Progress is cut to a whole number, so 1.9 is sent as 1. basics has costs of 5, 2 and 8 and
  // expects 2 cycles, the smallest of them and not their sum. A tech without cost or without a
  // definition still appears, with 0 cycles.
  const std::vector<Case> cases = {
      {"basics", 1.9, object{{"techId", "basics"}, {"progress", 1}, {"totalCycles", 2}}},
      {"advanced", 0, object{{"techId", "advanced"}, {"progress", 0}, {"totalCycles", 8}}},
      {"optics", 3, object{{"techId", "optics"}, {"progress", 3}, {"totalCycles", 0}}},  // no research cost
      {"gone", 2, object{{"techId", "gone"}, {"progress", 2}, {"totalCycles", 0}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.techID);
    {
      // The block releases the player's lock before Sync runs on this same thread.
      auto lock = player_->WriteLock();
      player_->ActiveResearch = entity::ResearchProgress{.TechID = tc.techID, .Progress = tc.progress};
    }
    const object got = Sync();
    // The member is optional and is added after all the others.
    EXPECT_EQ(Keys(got).back(), "activeResearch");
    EXPECT_EQ(got.at("activeResearch"), tc.want);
    EXPECT_EQ(Keys(got.at("activeResearch").as_object()),
              (std::vector<std::string>{"techId", "progress", "totalCycles"}));
  }
}

TEST_F(SyncHandlerTest, InventoryTechsAndConveyorsOfTheCurrentWorld) {
  // Resources at zero or below belong to the inventory too: coal at 0 and ore at -2 must both be
  // sent.
  root_->AddResource("plate", 7);
  root_->AddResource("coal", 0);
  root_->AddResource("ore", -2);
  {
    auto lock = player_->WriteLock();
    // An entry set to false is not an unlocked tech, so only "basics" may be sent.
    player_->UnlockedTechs = {{"basics", true}, {"optics", false}};
  }
  const std::string a = Place(root_, "mine", "producer");
  const std::string b = Place(root_, "crate", "warehouse");
  {
    std::unique_lock lock(root_->Workflow->Mu);
    // The workflow's mutex is held for the change, and a and b have to be in the workflow already
    // for the link to make sense.
    ASSERT_TRUE(root_->Workflow->AddConnection(entity::NewConnection("c1", a, b, 1, 2, "plate")));
  }
  // Another world's goods and conveyors stay out.
  const GatePair g = MakeChildWorld("子世界");
  g.child->AddResource("gear", 5);

  const object got = Sync();
  // The order of the inventory list is not defined, so it is gathered into a sorted map before the
  // comparison.
  std::map<std::string, std::int64_t> inventory;
  for (const auto& e : got.at("inventory").as_array()) {
    EXPECT_EQ(Keys(e.as_object()), (std::vector<std::string>{"resourceId", "amount"}));
    inventory[std::string(e.at("resourceId").as_string())] = e.at("amount").as_int64();
  }
  EXPECT_EQ(inventory, (std::map<std::string, std::int64_t>{{"coal", 0}, {"ore", -2}, {"plate", 7}}));
  EXPECT_EQ(got.at("unlockedTechs"), array{"basics"});
  EXPECT_EQ(got.at("connections"),
            (array{object{{"id", "c1"}, {"sourceBuildingId", a}, {"targetBuildingId", b}, {"sourcePortIndex", 1},
                          {"targetPortIndex", 2}, {"resourceId", "plate"}}}));
  EXPECT_EQ(got.at("buildings").as_array().size(), 3u);  // a, b and the gate to the child world
}

// The snapshot's entries for one list of the game data, by id.
class SnapshotTest : public SyncHandlerTest {
 protected:
  object Entry(const char* list, const std::string& id) {
    // The first call syncs once and later calls reuse that reply, so a configuration published
    // after it would not be seen through Entry.
    if (!snapshot_) snapshot_ = Sync().at("gameConfig").as_object();
    return EntryWithID(snapshot_->at(list), id);
  }
  std::optional<object> snapshot_;
};

TEST_F(SnapshotTest, ListsOneEntryPerDefinition) {
  const object got = Sync().at("gameConfig").as_object();
  // Compared with Keys because the order of the four lists is part of the format.
  EXPECT_EQ(Keys(got), (std::vector<std::string>{"resources", "recipes", "buildings", "techs"}));
  const auto cfg = cfg_->Get();
  // The counts are taken from the loaded configuration, so adding a definition to the fixture does
  // not break this test.
  EXPECT_EQ(got.at("resources").as_array().size(), cfg->Resources.size());
  EXPECT_EQ(got.at("recipes").as_array().size(), cfg->Recipes.size());
  EXPECT_EQ(got.at("buildings").as_array().size(), cfg->Buildings.size());
  EXPECT_EQ(got.at("techs").as_array().size(), cfg->TechTree.size());
  EXPECT_EQ(Entry("resources", "plate"), (object{{"id", "plate"}, {"name", "Plate"}, {"category", "material"},
                                                 {"icon", "plate.png"}, {"maxStack", 100}}));
}

TEST_F(SnapshotTest, Recipes) {
  EXPECT_EQ(Entry("recipes", "make_gear"),
            (object{{"id", "make_gear"},
                    {"name", "Gear"},
                    {"category", "parts"},
                    {"inputs", array{object{{"resourceId", "plate"}, {"amount", 3}}}},
                    {"outputs", array{object{{"resourceId", "gear"}, {"amount", 1}}}},
                    {"craftTime", 2},
                    {"requiredBuilding", array{"assembler"}},
                    {"proliferator", 1},
                    {"unlockTech", "basics"}}));
  // This recipe leaves out what it can. Missing inputs and outputs become empty lists, a missing
  // requiredBuilding becomes null, and a missing unlockTech leaves no member at all.
  const object bare = Entry("recipes", "bare");
  EXPECT_EQ(Keys(bare), (std::vector<std::string>{"id", "name", "category", "inputs", "outputs", "craftTime",
                                                   "requiredBuilding", "proliferator"}));
  EXPECT_EQ(bare.at("inputs"), array{});
  EXPECT_EQ(bare.at("outputs"), array{});
  EXPECT_TRUE(bare.at("requiredBuilding").is_null());
  // The same members given but empty: the list is sent as [] and the tech as "", so a client can
  // tell "given empty" from "not given".
  const object given = Entry("recipes", "named_empty");
  EXPECT_EQ(given.at("requiredBuilding"), array{});
  EXPECT_EQ(given.at("unlockTech"), "");
}

TEST_F(SnapshotTest, BuildingDefinitions) {
  const object mine = Entry("buildings", "mine");
  // Only producerConfig follows the common members. A block that the definition does not have is
  // left out, not sent as null.
  EXPECT_EQ(Keys(mine), (std::vector<std::string>{"id", "name", "type", "groupName", "category", "categoryPriority",
                                                   "buildingPriority", "baseCost", "bgcolor", "bordercolor", "icon",
                                                   "producerConfig"}));
  EXPECT_EQ(mine.at("type"), "PRODUCER");
  EXPECT_EQ(mine.at("groupName"), "sync");
  EXPECT_EQ(mine.at("categoryPriority"), 2);
  EXPECT_EQ(mine.at("buildingPriority"), 3);
  EXPECT_EQ(mine.at("baseCost"), (array{object{{"resourceId", "plate"}, {"amount", 5}}}));
  EXPECT_EQ(mine.at("bgcolor"), "#112233");
  EXPECT_EQ(mine.at("bordercolor"), "#445566");
  EXPECT_EQ(mine.at("icon"), "mine.png");
  // Times are sent in the units of the data, and maintenance appears only when the definition has
  // it; the well further down has none.
  EXPECT_EQ(mine.at("producerConfig"),
            (object{{"inputs", array{object{{"resourceId", "ore"}, {"amount", 1}},
                                     object{{"resourceId", "coal"}, {"amount", 9}}}},
                    {"outputs", array{object{{"resourceId", "plate"}, {"amount", 2}}}},
                    {"productionTime", 2000},
                    {"maintenance", object{{"resources", array{object{{"resourceId", "coal"}, {"amount", 1}}}},
                                           {"interval", 30000}}}}));

  // An empty base cost, a warehouse block and levels: nothing optional.
  EXPECT_EQ(Entry("buildings", "crate"),
            (object{{"id", "crate"}, {"name", "warehouse with nothing optional"}, {"type", "WAREHOUSE"},
                    {"groupName", "sync"}, {"category", ""}, {"categoryPriority", 0}, {"buildingPriority", 0}}));

  struct Case {
    std::string id;
    const char* block;
    object want;
  };
  // One definition for each kind of block. The well shows that missing inputs become an empty
  // list, while the pump shows that missing availableResources becomes null.
  const std::vector<Case> blocks = {
      {"well", "producerConfig",
       object{{"inputs", array{}},
              {"outputs", array{object{{"resourceId", "water"}, {"amount", 1}}}},
              {"productionTime", 0}}},
      {"drill", "collectorConfig", object{{"availableResources", array{"ore"}}, {"baseRate", 1.5}}},
      {"pump", "collectorConfig", object{{"availableResources", nullptr}, {"baseRate", 2}}},
      {"assembler", "manufacturerConfig",
       object{{"recipeCategory", "parts"}, {"speedMultiplier", 1.5}, {"inputSlots", 2}, {"outputSlots", 1}}},
      {"gate", "worldGateConfig", object{{"maxPorts", 4}, {"bufferSize", 0}}},
      {"bin", "trashConfig", object{{"bufferSize", 100}}},
      {"belt", "conveyorConfig", object{{"throughput", 7.5}}},
  };
  for (const auto& tc : blocks) {
    SCOPED_TRACE(tc.id);
    const object got = Entry("buildings", tc.id);
    // The block is the last member and, as each of these definitions has just one, it comes
    // directly after the common ones.
    EXPECT_EQ(Keys(got).back(), tc.block);
    EXPECT_EQ(got.at(tc.block), tc.want);
    // The comparison above passes for any member order, so the order is checked on its own against
    // the order written in the case.
    EXPECT_EQ(Keys(got.at(tc.block).as_object()), Keys(tc.want));
  }
}

TEST_F(SnapshotTest, Techs) {
  const object basics = Entry("techs", "basics");
  // The costs keep the order of the data: plate, ore, coal. Prerequisites that are not given are
  // null, and so is the half of unlocks that lists nothing.
  EXPECT_EQ(basics, (object{{"id", "basics"},
                            {"name", "Basics"},
                            {"groupName", "sync"},
                            {"description", "first"},
                            {"tier", 1},
                            {"researchCost", array{object{{"resourceId", "plate"}, {"amount", 5}},
                                                   object{{"resourceId", "ore"}, {"amount", 2}},
                                                   object{{"resourceId", "coal"}, {"amount", 8}}}},
                            {"prerequisites", nullptr},
                            {"unlocks", object{{"recipes", array{"make_gear"}}, {"buildings", nullptr}}}}));
  EXPECT_EQ(Keys(basics), (std::vector<std::string>{"id", "name", "groupName", "description", "tier", "researchCost",
                                                     "prerequisites", "unlocks"}));

  const object optics = Entry("techs", "optics");
  // Here a missing cost is an empty list, the prerequisites are given as empty, and a tech without
  // unlocks has no such member.
  EXPECT_EQ(optics.at("researchCost"), array{});
  EXPECT_EQ(optics.at("prerequisites"), array{});
  EXPECT_FALSE(optics.contains("unlocks"));

  EXPECT_EQ(Entry("techs", "advanced").at("unlocks"), (object{{"recipes", nullptr}, {"buildings", array{"press"}}}));
}

TEST_F(SyncHandlerTest, EachReplyUsesTheConfigurationItTook) {
  // Publishes before the sync. The reply has to use the new data throughout, both for the snapshot
  // and for the capacities of the buildings.
  PublishEdited([](config::GameConfig& c) {
    c.Resources.clear();
    c.Buildings.erase("mine");
  });
  const std::string id = Place(root_, "mine", "producer");
  const object got = Sync();
  EXPECT_EQ(got.at("gameConfig").at("resources"), array{});
  // The mine is still in the world although its definition is gone; it must be sent, just without
  // capacities.
  EXPECT_FALSE(EntryWithID(got.at("buildings"), id).contains("inputCapacity"));
}

// Syncs run while another task places and removes buildings, renames
// worlds and switches the current world: every reply is whole and no task
// waits for good.
TEST_F(SyncHandlerTest, SyncsWhileTheWorldChanges) {
  // Made before the thread starts, so the set of worlds stays at two and only names, buildings and
  // the current world change.
  const GatePair g = MakeChildWorld("子世界");
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    // The upper bound ends the thread even if stop is never set.
    for (int i = 0; !stop && i < 1000000; ++i) {
      // Place takes the workflow lock and releases it before returning; holding it across this
      // call would block the thread on itself.
      const std::string id = Place(root_, "mine", "producer", [](entity::Building& b) { b.InputBuffer["ore"] = 1; });
      g.child->SetName("w" + std::to_string(i));
      player_->SetCurrentWorld(i % 2 == 0 ? g.child->ID : root_->ID);
      // Held until the end of the pass, so the mine is removed under the lock and the next pass
      // can take it again.
      std::unique_lock lock(root_->Workflow->Mu);
      root_->Workflow->RemoveBuilding(id);
    }
  });
  for (int i = 0; i < 200; ++i) {
    const object got = Sync();
    EXPECT_EQ(got.at("worlds").as_array().size(), 2u);
    // The root world holds its gate and at most one mine, since each pass removes the one it
    // placed; the child world holds only its entry gate. More than 2 would mean a reply that mixes
    // two worlds.
    EXPECT_LE(got.at("buildings").as_array().size(), 2u);
  }
  stop = true;
  // The thread uses g, stop and the fixture by reference, so it has to finish before the test
  // returns.
  writer.join();
}

}  // namespace
}  // namespace veltra::handler::testing
