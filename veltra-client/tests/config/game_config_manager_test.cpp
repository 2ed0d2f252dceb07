/*
 * Loads fixture folders through a manager and checks the published configuration, its version and
 * the log. LoadScenario takes folders in order, merges the files it can parse and publishes the
 * result under the next version, which Get then returns. A load that finds no usable file leaves
 * the published configuration in place. The tests that check log lines create a PlainLog before
 * the load and compare lines by position, so adding a file to the fixtures shifts their numbers.
 */
#include "internal/config/game_config_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace veltra::config {
namespace {

using test_support::PlainLog;

// The paths below are built from this one, so it has to be initialised first and stay on top.
const std::string kFixtures = std::string(VELTRA_FIXTURES_DIR) + "/config/game_data";
const std::string kBase = kFixtures + "/base/Configs";
const std::string kScenario = kFixtures + "/scenario/Configs";
const std::string kBrokenOnly = kFixtures + "/broken_only/Configs";
// This folder must not exist; the tests rely on the error from opening it.
const std::string kMissing = kFixtures + "/no_such_scenario/Configs";

TEST(GameConfigManagerTest, MergesFilesInNameOrderThenTheScenario) {
  PlainLog log;
  auto manager = NewGameConfigManager();
  ASSERT_TRUE(manager->LoadScenario({kBase, kScenario}));
  const auto cfg = manager->Get();
  ASSERT_TRUE(cfg);
  // A new manager starts counting at 1.
  EXPECT_EQ(cfg->Version, 1);

  const auto lines = log.Lines();
  // Five loaded files, one parse warning and the summary make seven. The ASSERT also keeps the
  // indexes below in range.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "[CONFIG] Loaded config file: Configs/01_items.yaml");
  // The refused file is reported in its place in the order and the load goes on with the next one.
  EXPECT_TRUE(lines[1].starts_with("[CONFIG] Warning: parse 02_broken.yaml: ")) << lines[1];
  EXPECT_EQ(lines[2], "[CONFIG] Loaded config file: Configs/03_more.yml");
  EXPECT_EQ(lines[3], "[CONFIG] Loaded config file: Configs/05_nameless.yaml");
  EXPECT_EQ(lines[4], "[CONFIG] Loaded config file: Configs/06_empty.yaml");
  EXPECT_EQ(lines[5], "[CONFIG] Loaded config file: Configs/01_scenario.yaml");
  // Only files that loaded are counted, so the broken one is missing from the 5. Definitions are
  // counted after merging: iron, copper and sand make 3, however often iron was defined.
  EXPECT_EQ(lines[6],
            "[CONFIG] Loaded scenario config v1 from 5 files (2 dirs): 3 resources, 0 recipes, 4 buildings, 2 techs");

  // The later file of a folder, then the scenario, replaces a definition.
  EXPECT_EQ(cfg->FindResource("iron")->Name, "铁 荒原");
  // The scenario doesn't touch copper, so the base definition remains.
  EXPECT_EQ(cfg->FindResource("copper")->Name, "铜");
  EXPECT_TRUE(cfg->FindResource("sand"));
  // Capitals in the extension, a text file and a sub-folder are skipped.
  for (const char* skipped : {"upper", "text", "nested"}) EXPECT_FALSE(cfg->FindResource(skipped)) << skipped;

  // The scenario's furnace replaces the base one whole: nothing is inherited.
  const BuildingDef* furnace = cfg->FindBuilding("furnace");
  ASSERT_TRUE(furnace);
  EXPECT_EQ(furnace->Name, "荒原熔炉");
  EXPECT_EQ(furnace->Type, "MANUFACTURER");
  EXPECT_EQ(furnace->GroupName, "荒原");
  EXPECT_FALSE(furnace->ProducerConfig);
  EXPECT_TRUE(furnace->BaseCost.empty());

  // Group names differ within one configuration: chest and storage carry the default group, basics
  // has its own, and the replaced furnace above has the scenario's.
  EXPECT_EQ(cfg->FindBuilding("chest")->GroupName, "默认分组");
  EXPECT_EQ(cfg->FindTech("storage")->GroupName, "默认分组");
  EXPECT_EQ(cfg->FindTech("basics")->GroupName, "基础");

  // The first non-empty stock list wins; the scenario cannot replace it.
  ASSERT_EQ(cfg->DefaultResources.size(), 1u);
  EXPECT_EQ(cfg->DefaultResources[0].ResourceID, "iron");
  EXPECT_EQ(cfg->DefaultResources[0].Amount, 10);

  // 01's block had no levels, so 03's replaced it; later blocks with levels do not.
  ASSERT_TRUE(cfg->Conveyor.Levels);
  EXPECT_EQ(cfg->Conveyor.Levels->at(1).Name, "基础传送带");
  EXPECT_EQ(cfg->Conveyor.Rules.MaxConnectionsPerBuilding, 3);
}

// Times are multiplied by 1000 during the load. A production time of zero or below is kept as it
// is, while a maintenance interval is converted in any case.
TEST(GameConfigManagerTest, ConvertsProducerTimesToMilliseconds) {
  PlainLog log;
  auto manager = NewGameConfigManager();
  ASSERT_TRUE(manager->LoadScenario({kBase}));
  // Held for the whole test, because furnace refers into this configuration and is read again
  // after the second load.
  const auto first = manager->Get();
  const ProducerConfig& furnace = *first->FindBuilding("furnace")->ProducerConfig;
  EXPECT_EQ(furnace.ProductionTime, 2000);
  EXPECT_EQ(furnace.Maintenance->Interval, 30000);
  const ProducerConfig& idle = *first->FindBuilding("idle_maker")->ProducerConfig;
  EXPECT_EQ(idle.ProductionTime, 0);
  EXPECT_EQ(idle.Maintenance->Interval, -2000) << "an interval is converted whatever its value";
  // Still -3, where the negative interval above became -2000.
  EXPECT_EQ(first->FindBuilding("backwards")->ProducerConfig->ProductionTime, -3);

  // A second load converts its own fresh copy once; the published one is untouched.
  ASSERT_TRUE(manager->LoadScenario({kBase}));
  // Converting an already converted time would give 2000000 here.
  EXPECT_EQ(manager->Get()->FindBuilding("furnace")->ProducerConfig->ProductionTime, 2000);
  EXPECT_EQ(furnace.ProductionTime, 2000);
}

TEST(GameConfigManagerTest, MissingScenarioFolderLoadsTheBaseWithTheNextVersion) {
  auto manager = NewGameConfigManager();
  {
    // Takes the lines of the first load and is gone before the next log is made, so that one
    // starts empty.
    PlainLog quiet;
    ASSERT_TRUE(manager->LoadScenario({kBase}));
  }
  PlainLog log;
  ASSERT_TRUE(manager->LoadScenario({kBase, kMissing}));
  const auto cfg = manager->Get();
  // A missing folder doesn't stop the load: the base is merged again and published as version 2.
  EXPECT_EQ(cfg->Version, 2);
  // The base's own final name for iron, with no scenario to replace it.
  EXPECT_EQ(cfg->FindResource("iron")->Name, "铁 v2");
  EXPECT_FALSE(cfg->FindResource("sand"));

  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 7u);  // the base's four files and one parse warning first
  EXPECT_EQ(lines[5], "[CONFIG] Warning: load dir " + kMissing + ": read dir " + kMissing + ": open " + kMissing +
                          ": No such file or directory");
  // The 2 dirs are the folders asked for, the missing one included; the files are those that
  // loaded.
  EXPECT_EQ(lines[6],
            "[CONFIG] Loaded scenario config v2 from 4 files (2 dirs): 2 resources, 0 recipes, 4 buildings, 2 techs");
}

TEST(GameConfigManagerTest, NothingLoadedKeepsThePublishedConfiguration) {
  PlainLog log;
  auto manager = NewGameConfigManager();
  EXPECT_FALSE(manager->Get());

  // Two ways to end up with nothing: a folder that can't be opened and one without a file that
  // parses.
  auto failed = manager->LoadScenario({kMissing, kBrokenOnly});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "no valid YAML config files found in [" + kMissing + " " + kBrokenOnly + "]");
  EXPECT_FALSE(manager->Get()) << "a failed first load publishes nothing";
  const auto lines = log.Lines();
  // Just the two warnings; a failed load writes no summary.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[CONFIG] Warning: load dir " + kMissing + ": ")) << lines[0];
  EXPECT_EQ(lines[1],
            "[CONFIG] Warning: parse bad.yaml: resources.iron.max_stack: expected an integer, got text \"many\" "
            "(line 2)");

  ASSERT_TRUE(manager->LoadScenario({kBase}));
  const auto published = manager->Get();
  failed = manager->LoadScenario({kMissing, kMissing + "2"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "no valid YAML config files found in [" + kMissing + " " + kMissing + "2]");
  // The very same object is still published, not an equal copy.
  EXPECT_EQ(manager->Get(), published);
  // The failed load before this one used up no number, so the first success is version 1.
  EXPECT_EQ(published->Version, 1);

  EXPECT_FALSE(manager->LoadScenario({})) << "no folder at all loads nothing";
  EXPECT_EQ(manager->Get(), published);
}

TEST(GameConfigManagerTest, PublishGivesTheNextVersion) {
  auto manager = NewGameConfigManager();
  GameConfig made;
  made.Version = 42;  // ignored: the manager numbers configurations itself
  made.Resources["ore"] = ResourceDef{.ID = "ore"};
  manager->Publish(made);
  EXPECT_EQ(manager->Get()->Version, 1);
  manager->Publish(made);
  // The same content published twice still gets a new number.
  EXPECT_EQ(manager->Get()->Version, 2);
  EXPECT_TRUE(manager->Get()->FindResource("ore"));
}

// Loads run one at a time and readers only ever see whole configurations.
TEST(GameConfigManagerTest, ConcurrentLoadsNumberVersionsInOrder) {
  // Loading the scenario alone gives 2 resources and 1 building, the sizes the reader expects in
  // each configuration it sees.
  PlainLog log;
  auto manager = NewGameConfigManager();
  constexpr int kLoaders = 4;
  constexpr int kLoadsEach = 5;
  std::atomic<bool> done{false};
  std::atomic<bool> bad_read{false};
  std::thread reader([&] {
    std::int64_t last = 0;
    // Reads continuously while the loaders publish, so it can meet a configuration at any moment
    // of a load.
    while (!done.load()) {
      const auto cfg = manager->Get();
      // Until the first load is published there is nothing to read.
      if (!cfg) continue;
      // The same version may be seen many times in a row, but it must never go back, and the sizes
      // must be those of a finished merge.
      if (cfg->Version < last || cfg->Resources.size() != 2 || cfg->Buildings.size() != 1) bad_read = true;
      last = cfg->Version;
    }
  });
  std::vector<std::thread> loaders;
  for (int i = 0; i < kLoaders; ++i) {
    loaders.emplace_back([&] {
      for (int j = 0; j < kLoadsEach; ++j) EXPECT_TRUE(manager->LoadScenario({kScenario}));
    });
  }
  for (auto& t : loaders) t.join();
  // Set only after all loaders are joined, so the reader runs during every load; without it the
  // reader's loop would not end and the join below would hang.
  done = true;
  reader.join();
  EXPECT_FALSE(bad_read);
  // 4 loaders with 5 loads each give 20. A lost or doubled number would leave a different last
  // version.
  EXPECT_EQ(manager->Get()->Version, kLoaders * kLoadsEach);
}

}  // namespace
}  // namespace veltra::config
