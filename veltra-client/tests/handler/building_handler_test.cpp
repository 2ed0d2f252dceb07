/*
 * Sends JSON requests to the building handler and checks the reply together with the state left
 * behind, for create (2001), delete (2003), config update (2005) and active research (2009).
 * Requests for buildings act on the player's current world, so a test that works in a sub-world
 * must make it current first. Most setups go through the create request itself, because placing a
 * gate also opens its sub-world and the entry gate inside it; other buildings are put in place
 * directly. Workflow data is touched under the world's Workflow->Mu and player fields under the
 * player's lock. Where both are held, the workflow lock is taken first.
 */
#include "internal/handler/building_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/domain/entity/building_kind.h"
#include "internal/protocol/message_catalogue.h"
#include "tests/support/handler/building_fixture.h"

namespace veltra::handler::testing {
namespace {

using boost::json::object;

object At(double x, double y) { return object{{"x", x}, {"y", y}}; }

class BuildingRequestTest : public BuildingFixture {
 protected:
  // Places a definition through 2001 in the current world; the new id.
  std::string Create(const std::string& defID, double x = 0, double y = 0) {
    // The helpers that return a value use EXPECT, because the ASSERT macros return from the
    // function without a value and compile only in void functions.
    auto client = Ask(&BuildingHandler::HandleCreateBuilding, object{{"buildingId", defID}, {"position", At(x, y)}});
    EXPECT_EQ(client.LastText("message"), "ok");
    return client.LastText("buildingId");
  }

  // root -> a -> b -> c, each world opened by a gate placed in the one above;
  // the gates in that order, then the worlds. Leaves the root current.
  struct Chain {
    // gates[i] opened worlds[i]: gates[0] stands in the root, and gates[1] stands in worlds[0].
    std::vector<std::string> gates;
    std::vector<std::shared_ptr<entity::World>> worlds;
  };
  Chain MakeChain(int depth) {
    Chain chain;
    // Each round places a gate in the current world and then steps into the world it opened, so
    // the next gate lands one level deeper. A depth of 3 leaves four worlds, counting the root.
    for (int i = 0; i < depth; ++i) {
      auto [gate, world] = CreateGate();
      EXPECT_NE(world, nullptr);
      // Stops before a null world is dereferenced below. The chain is then shorter than asked for,
      // which is why callers assert its size before indexing into it.
      if (!world) break;
      EXPECT_TRUE(player_->SetCurrentWorld(world->ID));
      chain.gates.push_back(gate);
      chain.worlds.push_back(world);
    }
    // Callers start by looking for a gate in the current world, and gates[0] can only be found
    // from the root.
    EXPECT_TRUE(player_->SetCurrentWorld(root_->ID));
    return chain;
  }

  // A gate placed in the current world and the sub-world it opened.
  std::pair<std::string, std::shared_ptr<entity::World>> CreateGate() {
    const std::string id = Create("gate");
    auto current = player_->GetCurrentWorld();
    auto gate = Find(current, id);
    EXPECT_NE(gate, nullptr);
    // A gate that was not found gives a null world instead of a null dereference.
    return {id, gate ? player_->GetWorld(gate->LinkedWorldID) : nullptr};
  }
};

// --- 2001 ---

TEST_F(BuildingRequestTest, CreateFailuresInCheckOrder) {
  // The columns are a label, the payload, the player id ("" for an unbound connection), whether
  // the player lacks a current world, and the expected message. The definition is resolved before
  // the player: "nope" on an unbound connection reports the unknown building, while the valid
  // "crate" gets as far as "not authenticated".
  const std::vector<RequestFailure> cases = {
      {"position not an object", object{{"buildingId", "crate"}, {"position", 3}}, "p1", false, "invalid request"},
      {"id as a number", object{{"buildingId", 7}}, "p1", false, "invalid request"},
      {"unknown definition before the player", object{{"buildingId", "nope"}}, "", false, "unknown building: nope"},
      {"unknown type word used as id", object{{"type", "WAREHOUSE"}}, "p1", false, "unknown building: WAREHOUSE"},
      {"nothing named", object{}, "p1", false, "unknown building: "},
      {"unbound connection", object{{"buildingId", "crate"}}, "", false, "not authenticated"},
      {"no current world", object{{"buildingId", "crate"}}, "p1", true, "no current world"},
  };
  ExpectFailures(&BuildingHandler::HandleCreateBuilding, protocol::CREATE_BUILDING_RESPONSE, cases);
  // None of the refused requests may leave a building behind.
  EXPECT_EQ(BuildingCount(root_), 0u);
}

TEST_F(BuildingRequestTest, CreateMapsTheDefinitionToAKind) {
  struct Case {
    object payload;
    std::string defID;
    std::string_view kind;
  };
  // buildingId wins over type when both are given, so "lab" with "sorter" creates a sorter. The
  // type word is used as the definition id only when buildingId is absent or empty. The stored
  // kind then follows from the definition, not from the word in the request.
  const std::vector<Case> cases = {
      {{{"type", "lab"}, {"buildingId", "sorter"}}, "sorter", entity::kKindWarehouse},
      {{{"type", "lab"}}, "lab", entity::kKindResearch},
      {{{"type", "lab"}, {"buildingId", ""}}, "lab", entity::kKindResearch},
      {{{"buildingId", "mixed_case"}}, "mixed_case", entity::kKindProducer},
      {{{"buildingId", "assembler"}}, "assembler", entity::kKindProducer},
      {{{"buildingId", "twin_cost"}}, "twin_cost", entity::kKindWarehouse},
      {{{"buildingId", "pricey"}}, "pricey", entity::kKindTrash},
      {{{"buildingId", "access"}}, "access", entity::kKindStorageAccess},
  };
  // Copied by value because the position is added to the payload inside the loop.
  for (auto tc : cases) {
    SCOPED_TRACE(tc.defID);
    tc.payload["position"] = At(12.5, -3);
    auto client = Ask(&BuildingHandler::HandleCreateBuilding, tc.payload);
    ASSERT_EQ(client.LastText("message"), "ok");
    EXPECT_EQ(client.Last().id, protocol::CREATE_BUILDING_RESPONSE);
    auto b = Find(root_, client.LastText("buildingId"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->BuildingDefID, tc.defID);
    EXPECT_EQ(b->Type, tc.kind);
    EXPECT_EQ(b->X, 12.5);
    EXPECT_EQ(b->Y, -3);
    EXPECT_EQ(b->Level, 1);
    EXPECT_EQ(b->Status, "idle");
    // Only a storage access starts with a mode; the other kinds leave it empty.
    EXPECT_EQ(b->StorageMode, tc.kind == entity::kKindStorageAccess ? "store" : "");
  }
}

TEST_F(BuildingRequestTest, CreateChargesTheBaseCostOnlyWhenDeductionIsOne) {
  struct Case {
    std::string name;
    std::int64_t deduct;
    std::string defID;
    entity::AmountMap stock;
    std::string want;
    entity::AmountMap after;
    bool charged;
  };
  // A crate costs 4 plate, so 3 is refused and 4 passes, leaving an entry of 0 in the inventory
  // instead of removing it. In the pricey case the plate entry can be paid but the coal entry
  // cannot, and the plate stays at 1: all entries are checked before the first one is deducted.
  const std::vector<Case> cases = {
      {"free placement", 0, "crate", {}, "ok", {}, false},
      {"any value but 1 is free", 2, "crate", {{"plate", 1}}, "ok", {{"plate", 1}}, false},
      {"one short", 1, "crate", {{"plate", 3}}, "insufficient resources", {{"plate", 3}}, false},
      {"exactly enough", 1, "crate", {{"plate", 4}}, "ok", {{"plate", 0}}, true},
      {"a later entry short leaves the earlier untouched", 1, "pricey", {{"plate", 1}, {"coal", 4}},
       "insufficient resources", {{"plate", 1}, {"coal", 4}}, false},
      {"entries for one resource each compared with the whole stock", 1, "twin_cost", {{"coal", 4}}, "ok",
       {{"coal", -2}}, true},
      {"no base cost", 1, "sorter", {}, "ok", {}, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Starts each case from a fresh world and log. Otherwise buildings from earlier cases would
    // add to the count, and an old deduction line could satisfy the check at the end.
    SetUp();
    UseHandler(HandlerConfig{.DeductBuildingCost = tc.deduct});
    root_->InitDefaultResources(tc.stock);
    // The position is left out here, and the request still succeeds.
    auto client = Ask(&BuildingHandler::HandleCreateBuilding, object{{"buildingId", tc.defID}});
    EXPECT_EQ(client.LastText("message"), tc.want);
    EXPECT_EQ(root_->GetInventory(), tc.after);
    EXPECT_EQ(BuildingCount(root_), tc.want == "ok" ? 1u : 0u);
    // The line is logged only when something was charged: a sorter has no base cost, so it logs
    // nothing even with deduction switched on.
    EXPECT_EQ(Logged("Deducted building cost for " + tc.defID + " from player p1"), tc.charged);
  }
}

// One request creates three things: the gate in the current world, the sub-world, and an entry
// gate inside that sub-world. The two gates point at each other. The outer one links to the
// sub-world and mirrors the entry; the entry links to the root and mirrors the outer one.
TEST_F(BuildingRequestTest, CreateWorldGateOpensASubWorld) {
  const std::string gateID = Create("gate", 100, 50);
  auto gate = Find(root_, gateID);
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->Type, "world_gate");
  EXPECT_EQ(gate->BuildingDefID, "gate");
  EXPECT_EQ(gate->X, 100);
  EXPECT_EQ(gate->Y, 50);

  auto sub = player_->GetWorld(gate->LinkedWorldID);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetName(), "子世界");
  EXPECT_EQ(sub->ParentWorldID, root_->ID);
  EXPECT_EQ(sub->PlayerID, "p1");
  EXPECT_EQ(sub->GetInventory(), (entity::AmountMap{{"plate", 50}, {"coal", 30}}));
  EXPECT_EQ(player_->GetAllWorlds().size(), 2u);
  // Opening a sub-world does not move the player into it, so later requests still act on the root.
  EXPECT_EQ(CurrentWorldID(), root_->ID);

  ASSERT_EQ(BuildingCount(sub), 1u);
  auto entry = Find(sub, gate->MirrorBuildingID);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Type, "world_gate");
  EXPECT_EQ(entry->BuildingDefID, "gate");
  // The entry gate has a place of its own at 400, 300 and does not take over the outer gate's 100,
  // 50.
  EXPECT_EQ(entry->X, 400);
  EXPECT_EQ(entry->Y, 300);
  EXPECT_EQ(entry->LinkedWorldID, root_->ID);
  EXPECT_EQ(entry->MirrorBuildingID, gateID);

  // These lines report single entries of the configured defaults, not the final stock: three
  // entries end up as two resources, and plate is logged once at 10 although the sub-world holds
  // 50.
  EXPECT_TRUE(Logged("Default resources count: 3"));
  EXPECT_TRUE(Logged("Adding default resource: plate = 10"));
  EXPECT_TRUE(Logged("Added sub-world to player. Total worlds: 2"));
  EXPECT_TRUE(Logged("World gate auto-created sub-world: 子世界 id: " + sub->ID + " for building: " + gateID));

  // A gate placed inside the sub-world goes one level deeper.
  ASSERT_TRUE(player_->SetCurrentWorld(sub->ID));
  auto [innerID, deeper] = CreateGate();
  ASSERT_NE(deeper, nullptr);
  EXPECT_EQ(deeper->ParentWorldID, sub->ID);
  // The inner gate's entry leads back to the world directly above it, not to the root.
  EXPECT_EQ(Find(deeper, Find(sub, innerID)->MirrorBuildingID)->LinkedWorldID, sub->ID);
  EXPECT_EQ(player_->GetAllWorlds().size(), 3u);
}

TEST_F(BuildingRequestTest, CreateWorldGateWithoutDefaultResourcesWarns) {
  // Publishes a configuration that holds the gate definition and nothing else. The missing
  // defaults cause a warning, not a failure: the sub-world still opens, with an empty stock.
  config::GameConfig bare;
  bare.Buildings["gate"] = config::BuildingDef{.ID = "gate", .Type = "WORLD_GATE"};
  cfg_->Publish(std::move(bare));
  auto [id, sub] = CreateGate();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->GetInventory().empty());
  EXPECT_TRUE(Logged("No default resources found in config!"));
}

// --- 2003 ---

TEST_F(BuildingRequestTest, DeleteFailuresInCheckOrder) {
  // With one building present, "building not found" is decided by the id and not by an empty
  // world, and the log line below can report one available building.
  Place(root_, "crate", "warehouse");
  const std::vector<RequestFailure> cases = {
      {"id as a number", object{{"buildingId", 1}}, "p1", false, "invalid request"},
      {"unbound connection", object{{"buildingId", "x"}}, "", false, "not authenticated"},
      {"no current world", object{{"buildingId", "x"}}, "p1", true, "no current world"},
      {"no such building", object{{"buildingId", "x"}}, "p1", false, "building not found"},
  };
  ExpectFailures(&BuildingHandler::HandleDeleteBuilding, protocol::DELETE_BUILDING_RESPONSE, cases);
  // The first line ends after the colon because an unbound connection has no player id to print.
  for (const char* line : {"[DeleteBuilding] Player not found: ", "[DeleteBuilding] No current world for player: p1",
                           "[DeleteBuilding] Building not found: x available buildings: 1"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  EXPECT_EQ(BuildingCount(root_), 1u);
  EXPECT_TRUE(root_->GetInventory().empty());
}

TEST_F(BuildingRequestTest, DeleteRefundsBuffersAndBaseCostAndDropsItsConveyors) {
  struct Case {
    std::string name;
    std::string defID;
    entity::AmountMap after;
  };
  // Without a definition there is no base cost to return, but the buffers still come back: plate
  // is 3 + 2 = 5 instead of 3 + 2 + 4 = 9.
  const std::vector<Case> cases = {
      // 3 in, 2 out and the base cost of 4, though placing it was free.
      {"known definition", "crate", {{"plate", 9}, {"ore", 1}}},
      {"definition missing from the data", "gone", {{"plate", 5}, {"ore", 1}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    SetUp();
    auto b = Place(root_, tc.defID, "warehouse");
    {
      std::unique_lock lock(root_->Workflow->Mu);
      // Only positive amounts are refunded. The zero coal and the negative stone must not appear
      // in the inventory at all, since the maps are compared whole.
      b->InputBuffer = {{"plate", 3}, {"coal", 0}, {"stone", -2}};
      b->OutputBuffer = {{"plate", 2}, {"ore", 1}};
      // Stored and maintenance contents are lost with the building, so no gold may turn up in the
      // refund.
      b->Stored = {{"gold", 9}};
      b->MaintenanceBuffer = {{"gold", 9}};
    }
    auto a = Place(root_, "sorter", "warehouse");
    auto c = Place(root_, "sorter", "warehouse");
    // One conveyor ends at the deleted building, one starts there, and the third runs past it
    // between two surviving buildings. Only the third may remain.
    Connect(root_, "in", a->ID, b->ID);
    Connect(root_, "out", b->ID, c->ID);
    Connect(root_, "other", a->ID, c->ID);

    auto client = Ask(&BuildingHandler::HandleDeleteBuilding, object{{"buildingId", b->ID}});
    EXPECT_EQ(client.LastText("message"), "ok");
    EXPECT_EQ(client.Last().payload.as_object().size(), 2u) << "no deletedWorldIds";
    EXPECT_EQ(Find(root_, b->ID), nullptr);
    EXPECT_EQ(root_->GetInventory(), tc.after);
    EXPECT_FALSE(HasConnection(root_, "in"));
    EXPECT_FALSE(HasConnection(root_, "out"));
    EXPECT_TRUE(HasConnection(root_, "other"));
    EXPECT_TRUE(Logged("[DeleteBuilding] Successfully deleted building: " + b->ID));
  }
}

TEST_F(BuildingRequestTest, DeleteGateCascadesThroughEveryWorldBelowNearerFirst) {
  const auto chain = MakeChain(3);
  ASSERT_EQ(chain.worlds.size(), 3u);
  const auto& a = chain.worlds[0];
  const auto& b = chain.worlds[1];
  const auto& c = chain.worlds[2];
  // Gives the deepest world a building besides its entry gate, so the cascade also has to remove a
  // world that is in use.
  Place(c, "crate", "warehouse");

  auto client = Ask(&BuildingHandler::HandleDeleteBuilding, object{{"buildingId", chain.gates[0]}});
  ASSERT_EQ(client.LastText("message"), "ok");
  const auto& ids = client.Last().payload.as_object().at("deletedWorldIds");
  // Array comparison respects order, so this fixes the sequence as well as the content: the world
  // behind the deleted gate first, then each one further down.
  EXPECT_EQ(ids, (boost::json::array{a->ID, b->ID, c->ID}));
  ASSERT_EQ(player_->GetAllWorlds().size(), 1u);
  EXPECT_EQ(CurrentWorldID(), root_->ID);
  EXPECT_EQ(BuildingCount(root_), 0u);
  // The sub-worlds' stock is dropped, not refunded.
  EXPECT_TRUE(root_->GetInventory().empty());
  EXPECT_TRUE(Logged("[DeleteBuilding] Cascade deleted world: " + c->ID));
}

TEST_F(BuildingRequestTest, DeleteMiddleGateKeepsTheWorldsAbove) {
  const auto chain = MakeChain(3);
  ASSERT_EQ(chain.worlds.size(), 3u);
  const auto& a = chain.worlds[0];
  // gates[1] stands in the first sub-world, so that world has to be current for the request to
  // find it.
  ASSERT_TRUE(player_->SetCurrentWorld(a->ID));

  auto client = Ask(&BuildingHandler::HandleDeleteBuilding, object{{"buildingId", chain.gates[1]}});
  EXPECT_EQ(client.Last().payload.as_object().at("deletedWorldIds"),
            (boost::json::array{chain.worlds[1]->ID, chain.worlds[2]->ID}));
  // The root and the first sub-world remain. The current world lies above the deleted branch, so
  // the player stays where they are.
  EXPECT_EQ(player_->GetAllWorlds().size(), 2u);
  EXPECT_NE(player_->GetWorld(a->ID), nullptr);
  EXPECT_EQ(CurrentWorldID(), a->ID);
}

// An entry gate links to its parent world. Following that link as if it led downwards would delete
// the root, so removing the entry takes out one building and leaves both worlds and the outer gate
// in place.
TEST_F(BuildingRequestTest, DeleteEntryGateRemovesTheGateAloneAndNoWorld) {
  auto [gateA, a] = CreateGate();
  const std::string entryID = Find(root_, gateA)->MirrorBuildingID;
  ASSERT_TRUE(player_->SetCurrentWorld(a->ID));

  auto client = Ask(&BuildingHandler::HandleDeleteBuilding, object{{"buildingId", entryID}});
  EXPECT_EQ(client.LastText("message"), "ok");
  EXPECT_FALSE(client.Last().payload.as_object().contains("deletedWorldIds"));
  EXPECT_EQ(Find(a, entryID), nullptr);
  EXPECT_EQ(player_->GetAllWorlds().size(), 2u);
  EXPECT_NE(Find(root_, gateA), nullptr);
  EXPECT_EQ(CurrentWorldID(), a->ID);
}

TEST_F(BuildingRequestTest, DeleteGateWhoseLinksPointUpwardsDeletesNoWorldAboveIt) {
  // A restored save may hold links that loop back: a gate in the sub-world
  // leading "down" to the root, which names the sub-world as its parent.
  auto [gateA, a] = CreateGate();
  // Placed directly instead of through a create request, which would open yet another sub-world;
  // its link is then set by hand.
  auto loop = Place(a, "gate", "world_gate");
  {
    std::unique_lock lock(a->Workflow->Mu);
    loop->LinkedWorldID = root_->ID;
  }
  root_->ParentWorldID = a->ID;
  auto client = Ask(&BuildingHandler::HandleDeleteBuilding, object{{"buildingId", gateA}});
  // From the deleted gate the links run to the sub-world and from there back to the root. The
  // cascade must end at that point and list the sub-world alone, although the root now names it as
  // parent.
  EXPECT_EQ(client.Last().payload.as_object().at("deletedWorldIds"), (boost::json::array{a->ID}));
  EXPECT_NE(player_->GetRootWorld(), nullptr);
  EXPECT_EQ(CurrentWorldID(), root_->ID);
}

TEST_F(BuildingRequestTest, DeleteCascadeWhileTheTickRuns) {
  // A stand-in for the tick: each world's workflow lock for writing, then
  // the player's lock inside it, over and over.
  std::atomic<bool> stop = false;
  // Takes the locks in the order workflow, then player. A delete that held the player's lock while
  // waiting for a workflow lock could block against this thread for good, and the test would hang
  // instead of failing. The many rounds give the two threads a chance to meet.
  std::jthread tick([&] {
    while (!stop) {
      // The list is fetched again on every pass, so worlds opened by the rounds below are locked
      // too.
      for (const auto& w : player_->GetAllWorlds()) {
        std::unique_lock wf(w->Workflow->Mu);
        auto p = player_->WriteLock();
      }
    }
  });
  for (int round = 0; round < 20; ++round) {
    const auto chain = MakeChain(2);
    ASSERT_EQ(chain.gates.size(), 2u);
    auto client = Ask(&BuildingHandler::HandleDeleteBuilding, object{{"buildingId", chain.gates[0]}});
    ASSERT_EQ(client.LastText("message"), "ok");
  }
  // The thread is joined when the test's scope ends, and its loop watches only this flag, so the
  // flag has to be set before then.
  stop = true;
  EXPECT_EQ(player_->GetAllWorlds().size(), 1u);
}

// --- 2005 ---

TEST_F(BuildingRequestTest, UpdateFailuresInCheckOrderChangeNothing) {
  auto [gateID, sub] = CreateGate();
  // This gate's link names a world that does not exist, which a create request would not produce.
  auto orphan = Place(root_, "gate", "world_gate", 1, 1);
  {
    std::unique_lock lock(root_->Workflow->Mu);
    orphan->LinkedWorldID = "gone";
  }
  // The last two cases carry a valid position next to the bad world name or link. The coordinates
  // checked afterwards, 0 and 1 instead of 9, show that the rename is checked before any member is
  // applied.
  const std::vector<RequestFailure> cases = {
      {"recipe as a number", object{{"buildingId", gateID}, {"recipeId", 5}}, "p1", false, "invalid request"},
      {"unbound connection", object{{"buildingId", gateID}}, "", false, "not authenticated"},
      {"no current world", object{{"buildingId", gateID}}, "p1", true, "no current world"},
      {"no such building", object{{"buildingId", "x"}}, "p1", false, "building not found"},
      {"empty world name", object{{"buildingId", gateID}, {"worldName", ""}, {"position", At(9, 9)}}, "p1", false,
       "world name cannot be empty"},
      {"linked world gone", object{{"buildingId", orphan->ID}, {"worldName", "w"}, {"position", At(9, 9)}}, "p1",
       false, "linked world not found"},
  };
  ExpectFailures(&BuildingHandler::HandleUpdateBuildingConfig, protocol::UPDATE_BUILDING_CONFIG_RESPONSE, cases);
  EXPECT_EQ(Find(root_, gateID)->X, 0);
  EXPECT_EQ(Find(root_, orphan->ID)->X, 1);
  EXPECT_EQ(sub->GetName(), "子世界");
}

TEST_F(BuildingRequestTest, UpdateAppliesExactlyTheGivenMembers) {
  auto b = Place(root_, "mine", "producer", 5, 6);
  {
    std::unique_lock lock(root_->Workflow->Mu);
    b->BoundRecipe = "make_gear";
    b->CraftProgress = 0.5;
    b->TechID = "basics";
    b->ResearchProgress = 3;
    b->ResourceType = "ore";
    b->StorageMode = "store";
    b->ResourceFilter = "coal";
  }
  // Taken after the fields are filled, so every case has non-default values that a wrong write
  // would disturb.
  const entity::Building before = *Find(root_, b->ID);
  struct Case {
    std::string name;
    object members;
    // Turns a copy of the starting building into the expected one. The whole building is then
    // compared, so a change to a field the case does not mention fails too.
    void (*expect)(entity::Building&);
  };
  const std::vector<Case> cases = {
      {"nothing given", {}, [](entity::Building&) {}},
      {"null counts as absent",
       {{"recipeId", nullptr}, {"techId", nullptr}, {"position", nullptr}},
       [](entity::Building&) {}},
      {"only the position",
       {{"position", At(7.5, -1)}},
       [](entity::Building& w) {
         w.X = 7.5;
         w.Y = -1;
       }},
      {"empty recipe clears it and the cycle",
       {{"recipeId", ""}},
       [](entity::Building& w) {
         // An empty string is a value and not an absence: it clears the recipe, and the
         // half-finished cycle goes from 0.5 to 0 with it.
         w.BoundRecipe = "";
         w.CraftProgress = 0;
       }},
      {"every member, world name ignored on a producer",
       {{"recipeId", "r"},
        {"techId", "t"},
        {"resourceId", "plate"},
        {"storageMode", "take"},
        {"resourceFilter", ""},
        {"position", object{}},
        {"worldName", ""}},
       [](entity::Building& w) {
         // Setting a recipe restarts its cycle, and setting a tech takes the research progress
         // from 3 back to 0. The empty world name, refused on a gate, is ignored here because a
         // producer links to no world.
         w.BoundRecipe = "r";
         w.CraftProgress = 0;
         w.TechID = "t";
         w.ResearchProgress = 0;
         w.ResourceType = "plate";
         w.StorageMode = "take";
         w.ResourceFilter = "";
         // An empty position object still counts as given. Its missing coordinates read as 0, so
         // the building moves from 5, 6 to 0, 0.
         w.X = 0;
         w.Y = 0;
       }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    {
      // Puts the building back to its starting state, so no case sees the changes of the one
      // before.
      std::unique_lock lock(root_->Workflow->Mu);
      *root_->Workflow->FindBuilding(b->ID) = before;
    }
    object payload = tc.members;
    payload["buildingId"] = b->ID;
    auto client = Ask(&BuildingHandler::HandleUpdateBuildingConfig, payload);
    EXPECT_EQ(client.LastText("message"), "ok");
    entity::Building want = before;
    tc.expect(want);
    EXPECT_EQ(*Find(root_, b->ID), want);
  }
}

// The name goes to the world behind the gate's link, not to the world the gate stands in. The same
// member therefore renames the child from the outer gate and the parent from the entry gate.
TEST_F(BuildingRequestTest, UpdateWorldNameRenamesTheWorldTheGateLinksTo) {
  auto [gateID, sub] = CreateGate();
  auto client = Ask(&BuildingHandler::HandleUpdateBuildingConfig,
                    object{{"buildingId", gateID}, {"worldName", "Mine"}, {"position", At(3, 4)}});
  EXPECT_EQ(client.LastText("message"), "ok");
  EXPECT_EQ(sub->GetName(), "Mine");
  EXPECT_EQ(Find(root_, gateID)->X, 3);
  EXPECT_TRUE(Logged("Updated world name from 子世界 to Mine for world gate " + gateID + " in world 主世界"));

  // The entry gate leads back up, so it renames the parent.
  const std::string entryID = Find(root_, gateID)->MirrorBuildingID;
  ASSERT_TRUE(player_->SetCurrentWorld(sub->ID));
  client = Ask(&BuildingHandler::HandleUpdateBuildingConfig, object{{"buildingId", entryID}, {"worldName", "Home"}});
  EXPECT_EQ(client.LastText("message"), "ok");
  EXPECT_EQ(root_->GetName(), "Home");
  EXPECT_EQ(sub->GetName(), "Mine");
}

// --- 2009 ---

TEST_F(BuildingRequestTest, ResearchFailuresInCheckOrder) {
  {
    auto lock = player_->WriteLock();
    // The flag decides, not the presence of the key: optics is listed but counts as locked. With
    // basics unlocked, "advanced" passes its first prerequisite and fails on the second.
    player_->UnlockedTechs = {{"basics", true}, {"optics", false}, {"free", true}};
  }
  // A request without a tech means clearing, and it needs a bound player just like setting one
  // does.
  const std::vector<RequestFailure> cases = {
      {"tech as a number", object{{"techId", 1}}, "p1", false, "invalid request"},
      {"unbound connection", object{{"techId", "basics"}}, "", false, "not authenticated"},
      {"unbound connection clearing", object{}, "", false, "not authenticated"},
      {"unknown tech", object{{"techId", "warp"}}, "p1", false, "unknown tech: warp"},
      {"second prerequisite flagged false", object{{"techId", "advanced"}}, "p1", false,
       "prerequisite not unlocked: optics"},
      {"already unlocked", object{{"techId", "free"}}, "p1", false, "tech already unlocked"},
  };
  ExpectFailures(&BuildingHandler::HandleSetActiveResearch, protocol::SET_ACTIVE_RESEARCH_RESPONSE, cases);
  auto lock = player_->ReadLock();
  EXPECT_FALSE(player_->ActiveResearch);
}

TEST_F(BuildingRequestTest, ResearchStartsFromZeroWithTheSmallestCostAsCycles) {
  struct Case {
    std::string techID;
    std::int64_t totalCycles;
  };
  // The total is the smallest amount among a tech's costs, and 0 for "free". Basics comes up twice
  // to show that returning to a tech starts it from zero again.
  const std::vector<Case> cases = {{"basics", 10}, {"optics", 5}, {"free", 0}, {"basics", 10}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.techID);
    {
      auto lock = player_->WriteLock();
      // Gives the running research some progress, so a value carried over into the next one would
      // show up as 4.
      if (player_->ActiveResearch) player_->ActiveResearch->Progress = 4;
    }
    auto client = Ask(&BuildingHandler::HandleSetActiveResearch, object{{"techId", tc.techID}});
    EXPECT_EQ(client.Last().payload, (object{{"code", 0},
                                             {"message", "ok"},
                                             {"techId", tc.techID},
                                             {"progress", 0},
                                             {"totalCycles", tc.totalCycles}}));
    auto lock = player_->ReadLock();
    ASSERT_TRUE(player_->ActiveResearch);
    EXPECT_EQ(*player_->ActiveResearch, (entity::ResearchProgress{tc.techID, 0, 0}));
  }
  EXPECT_TRUE(Logged("Set active research to basics for player p1"));
}

TEST_F(BuildingRequestTest, ResearchDropsTheConveyorsIntoResearchBuildingsOfTheRootWorld) {
  auto [gateID, sub] = CreateGate();
  auto lab = Place(root_, "lab", "research");
  auto depot = Place(root_, "crate", "warehouse");
  // The sub-world gets the same layout to show that its conveyors are left alone.
  auto subLab = Place(sub, "lab", "research");
  auto subDepot = Place(sub, "crate", "warehouse");
  struct Case {
    std::string name;
    object payload;
    std::string logged;
  };
  // Each round sets up three conveyors, and the expected count of 1 covers only the one leading
  // into the root world's lab. A missing techId has the same effect as an empty one.
  const std::vector<Case> cases = {
      {"switching", {{"techId", "basics"}}, "Deleted 1 research input connections for tech switch"},
      {"clearing", {{"techId", ""}}, "Deleted 1 research connections on tech clear"},
      {"clearing without research", {}, "Deleted 1 research connections on tech clear"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Connect(root_, "into lab", depot->ID, lab->ID);
    Connect(root_, "out of lab", lab->ID, depot->ID);
    Connect(sub, "into sub lab", subDepot->ID, subLab->ID);
    {
      // Both clearing cases expect the same line, so without this the third could pass on what the
      // second had logged.
      std::lock_guard lock(logMu_);
      logLines_.clear();
    }
    auto client = Ask(&BuildingHandler::HandleSetActiveResearch, tc.payload);
    EXPECT_EQ(client.LastText("message"), "ok");
    EXPECT_FALSE(HasConnection(root_, "into lab"));
    EXPECT_TRUE(HasConnection(root_, "out of lab"));
    EXPECT_TRUE(HasConnection(sub, "into sub lab"));
    EXPECT_TRUE(Logged(tc.logged));
    {
      // The surviving conveyors are removed so that the next round can connect the same ids again.
      // The root's lock is released before the sub-world's is taken, so the two workflow locks are
      // never held together here.
      std::unique_lock lock(root_->Workflow->Mu);
      root_->Workflow->RemoveConnection("out of lab");
    }
    std::unique_lock lock(sub->Workflow->Mu);
    sub->Workflow->RemoveConnection("into sub lab");
  }
}

TEST_F(BuildingRequestTest, ResearchClearWithAnEmptyTechID) {
  {
    auto lock = player_->WriteLock();
    player_->ActiveResearch = entity::ResearchProgress{"basics", 0, 3};
  }
  auto client = Ask(&BuildingHandler::HandleSetActiveResearch, object{{"techId", ""}});
  // The reply to a clear holds only the code and the message, without the tech, progress and cycle
  // members sent when research is set.
  EXPECT_EQ(client.Last().payload, (object{{"code", 0}, {"message", "ok"}}));
  {
    auto lock = player_->ReadLock();
    EXPECT_FALSE(player_->ActiveResearch);
  }
  EXPECT_TRUE(Logged("Cleared active research for player p1"));
}

}  // namespace
}  // namespace veltra::handler::testing
