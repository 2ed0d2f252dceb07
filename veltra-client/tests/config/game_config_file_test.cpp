/*
 * Parses YAML texts with ParseGameConfigFile and checks the record or the error that comes back.
 * Accepted texts go through MustParse, which unwraps the record; the tests of refused texts call
 * the parser directly and compare its error. Together they fix three things: which value each key
 * fills, how an absent or null key differs from an empty list or block, and how an error names the
 * path and line of the key at fault. Each test builds its own texts and shares no state with the
 * others, so their order doesn't matter.
 */
#include "internal/config/game_config_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace veltra::config {
namespace {

// Unwraps a parse that has to succeed. On failure it records the parser's error and hands back an
// empty record, so the caller goes on, and a later at() on a definition throws instead of reading
// something invalid.
GameConfigFile MustParse(const std::string& text) {
  auto file = ParseGameConfigFile(text);
  // The error text may only be read when there is no value, hence the condition inside the
  // message.
  EXPECT_TRUE(file.has_value()) << (file ? "" : file.error().text);
  return file ? std::move(*file) : GameConfigFile{};
}

// One text fills each kind of block, all on a single furnace, so a key that is no longer read
// shows up as a default value or a missing block.
TEST(GameConfigFileTest, ReadsEveryDefinitionAndBlock) {
  // Names are not resolved at this stage: coal, copper and basics are defined nowhere in this text
  // and are accepted all the same. The last key belongs to no section and is ignored, whatever its
  // value.
  const auto file = MustParse(R"(
name: 冶炼
resources:
  iron: {id: iron, name: 铁矿, category: ore, icon: iron.png, max_stack: 100}
recipes:
  plate:
    id: plate
    name: 铁板
    category: smelting
    inputs: [{resource_id: iron, amount: 2}]
    outputs: [{resource_id: plate, amount: 1}]
    craft_time: 3
    required_building: [furnace]
    unlock_tech: smelting
    proliferator: 1
buildings:
  furnace:
    id: furnace
    name: 熔炉
    type: PRODUCER
    category: production
    category_priority: 2
    building_priority: 5
    description: hot
    icon: furnace.png
    bgcolor: "#111"
    bordercolor: "#222"
    base_cost: [{resource_id: iron, amount: 5}]
    levels:
      1: {rate_multiplier: 1, speed_multiplier: 1.5, capacity: 10, upgrade_cost: [{resource_id: iron, amount: 3}]}
      2: {capacity: 20}
    producer_config:
      inputs: [{resource_id: iron, amount: 2}]
      outputs: [{resource_id: plate, amount: 1}]
      production_time: 4
      maintenance: {resources: [{resource_id: coal, amount: 1}], interval: 30}
    collector_config: {available_resources: [iron, copper], base_rate: 0.5}
    manufacturer_config: {recipe_category: smelting, speed_multiplier: 2, input_slots: 2, output_slots: 1, buffer_size: 8}
    storage_access_config: {default_mode: store, transfer_rate: 7.5}
    research_config: {input_slots: 3, research_speed: 10, speed_multiplier: 2}
    warehouse_config: {base_capacity: 500}
    conveyor_config: {throughput: 12}
    world_gate_config: {max_ports: 4, buffer_size: 50}
    storage_config: {storage_capacity: 100}
    trash_config: {buffer_size: 30}
tech_tree:
  smelting:
    id: smelting
    name: 冶炼学
    description: melt things
    tier: 1
    research_cost: [{resource_id: plate, amount: 5}]
    research_time: 60
    prerequisites: [basics]
    unlocks: {recipes: [plate], buildings: [furnace]}
default_resources: [{resource_id: iron, amount: 20}]
conveyor:
  levels:
    1: {name: 基础传送带, throughput: 6, build_cost: [{resource_id: iron, amount: 1}]}
  rules: {max_connections_per_building: 8, allow_self_loop: true}
unrelated_key: [ignored, entirely]
)");
  EXPECT_EQ(file.Name, "冶炼");

  // The record is const, so at() is used throughout: a definition that wasn't read throws here.
  const ResourceDef& iron = file.Resources.at("iron");
  EXPECT_EQ(iron.ID, "iron");
  EXPECT_EQ(iron.Name, "铁矿");
  EXPECT_EQ(iron.Category, "ore");
  EXPECT_EQ(iron.Icon, "iron.png");
  EXPECT_EQ(iron.MaxStack, 100);

  const RecipeDef& plate = file.Recipes.at("plate");
  // An ASSERT guards the index, since reading element 0 of an empty vector is undefined. The same
  // pattern guards the optional blocks further down.
  ASSERT_EQ(plate.Inputs.size(), 1u);
  EXPECT_EQ(plate.Inputs[0].ResourceID, "iron");
  EXPECT_EQ(plate.Inputs[0].Amount, 2);
  EXPECT_EQ(plate.CraftTime, 3);
  // Comparing an optional with a plain value is true only if it is set and equal, so no separate
  // check for presence is needed.
  EXPECT_EQ(plate.RequiredBuilding, std::vector<std::string>{"furnace"});
  EXPECT_EQ(plate.UnlockTech, "smelting");
  EXPECT_EQ(plate.Proliferator, 1);

  const BuildingDef& furnace = file.Buildings.at("furnace");
  EXPECT_EQ(furnace.Type, "PRODUCER");
  EXPECT_EQ(furnace.CategoryPriority, 2);
  EXPECT_EQ(furnace.BuildingPriority, 5);
  EXPECT_EQ(furnace.BgColor, "#111");
  EXPECT_EQ(furnace.BorderColor, "#222");
  EXPECT_EQ(furnace.GroupName, "") << "the group name is given when merging";
  // Levels are keyed by number, not by position; at(1) and at(2) are the keys written in the text.
  ASSERT_EQ(furnace.Levels.size(), 2u);
  EXPECT_DOUBLE_EQ(furnace.Levels.at(1).SpeedMultiplier, 1.5);
  EXPECT_EQ(furnace.Levels.at(1).UpgradeCost.at(0).Amount, 3);
  // Level 2 gives only its capacity, so a level need not list its other fields.
  EXPECT_EQ(furnace.Levels.at(2).Capacity, 20);
  ASSERT_TRUE(furnace.ProducerConfig);
  // The parser keeps the 4 as written. Multiplying by 1000 is the manager's part, checked in the
  // manager's own tests.
  EXPECT_EQ(furnace.ProducerConfig->ProductionTime, 4) << "seconds until the load converts them";
  ASSERT_TRUE(furnace.ProducerConfig->Maintenance);
  EXPECT_EQ(furnace.ProducerConfig->Maintenance->Interval, 30);
  EXPECT_EQ(furnace.ProducerConfig->Maintenance->Resources.at(0).ResourceID, "coal");
  ASSERT_TRUE(furnace.CollectorConfig);
  EXPECT_EQ(furnace.CollectorConfig->AvailableResources, (std::vector<std::string>{"iron", "copper"}));
  EXPECT_DOUBLE_EQ(furnace.CollectorConfig->BaseRate, 0.5);
  // This field holds the manufacturer_config block; its name lacks the Config ending that the
  // other blocks have.
  ASSERT_TRUE(furnace.Manufacturer);
  EXPECT_EQ(furnace.Manufacturer->RecipeCategory, "smelting");
  EXPECT_DOUBLE_EQ(furnace.Manufacturer->SpeedMultiplier, 2.0);
  EXPECT_EQ(furnace.Manufacturer->BufferSize, 8);
  ASSERT_TRUE(furnace.StorageAccessConfig);
  EXPECT_DOUBLE_EQ(furnace.StorageAccessConfig->TransferRate, 7.5);
  ASSERT_TRUE(furnace.ResearchConfig);
  EXPECT_DOUBLE_EQ(furnace.ResearchConfig->ResearchSpeed, 10.0);
  ASSERT_TRUE(furnace.WarehouseConfig);
  EXPECT_EQ(furnace.WarehouseConfig->BaseCapacity, 500);
  ASSERT_TRUE(furnace.ConveyorConfig);
  EXPECT_DOUBLE_EQ(furnace.ConveyorConfig->Throughput, 12.0);
  ASSERT_TRUE(furnace.WorldGateConfig);
  EXPECT_EQ(furnace.WorldGateConfig->MaxPorts, 4);
  EXPECT_EQ(furnace.WorldGateConfig->BufferSize, 50);
  ASSERT_TRUE(furnace.StorageConfig);
  EXPECT_EQ(furnace.StorageConfig->StorageCapacity, 100);
  ASSERT_TRUE(furnace.TrashConfig);
  EXPECT_EQ(furnace.TrashConfig->BufferSize, 30);

  const TechDef& smelting = file.TechTree.at("smelting");
  EXPECT_EQ(smelting.Tier, 1);
  EXPECT_EQ(smelting.ResearchTime, 60);
  EXPECT_EQ(smelting.ResearchCost.at(0).ResourceID, "plate");
  EXPECT_EQ(smelting.Prerequisites, std::vector<std::string>{"basics"});
  EXPECT_EQ(smelting.Unlocks.Recipes, std::vector<std::string>{"plate"});
  EXPECT_EQ(smelting.Unlocks.Buildings, std::vector<std::string>{"furnace"});

  ASSERT_EQ(file.DefaultResources.size(), 1u);
  EXPECT_EQ(file.DefaultResources[0].Amount, 20);
  ASSERT_TRUE(file.Conveyor);
  // The conveyor block and its levels are optional separately, so both need a check before the
  // levels are read. A block may hold rules alone.
  ASSERT_TRUE(file.Conveyor->Levels);
  EXPECT_EQ(file.Conveyor->Levels->at(1).Name, "基础传送带");
  EXPECT_EQ(file.Conveyor->Levels->at(1).BuildCost.at(0).Amount, 1);
  EXPECT_EQ(file.Conveyor->Rules.MaxConnectionsPerBuilding, 8);
  EXPECT_TRUE(file.Conveyor->Rules.AllowSelfLoop);
}

// The difference matters when files are used later: an absent list says nothing, while an empty
// one is a value that was given. Optionals carry it, so a reader must test for presence before
// looking at the content.
TEST(GameConfigFileTest, KeepsAbsentApartFromEmpty) {
  const auto file = MustParse(R"(
recipes:
  bare: {id: bare}
  nulls: {id: nulls, unlock_tech: ~, required_building: ~}
  empties: {id: empties, unlock_tech: "", required_building: []}
buildings:
  plain: {id: plain, type: WAREHOUSE}
  blocks: {id: blocks, producer_config: {outputs: [{resource_id: a, amount: 1}]}, trash_config: {}, world_gate_config: ~}
tech_tree:
  bare: {id: bare}
  empties: {id: empties, prerequisites: [], unlocks: {recipes: []}}
)");
  // A key left out and a key set to ~ must end the same way, as no value at all.
  for (const char* key : {"bare", "nulls"}) {
    const RecipeDef& r = file.Recipes.at(key);
    EXPECT_FALSE(r.UnlockTech) << key;
    EXPECT_FALSE(r.RequiredBuilding) << key;
  }
  const RecipeDef& empties = file.Recipes.at("empties");
  EXPECT_EQ(empties.UnlockTech, "");
  // The list is set and has no entries; an unset optional would not equal an empty vector.
  EXPECT_EQ(empties.RequiredBuilding, std::vector<std::string>{});

  const BuildingDef& plain = file.Buildings.at("plain");
  // All ten optional blocks are tested in one condition, so a failure says that some block
  // appeared but not which one.
  EXPECT_FALSE(plain.ProducerConfig || plain.CollectorConfig || plain.Manufacturer || plain.StorageAccessConfig ||
               plain.ResearchConfig || plain.WarehouseConfig || plain.ConveyorConfig || plain.WorldGateConfig ||
               plain.StorageConfig || plain.TrashConfig);
  const BuildingDef& blocks = file.Buildings.at("blocks");
  ASSERT_TRUE(blocks.ProducerConfig);
  // A block that is present can itself lack an optional part: this producer block gives outputs
  // only.
  EXPECT_FALSE(blocks.ProducerConfig->Maintenance);
  EXPECT_TRUE(blocks.TrashConfig) << "an empty block is still a block";
  // A field left out of a block that is present reads as zero.
  EXPECT_EQ(blocks.TrashConfig->BufferSize, 0);
  EXPECT_FALSE(blocks.WorldGateConfig) << "a null block is no block";

  const TechDef& bare = file.TechTree.at("bare");
  EXPECT_FALSE(bare.Prerequisites);
  // The tech has no unlocks key at all. Unlocks is still there to be read, with both of its lists
  // unset.
  EXPECT_FALSE(bare.Unlocks.Recipes);
  EXPECT_FALSE(bare.Unlocks.Buildings);
  const TechDef& tech = file.TechTree.at("empties");
  EXPECT_EQ(tech.Prerequisites, std::vector<std::string>{});
  EXPECT_EQ(tech.Unlocks.Recipes, std::vector<std::string>{});
  // Within one unlocks mapping the two lists are independent: recipes was given as empty,
  // buildings was not given.
  EXPECT_FALSE(tech.Unlocks.Buildings);
}

// A name without content defines nothing and is no error. An empty mapping is skipped here as
// well, unlike the empty trash_config block in the test above, which stays a block.
TEST(GameConfigFileTest, SkipsDefinitionKeysWithoutValue) {
  const auto file = MustParse(R"(
resources:
  no_value:
  tilde: ~
  empty_mapping: {}
  gold: {id: gold}
recipes:
buildings: ~
tech_tree:
  later:
)");
  // Of the four keys only gold has content, so exactly one resource remains.
  ASSERT_EQ(file.Resources.size(), 1u);
  EXPECT_TRUE(file.Resources.contains("gold"));
  // A section with nothing after its colon or with ~ counts as empty. In tech_tree the section has
  // a key, but that key has no value.
  EXPECT_TRUE(file.Recipes.empty());
  EXPECT_TRUE(file.Buildings.empty());
  EXPECT_TRUE(file.TechTree.empty());
}

// Files without any known key are accepted and add nothing. Unknown keys such as version and
// author raise no error.
TEST(GameConfigFileTest, EmptyOrForeignFilesGiveAnEmptyRecord) {
  for (const char* text : {"", "# only a comment\n", "---\n", "version: 3\nauthor: someone\n"}) {
    const auto file = MustParse(text);
    EXPECT_TRUE(file.Name.empty() && file.Resources.empty() && file.Recipes.empty() && file.Buildings.empty() &&
                file.TechTree.empty() && file.DefaultResources.empty() && !file.Conveyor)
        << text;
  }
}

// Fixes which spellings of numbers are accepted. Signs, hexadecimal and octal with 0o are read as
// integers: 0x1F is 16 + 15 = 31 and 0o17 is 8 + 7 = 15.
TEST(GameConfigFileTest, ReadsNumbersAsWritten) {
  struct Case {
    std::string value;
    std::int64_t want;
  };
  // The last two values are the ends of the 64-bit range; one more than the upper end is refused
  // in the test of refusals. The !!int tag turns a quoted 12 into an integer, while a quoted
  // number without a tag is refused there.
  for (const Case& c : std::vector<Case>{{"42", 42},
                                         {"+7", 7},
                                         {"-3", -3},
                                         {"0x1F", 31},
                                         {"0o17", 15},
                                         {"!!int \"12\"", 12},
                                         {"9223372036854775807", INT64_MAX},
                                         {"-9223372036854775808", INT64_MIN}}) {
    // The value is pasted in without quotes, so the parser sees it exactly as a file would spell
    // it.
    const auto file = MustParse("resources: {r: {max_stack: " + c.value + "}}");
    EXPECT_EQ(file.Resources.at("r").MaxStack, c.want) << c.value;
  }
  struct FloatCase {
    std::string value;
    double want;
  };
  // A field for fractions also takes whole numbers, hexadecimal ones included, and a point with no
  // digit before or after it. The exponent is applied: -1.5e2 is -1.5 times 100, so -150.
  for (const FloatCase& c : std::vector<FloatCase>{{"2", 2.0}, {"0.25", 0.25}, {".5", 0.5}, {"-1.5e2", -150.0},
                                                   {"3.", 3.0}, {"1e3", 1000.0}, {"0x10", 16.0}}) {
    const auto file = MustParse("buildings: {b: {collector_config: {base_rate: " + c.value + "}}}");
    EXPECT_DOUBLE_EQ(file.Buildings.at("b").CollectorConfig->BaseRate, c.want) << c.value;
  }
  // A plain number or flag where a text is expected is taken as the text it spells.
  const auto file = MustParse("resources: {r: {name: 123, category: true}}");
  // The conversion goes one way only: a number may stand for a text, but a quoted text may not
  // stand for a number.
  EXPECT_EQ(file.Resources.at("r").Name, "123");
  EXPECT_EQ(file.Resources.at("r").Category, "true");
}

// A single wrong value refuses the whole file, and nothing of the rest is returned. The error
// gives the path of the key, what was expected and found, and the line, counted from 1.
TEST(GameConfigFileTest, RefusesTheWholeFileNamingTheKey) {
  struct Case {
    const char* what;
    std::string text;
    // Compared in full, so a change to the wording, the path or the line number fails the test.
    std::string error;  // the whole error text
  };
  const std::vector<Case> cases = {
      {"repeated top-level key", "name: a\nname: b\n", "name: key repeated (line 2)"},
      {"repeated definition", "resources:\n  iron: {id: iron}\n  iron: {id: iron2}\n",
       "resources.iron: key repeated (line 3)"},
      {"repeated key in a definition", "resources:\n  iron:\n    name: a\n    name: b\n",
       "resources.iron.name: key repeated (line 4)"},
      {"repeated level", "buildings:\n  b:\n    levels:\n      1: {}\n      01: {}\n",
       "buildings.b.levels.01: key repeated (line 5)"},
      {"quoted number for an integer", "resources:\n  iron: {max_stack: \"5\"}\n",
       "resources.iron.max_stack: expected an integer, got text \"5\" (line 2)"},
      {"text for an integer", "resources:\n  iron: {max_stack: lots}\n",
       "resources.iron.max_stack: expected an integer, got \"lots\" (line 2)"},
      {"fraction for an integer", "buildings:\n  b:\n    producer_config: {production_time: 1.5}\n",
       "buildings.b.producer_config.production_time: expected an integer, got \"1.5\" (line 3)"},
      {"integer too large", "resources:\n  iron: {max_stack: 9223372036854775808}\n",
       "resources.iron.max_stack: integer out of range, got \"9223372036854775808\" (line 2)"},
      {"list for a mapping", "buildings:\n  b:\n    producer_config: []\n",
       "buildings.b.producer_config: expected a mapping, got a list (line 3)"},
      {"list for the definitions", "resources: [iron]\n", "resources: expected a mapping, got a list (line 1)"},
      {"text for a definition", "resources:\n  iron: heavy\n",
       "resources.iron: expected a mapping, got \"heavy\" (line 2)"},
      {"mapping for a list", "recipes:\n  r:\n    inputs: {resource_id: a}\n",
       "recipes.r.inputs: expected a list, got a mapping (line 3)"},
      {"wrong type inside a list", "tech_tree:\n  t:\n    research_cost:\n      - {resource_id: a, amount: 1}\n"
                                   "      - {resource_id: b, amount: x}\n",
       "tech_tree.t.research_cost[1].amount: expected an integer, got \"x\" (line 5)"},
      {"text level key", "buildings:\n  b:\n    levels:\n      first: {}\n",
       "buildings.b.levels: expected an integer level, got \"first\" (line 4)"},
      {"fractional level key", "conveyor:\n  levels:\n    1.5: {}\n",
       "conveyor.levels: expected an integer level, got \"1.5\" (line 3)"},
      {"not a number", "buildings:\n  b:\n    collector_config: {base_rate: fast}\n",
       "buildings.b.collector_config.base_rate: expected a number, got \"fast\" (line 3)"},
      {"NaN", "buildings:\n  b:\n    research_config: {research_speed: .nan}\n",
       "buildings.b.research_config.research_speed: expected a finite number, got \".nan\" (line 3)"},
      {"infinity", "buildings:\n  b:\n    storage_access_config: {transfer_rate: .inf}\n",
       "buildings.b.storage_access_config.transfer_rate: expected a finite number, got \".inf\" (line 3)"},
      {"negative infinity", "buildings:\n  b:\n    manufacturer_config: {speed_multiplier: -.Inf}\n",
       "buildings.b.manufacturer_config.speed_multiplier: expected a finite number, got \"-.Inf\" (line 3)"},
      {"overflowing fraction", "buildings:\n  b:\n    conveyor_config: {throughput: 1e400}\n",
       "buildings.b.conveyor_config.throughput: expected a finite number, got \"1e400\" (line 3)"},
      {"not a flag", "conveyor:\n  rules: {allow_self_loop: yes}\n",
       "conveyor.rules.allow_self_loop: expected true or false, got \"yes\" (line 2)"},
      {"list for a text", "name: [a, b]\n", "name: expected a text, got a list (line 1)"},
      {"file is a list", "- a\n- b\n", "top level: expected a mapping, got a list (line 1)"},
      {"file is a text", "just words\n", "top level: expected a mapping, got \"just words\" (line 1)"},
  };
  for (const Case& c : cases) {
    auto file = ParseGameConfigFile(c.text);
    // An accepted text has no error to read, so the test ends here; a wrong message below only
    // gets recorded and the next case still runs.
    ASSERT_FALSE(file.has_value()) << c.what;
    EXPECT_EQ(file.error().text, c.error) << c.what;
  }
}

// These texts fail as YAML, before any key is looked at: an unclosed list, a second mapping on one
// line, an unclosed brace and a tab used as indentation.
TEST(GameConfigFileTest, RefusesBrokenYaml) {
  for (const char* text : {"resources: [a, b\n", "a: b: c\n", "{a: 1\n", "a:\n\t- tab\n"}) {
    auto file = ParseGameConfigFile(text);
    ASSERT_FALSE(file.has_value()) << text;
    // Only the mention of a line is required, so the wording of syntax errors may change without
    // failing this test.
    EXPECT_NE(file.error().text.find("line"), std::string::npos) << file.error().text;
  }
}

}  // namespace
}  // namespace veltra::config
