/*
 * Runs research steps one at a time on a test player and world, and checks what each takes from a
 * building's input buffer, how far the cycle moves and what completion sets off. A cycle is paid
 * in full when it starts, ResearchAccum then holds the finished fraction, and its end adds one to
 * the progress. The progress belongs to the player, so buildings stepped in turn advance the same
 * technology, while accumulated time and paid goods stay with the building.
 */
#include "internal/engine/research_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "internal/domain/entity/building_status.h"
#include "internal/protocol/message_catalogue.h"
#include "tests/support/engine/engine_rig.h"

namespace veltra::engine {
namespace {

using testing::Amount;
using testing::EngineRig;

// Each test gets a fixture of its own, but the table tests run all their cases on one rig and must
// reset the player and the building themselves.
class ResearchStepTest : public ::testing::Test {
 protected:
  void SetUp() override { Lab("lab", 1, 1); }

  // A research definition whose cycle lasts speed / multiplier seconds.
  void Lab(std::string id, double speed, double multiplier) {
    config::BuildingDef def = testing::Def(std::move(id));
    def.ResearchConfig = config::ResearchConfig{1, speed, multiplier};
    rig_.AddDef(def);
  }
  void Research(std::string tech, std::vector<config::ResourceAmount> cost) {
    rig_.AddTech(testing::Tech(tech, std::move(cost)));
    rig_.player->ActiveResearch = entity::ResearchProgress{std::move(tech), 0, 0};
  }
  void Step(entity::Building& b, std::int64_t elapsedMs) {
    processResearch(*rig_.cfg->Get(), *rig_.player, rig_.root, b, elapsedMs, *rig_.hub, *rig_.log);
  }
  // Gives -1 when no research is active, which keeps that state apart from a progress of 0.
  double Progress() const { return rig_.player->ActiveResearch ? rig_.player->ActiveResearch->Progress : -1; }

  EngineRig rig_;
};

TEST_F(ResearchStepTest, PaysSharesOfTheSmallestCost) {
  // The smallest cost, 30 copper, sets 30 cycles. One cycle's share of 100 iron is then paid as 3
  // and that of 30 copper as 1, so 7 iron leaves 4.
  Research("t", {Amount("iron", 100), Amount("copper", 30)});
  entity::Building& b = rig_.Place("b", entity::kKindResearch, "lab");
  b.InputBuffer = {{"iron", 7}, {"copper", 1}};
  Step(b, 250);
  EXPECT_EQ(b.Status, entity::kStatusWorking);
  EXPECT_EQ(b.InputBuffer, (entity::AmountMap{{"iron", 4}, {"copper", 0}}));
  EXPECT_EQ(b.ConsumedResources, (entity::AmountMap{{"iron", 3}, {"copper", 1}}));
  EXPECT_EQ(b.ResearchAccum, 0.25);

  // Within the cycle nothing more is paid; at its end the progress counts
  // and the next cycle finds too little copper for a share.
  Step(b, 250);
  Step(b, 250);
  EXPECT_EQ(b.InputBuffer, (entity::AmountMap{{"iron", 4}, {"copper", 0}}));
  Step(b, 250);
  EXPECT_EQ(Progress(), 1);
  EXPECT_TRUE(b.ConsumedResources.empty());
  EXPECT_EQ(b.ResearchAccum, 0);
  // Payment is all or nothing: 4 iron would cover its share of 3, but with no copper left none of
  // it is taken.
  Step(b, 250);
  EXPECT_EQ(b.Status, entity::kStatusNoResource);
  EXPECT_EQ(b.InputBuffer, (entity::AmountMap{{"iron", 4}, {"copper", 0}}));
}

TEST_F(ResearchStepTest, CycleTimeAndLongTicks) {
  struct Case {
    std::string name;
    double speed, multiplier;
    std::int64_t elapsedMs;
    double wantProgress, wantAccum;
  };
  // A step adds the elapsed seconds divided by the cycle time: 0.5 s of a 2 s cycle gives 0.25,
  // and 3.5 s of a 1 s cycle gives three cycles with 0.5 left over. A cycle time of 0 cannot be
  // divided by, so it ends one cycle however long the tick is and leaves no remainder.
  const std::vector<Case> cases = {
      {"2 s cycle", 2, 1, 500, 0, 0.25},
      {"multiplier 2 halves it", 2, 2, 500, 0, 0.5},
      {"multiplier 0 counts as 1", 2, 0, 500, 0, 0.25},
      {"negative multiplier counts as 1", 2, -3, 500, 0, 0.25},
      {"several cycles in one tick", 1, 1, 3500, 3, 0.5},
      {"cycle time 0 is one cycle a tick", 0, 1, 3500, 1, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Lab("lab2", tc.speed, tc.multiplier);
    Research("t", {Amount("iron", 100)});
    // A fresh building starts each case with no accumulated time. In the first case there is no
    // "b" yet and the removal finds nothing.
    rig_.root.Workflow->RemoveBuilding("b");
    entity::Building& b = rig_.Place("b", entity::kKindResearch, "lab2");
    b.InputBuffer = {{"iron", 100}};
    Step(b, tc.elapsedMs);
    EXPECT_EQ(Progress(), tc.wantProgress);
    EXPECT_DOUBLE_EQ(b.ResearchAccum, tc.wantAccum);
    EXPECT_EQ(b.Status, entity::kStatusWorking);
  }
}

TEST_F(ResearchStepTest, IdleCases) {
  struct Case {
    std::string name;
    std::optional<std::string> active;  // the player's active technology
    std::string defID;
    bool unlocked;
    bool wantCleared;      // active research cleared
    bool wantCycleKept;    // ResearchAccum and ConsumedResources untouched
  };
  // With no technology named, the half-done cycle is dropped; where one is named but cannot be
  // worked on, the cycle is kept. Only the already unlocked technology also clears the player's
  // research.
  const std::vector<Case> cases = {
      {"no active research", std::nullopt, "lab", false, false, false},
      {"empty tech id", "", "lab", false, false, false},
      {"tech missing from the data", "ghost", "lab", false, false, true},
      {"tech already unlocked", "t", "lab", true, true, true},
      {"definition missing", "t", "gone", false, false, true},
      {"no research block", "t", "plain", false, false, true},
  };
  rig_.AddDef(testing::Def("plain"));
  rig_.AddTech(testing::Tech("t", {Amount("iron", 10)}));
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    rig_.player->ActiveResearch.reset();
    if (tc.active) rig_.player->ActiveResearch = entity::ResearchProgress{*tc.active, 0, 3};
    rig_.player->UnlockedTechs.clear();
    if (tc.unlocked) rig_.player->UnlockedTechs["t"] = true;
    rig_.root.Workflow->RemoveBuilding("b");
    entity::Building& b = rig_.Place("b", entity::kKindResearch, tc.defID);
    b.InputBuffer = {{"iron", 10}};
    // Half a cycle is already paid, so a step that went on with it would show: 200 ms in the
    // one-second lab would bring it to 0.7.
    b.ResearchAccum = 0.5;
    b.ConsumedResources = {{"iron", 1}};
    b.Status = std::string(entity::kStatusWorking);
    Step(b, 200);
    EXPECT_EQ(b.Status, entity::kStatusIdle);
    EXPECT_EQ(b.ResearchAccum, tc.wantCycleKept ? 0.5 : 0);
    EXPECT_EQ(b.ConsumedResources.size(), tc.wantCycleKept ? 1u : 0u);
    EXPECT_EQ(b.InputBuffer["iron"], 10);
    EXPECT_EQ(rig_.player->ActiveResearch.has_value(), tc.active.has_value() && !tc.wantCleared);
  }
}

TEST_F(ResearchStepTest, CompletionUnlocksRemovesFeedersAndNotifies) {
  Lab("quick", 0, 1);
  Research("t", {Amount("iron", 2)});
  // The lists are set after the technology was added, so they need the Publish below to reach the
  // configuration that Step reads. The buildings list is present but empty, which the push shows
  // as [] and not null.
  rig_.data.TechTree["t"].Unlocks.Recipes = std::vector<std::string>{"r1", "r2"};
  rig_.data.TechTree["t"].Unlocks.Buildings = std::vector<std::string>{};
  rig_.Publish();
  entity::Building& b = rig_.Place("b", entity::kKindResearch, "quick");
  entity::Building& other = rig_.Place("other", entity::kKindResearch, "lab");
  rig_.Place("src", entity::kKindProducer, "none");
  rig_.Connect("in1", "src", "b", "iron");
  rig_.Connect("in2", "src", "b", "copper");
  rig_.Connect("toOther", "src", "other", "iron");
  b.InputBuffer = {{"iron", 5}};

  // The cost of 2 iron makes two cycles, and "quick" ends one per step: the first announces
  // nothing, the second completes the technology.
  Step(b, 200);
  EXPECT_EQ(Progress(), 1);
  EXPECT_TRUE(rig_.hub->Take(protocol::TECH_UNLOCK_NOTIFY).empty());
  Step(b, 200);

  EXPECT_FALSE(rig_.player->ActiveResearch.has_value());
  EXPECT_TRUE(rig_.player->UnlockedTechs["t"]);
  EXPECT_TRUE(rig_.player->UnlockedRecipes.empty());
  EXPECT_EQ(b.Status, entity::kStatusIdle);
  EXPECT_EQ(b.InputBuffer["iron"], 3);  // leftovers stay
  EXPECT_FALSE(rig_.root.Workflow->Connections.contains("in1"));
  EXPECT_FALSE(rig_.root.Workflow->Connections.contains("in2"));
  EXPECT_TRUE(rig_.root.Workflow->Connections.contains("toOther"));
  EXPECT_EQ(rig_.root.Workflow->IndexedPairs(), 1u);

  auto pushes = rig_.hub->Take(protocol::TECH_UNLOCK_NOTIFY);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].player, "p1");
  EXPECT_EQ(pushes[0].payload, R"({"newlyUnlockedBuildings":[],"newlyUnlockedRecipes":["r1","r2"],"techId":"t"})");
  const auto lines = rig_.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" Deleted 2 connections to research building after completion\n")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" Tech unlocked: t name for player p1\n")) << lines[1];

  // The other building finds nothing to research and loses its cycle.
  other.ConsumedResources = {{"iron", 1}};
  other.ResearchAccum = 0.5;
  Step(other, 200);
  EXPECT_EQ(other.Status, entity::kStatusIdle);
  EXPECT_TRUE(other.ConsumedResources.empty());
}

TEST_F(ResearchStepTest, AbsentUnlockListsAreNullAndNoFeedersNoLine) {
  Lab("quick", 0, 1);
  Research("t", {});
  entity::Building& b = rig_.Place("b", entity::kKindResearch, "quick");
  Step(b, 200);  // an empty cost is one cycle, paying nothing
  auto pushes = rig_.hub->Take(protocol::TECH_UNLOCK_NOTIFY);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].payload, R"({"newlyUnlockedBuildings":null,"newlyUnlockedRecipes":null,"techId":"t"})");
  const auto lines = rig_.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Tech unlocked:"), std::string::npos);
}

TEST_F(ResearchStepTest, BuildingsShareTheProgress) {
  Lab("quick", 0, 1);
  Research("t", {Amount("iron", 4)});
  entity::Building& a = rig_.Place("a", entity::kKindResearch, "quick");
  entity::Building& b = rig_.Place("b", entity::kKindResearch, "quick");
  a.InputBuffer = {{"iron", 10}};
  b.InputBuffer = {{"iron", 10}};
  // Four cycles of 1 iron each, shared in turn. In the second round a brings the progress to 3 and
  // b to 4, so b's step alone completes and notifies, and 20 - 4 = 16 iron remain.
  Step(a, 200);
  Step(b, 200);
  EXPECT_EQ(Progress(), 2);
  Step(a, 200);
  Step(b, 200);
  EXPECT_FALSE(rig_.player->ActiveResearch.has_value());
  EXPECT_EQ(rig_.hub->Take(protocol::TECH_UNLOCK_NOTIFY).size(), 1u);
  EXPECT_EQ(a.InputBuffer["iron"] + b.InputBuffer["iron"], 16);
}

TEST_F(ResearchStepTest, CostNamingOneResourceTwiceNeedsBothShares) {
  Research("t", {Amount("iron", 10), Amount("iron", 10)});  // 10 cycles, 2 iron each
  entity::Building& b = rig_.Place("b", entity::kKindResearch, "lab");
  b.InputBuffer = {{"iron", 1}};
  // The shares are checked as a sum: 1 iron would cover either entry alone but not both, so
  // nothing is taken.
  Step(b, 200);
  EXPECT_EQ(b.Status, entity::kStatusNoResource);
  EXPECT_EQ(b.InputBuffer["iron"], 1);
  b.InputBuffer["iron"] = 2;
  Step(b, 200);
  EXPECT_EQ(b.Status, entity::kStatusWorking);
  EXPECT_EQ(b.InputBuffer["iron"], 0);
  EXPECT_EQ(b.ConsumedResources["iron"], 2);
}

}  // namespace
}  // namespace veltra::engine
