/*
 * Checks the rules around choosing a technology to research: how many cycles its cost allows,
 * whether a player may research it, and that a refused choice changes nothing. The first two are
 * tested as plain calls on small values, the last on a player who already has research running and
 * a conveyor feeding a lab.
 */
#include "internal/rules/research.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "internal/domain/entity/player.h"

namespace veltra::rules {
namespace {

TEST(TotalCyclesTest, TheSmallestCostAmount) {
  config::TechDef tech;
  // A technology without costs has no smallest amount and counts as 0 cycles.
  EXPECT_EQ(TotalCycles(tech), 0);
  // The smallest amount stands in the middle, so taking the first or last entry would give 30 or
  // 20 instead of 10.
  tech.ResearchCost = {{"iron", 30}, {"coal", 10}, {"gear", 20}};
  EXPECT_EQ(TotalCycles(tech), 10);
}

TEST(CheckResearchableTest, PrerequisitesFirstThenAlreadyUnlocked) {
  struct Case {
    std::string name;
    std::optional<std::vector<std::string>> prerequisites;
    entity::FlagMap unlocked;
    std::string wantError;  // empty: researchable
  };
  // Technology "t" is the one being checked. Prerequisites are tested in list order and the first
  // locked one is named: with only "a" unlocked out of a, b and c, the error names b. A flag
  // counts only when it is true, not merely present.
  const std::vector<Case> cases = {
      {"no prerequisites", std::nullopt, {}, ""},
      {"all prerequisites unlocked", std::vector<std::string>{"a", "b"}, {{"a", true}, {"b", true}}, ""},
      {"the first missing one is named",
       std::vector<std::string>{"a", "b", "c"},
       {{"a", true}},
       "prerequisite not unlocked: b"},
      {"a flag set to false is locked", std::vector<std::string>{"a"}, {{"a", false}}, "prerequisite not unlocked: a"},
      {"a missing prerequisite wins over unlocked",
       std::vector<std::string>{"a"},
       {{"t", true}},
       "prerequisite not unlocked: a"},
      {"already unlocked", std::vector<std::string>{"a"}, {{"a", true}, {"t", true}}, "tech already unlocked"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto player = entity::NewPlayer("p", "alice", "");
    player->UnlockedTechs = tc.unlocked;
    config::TechDef tech;
    tech.Prerequisites = tc.prerequisites;
    auto ok = CheckResearchable(*player, "t", tech);
    // Success maps to the empty string, so one comparison covers both outcomes.
    EXPECT_EQ(ok ? "" : ok.error().text, tc.wantError);
  }
}

TEST(SetActiveResearchTest, ARefusalKeepsTheResearchAndItsConveyors) {
  config::GameConfig cfg;
  config::TechDef locked;
  // "basics" is being researched but not unlocked, which is what makes "advanced" a refusal.
  locked.Prerequisites = std::vector<std::string>{"basics"};
  cfg.TechTree.emplace("advanced", locked);
  // Both sinks drop their messages; the test looks at state and errors only.
  const logger::Logger log([](std::string_view) {}, [](std::string_view) {});

  auto player = entity::NewPlayer("p", "alice", "");
  player->ActiveResearch = entity::ResearchProgress{.TechID = "basics", .StartTime = 0, .Progress = 3};
  auto root = player->GetRootWorld();
  {
    // The lock covers only the setup and ends with this block, before SetActiveResearch works on
    // the same player.
    std::unique_lock lock(root->Workflow->Mu);
    root->Workflow->AddBuilding(entity::NewBuilding("lab", "research", 0, 0));
    root->Workflow->AddBuilding(entity::NewBuilding("mine", "producer", 0, 0));
    // The conveyor brings iron into the lab, so it belongs to the running research.
    ASSERT_TRUE(root->Workflow->AddConnection(entity::NewConnection("c", "mine", "lab", 0, 0, "iron")));
  }

  auto unknown = SetActiveResearch(log, cfg, *player, "nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "unknown tech: nope");
  auto refused = SetActiveResearch(log, cfg, *player, "advanced");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "prerequisite not unlocked: basics");

  EXPECT_EQ(player->ActiveResearch->TechID, "basics");
  EXPECT_EQ(player->ActiveResearch->Progress, 3);
  std::shared_lock lock(root->Workflow->Mu);
  // Still one connection: a refusal has to come before any conveyor is removed.
  EXPECT_EQ(root->Workflow->Connections.size(), 1u);
}

}  // namespace
}  // namespace veltra::rules
