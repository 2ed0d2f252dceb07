/*
 * These tests merge small YAML texts into one GameConfig and check which file wins when several
 * set the same thing. MergeAll parses each text and merges the results in list order, so a later
 * entry in a test's list stands for a later config file. The last test skips parsing: it fills
 * producer times by hand and runs PostProcessConfig on them.
 */
#include "internal/config/game_config_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace veltra::config {
namespace {

// A text that fails to parse is reported with its error and left out, while the texts after it are
// still merged. A test may therefore go on to report further mismatches that stem from the one bad
// text.
GameConfig MergeAll(const std::vector<std::string>& texts) {
  GameConfig config;
  for (const auto& text : texts) {
    auto file = ParseGameConfigFile(text);
    EXPECT_TRUE(file) << (file ? "" : file.error().text);
    if (file) MergeConfigFile(config, std::move(*file));
  }
  return config;
}

TEST(GameConfigMergeTest, ConveyorBlockWithLevelsIsKept) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    bool hasLevels;
    std::int64_t maxConnections;
  };
  // Two rules are at work: a block without levels gives way to any later block, and a block with
  // levels stays. An empty mapping counts as having levels and null does not, so in the fourth
  // case the first file's limit of 1 holds although the second file brings levels too.
  const std::vector<Case> cases = {
      {"no block at all", {"name: a"}, false, 0},
      {"blocks without levels: the last one", {"conveyor: {rules: {max_connections_per_building: 1}}",
                                                "conveyor: {rules: {max_connections_per_building: 2}}"},
       false, 2},
      {"null levels count as none", {"conveyor: {levels: ~, rules: {max_connections_per_building: 1}}",
                                     "conveyor: {rules: {max_connections_per_building: 2}}"},
       false, 2},
      {"an empty levels mapping is levels", {"conveyor: {levels: {}, rules: {max_connections_per_building: 1}}",
                                             "conveyor: {levels: {1: {}}, rules: {max_connections_per_building: 2}}"},
       true, 1},
      {"a later block without levels cannot replace one with levels",
       {"conveyor: {levels: {1: {}}, rules: {max_connections_per_building: 1}}",
        "conveyor: {rules: {max_connections_per_building: 2}}"},
       true, 1},
  };
  for (const Case& c : cases) {
    const GameConfig config = MergeAll(c.files);
    EXPECT_EQ(config.Conveyor.Levels.has_value(), c.hasLevels) << c.what;
    EXPECT_EQ(config.Conveyor.Rules.MaxConnectionsPerBuilding, c.maxConnections) << c.what;
  }
}

// Neither an empty list nor a missing key claims the slot, so the third text sets the list. The
// fourth comes too late: its entry is neither appended nor swapped in, and the size stays 2.
TEST(GameConfigMergeTest, FirstNonEmptyDefaultResourcesWin) {
  const GameConfig config = MergeAll({"default_resources: []", "name: x",
                                      "default_resources: [{resource_id: a, amount: 1}, {resource_id: b, amount: 2}]",
                                      "default_resources: [{resource_id: c, amount: 3}]"});
  ASSERT_EQ(config.DefaultResources.size(), 2u);
  EXPECT_EQ(config.DefaultResources[0].ResourceID, "a");
  EXPECT_EQ(config.DefaultResources[1].Amount, 2);
}

// The second file repeats each id with most fields left out. A field-by-field merge would let the
// icon, trash config, tier and unlock tech of the first file show through.
TEST(GameConfigMergeTest, LaterDefinitionReplacesWholeWithItsGroupName) {
  const GameConfig config = MergeAll({
      "name: 一\nbuildings: {b: {id: b, icon: one.png, trash_config: {buffer_size: 5}}}\n"
      "tech_tree: {t: {id: t, tier: 3}}\nrecipes: {r: {id: r, unlock_tech: t}}",
      "name: ''\nbuildings: {b: {id: b}}\ntech_tree: {t: {id: t}}\nrecipes: {r: {id: r}}",
  });
  const BuildingDef& b = config.Buildings.at("b");
  EXPECT_EQ(b.GroupName, "默认分组") << "an empty name counts as none";
  EXPECT_TRUE(b.Icon.empty());
  EXPECT_FALSE(b.TrashConfig);
  EXPECT_EQ(config.TechTree.at("t").Tier, 0);
  EXPECT_EQ(config.TechTree.at("t").GroupName, "默认分组");
  EXPECT_FALSE(config.Recipes.at("r").UnlockTech);
}

// Seconds are multiplied by 1000 in a signed 64-bit value. 9'223'372'036'854'775 s is the largest
// whole number that fits, giving a result 807 below the maximum; one second more would pass it by
// 193 and must stop at the maximum.
TEST(GameConfigMergeTest, MillisecondsSaturateInsteadOfWrapping) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t seconds;
    std::int64_t productionMs;
    std::int64_t intervalMs;
  };
  for (const Case& c : std::vector<Case>{{9'223'372'036'854'775, 9'223'372'036'854'775'000, 9'223'372'036'854'775'000},
                                         {9'223'372'036'854'776, kMax, kMax},
                                         {kMax, kMax, kMax},
                                         {kMin, kMin, kMin}}) {
    // Each case needs a fresh config because PostProcessConfig writes the milliseconds back into
    // the fields that held the seconds.
    GameConfig config;
    config.Buildings["p"].ProducerConfig.emplace();
    config.Buildings["p"].ProducerConfig->ProductionTime = c.seconds;
    config.Buildings["p"].ProducerConfig->Maintenance.emplace().Interval = c.seconds;
    PostProcessConfig(config);
    const ProducerConfig& p = *config.Buildings["p"].ProducerConfig;
    EXPECT_EQ(p.ProductionTime, c.productionMs) << c.seconds;
    EXPECT_EQ(p.Maintenance->Interval, c.intervalMs) << c.seconds;
  }
}

}  // namespace
}  // namespace veltra::config
