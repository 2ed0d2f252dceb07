/*
 * These tests cover the stored on/off choice per scenario id: loading it from mods-config.json,
 * asking and changing it in memory, and saving it back. LoadModsConfig gives an object bound to
 * its file path, and changes reach the disk only through Save. A scenario that is not listed
 * counts as enabled, so several checks use a stored false to prove that an entry exists. Tests
 * that touch the disk work in a ScratchDir of their own.
 */
#include "internal/config/mods_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace veltra::config {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using test_support::ReadAll;
using test_support::ScratchDir;
using Entries = std::map<std::string, bool>;

ScenarioInfo Scenario(std::string id, bool required = false) {
  ScenarioInfo s;
  s.ID = std::move(id);
  s.Required = required;
  return s;
}

TEST(LoadModsConfigTest, MissingFileGivesAnEmptyListBoundToIt) {
  ScratchDir tmp;
  const auto cfg = LoadModsConfig(tmp.String());
  ASSERT_TRUE(cfg) << cfg.error().text;
  EXPECT_EQ((*cfg)->Path(), tmp.String() + "/mods-config.json");
  EXPECT_TRUE((*cfg)->Enabled().empty());
  EXPECT_TRUE((*cfg)->IsEnabled("anything", false));
  EXPECT_FALSE(fs::exists(tmp.Path() / "mods-config.json"));  // loading writes nothing
}

TEST(LoadModsConfigTest, FileContents) {
  const struct {
    const char* name;
    const char* text;
    Entries want;
  } accepted[] = {
      {"entries", R"({"enabled": {"b": false, "a": true}})", {{"a", true}, {"b", false}}},
      {"stale ids are kept", R"({"enabled": {"gone": false}, "other": 1})", {{"gone", false}}},
      {"null set", R"({"enabled": null})", {}},
      {"key case ignored", R"({"Enabled": {"x": false}})", {{"x", false}}},
      {"no set", "{}", {}},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.name);
    ScratchDir tmp;
    tmp.Write("mods-config.json", c.text);
    const auto cfg = LoadModsConfig(tmp.String());
    ASSERT_TRUE(cfg) << cfg.error().text;
    EXPECT_EQ((*cfg)->Enabled(), c.want);
  }

  // The texts fail for different reasons: broken syntax, a number where a flag belongs, a list in
  // place of the set, and a list as the whole document. Each error must name the file that could
  // not be parsed.
  for (const char* text : {"{not json", R"({"enabled": {"a": 1}})", R"({"enabled": []})", "[]"}) {
    SCOPED_TRACE(text);
    ScratchDir tmp;
    tmp.Write("mods-config.json", text);
    const auto cfg = LoadModsConfig(tmp.String());
    ASSERT_FALSE(cfg);
    EXPECT_THAT(cfg.error().text, HasSubstr("parse " + tmp.String() + "/mods-config.json: "));
  }
}

TEST(LoadModsConfigTest, UnreadableFileIsAnError) {
  ScratchDir tmp;
  // A folder with the file's name makes the path exist but not readable as a file. This must not
  // be taken for the missing-file case, which gives an empty list instead of an error.
  fs::create_directory(tmp.Path() / "mods-config.json");
  EXPECT_FALSE(LoadModsConfig(tmp.String()));
}

TEST(ModsConfigTest, IsEnabled) {
  const ModsConfig cfg("unused", {{"on", true}, {"off", false}});
  const struct {
    const char* id;
    bool required;
    // A required scenario is on even when the stored entry says false, and an id without an entry
    // is on as well. Only a stored false on a scenario that isn't required turns it off.
    bool want;
  } cases[] = {
      {"on", false, true},   {"off", false, false}, {"off", true, true},
      {"unlisted", false, true}, {"unlisted", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cfg.IsEnabled(c.id, c.required), c.want) << c.id << " required=" << c.required;
  }
}

TEST(ModsConfigTest, InitDefaultsEnablesRequiredAndUnlistedOnly) {
  ModsConfig cfg("unused", {{"kept-off", false}, {"forced", false}, {"gone", false}});
  // "forced" flips to true because it is required, "new" is added as true, and "kept-off" keeps
  // the stored choice. "gone" is not among the scenarios passed in, yet its entry survives.
  cfg.InitDefaults({Scenario("kept-off"), Scenario("forced", true), Scenario("new")});
  EXPECT_EQ(cfg.Enabled(),
            (Entries{{"kept-off", false}, {"forced", true}, {"gone", false}, {"new", true}}));

  // SetEnabled has to both overwrite an entry ("new") and create one ("added"). Without the new
  // entry, "added" would read as enabled.
  cfg.SetEnabled("new", false);
  cfg.SetEnabled("added", false);
  EXPECT_FALSE(cfg.IsEnabled("new", false));
  EXPECT_FALSE(cfg.IsEnabled("added", false));
}

TEST(ModsConfigTest, SaveWritesTheIndentedLayout) {
  ScratchDir tmp;
  // Neither folder level exists yet, so Save has to create the whole path before it can write.
  const std::string dir = tmp.String() + "/veltra-client/nested";
  ModsConfig cfg(ModsConfigPath(dir));
  ASSERT_TRUE(cfg.Save());
  EXPECT_EQ(ReadAll(cfg.Path()), "{\n  \"enabled\": {}\n}");

  cfg.InitDefaults({Scenario("zeta"), Scenario("alpha"), Scenario("<&>")});
  cfg.SetEnabled("zeta", false);
  ASSERT_TRUE(cfg.Save());
  EXPECT_EQ(ReadAll(cfg.Path()),
            "{\n"
            "  \"enabled\": {\n"
            "    \"\\u003c\\u0026\\u003e\": true,\n"
            "    \"alpha\": true,\n"
            "    \"zeta\": false\n"
            "  }\n"
            "}");
  EXPECT_FALSE(fs::exists(cfg.Path() + ".tmp"));

  const auto again = LoadModsConfig(dir);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->Enabled(), cfg.Enabled());
}

TEST(ModsConfigTest, FailedSaveKeepsTheChangeInMemory) {
  ScratchDir tmp;
  // A plain file takes the place of the config folder, so the folder can neither be created nor
  // written into.
  tmp.Write("blocker", "a file where the folder should be");
  ModsConfig cfg(ModsConfigPath(tmp.String() + "/blocker"));
  cfg.SetEnabled("a", false);
  const auto saved = cfg.Save();
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error().text, HasSubstr("blocker"));
  EXPECT_FALSE(cfg.IsEnabled("a", false));
}

TEST(ModsConfigTest, ConcurrentChangesAndSavesLeaveAWholeFile) {
  ScratchDir tmp;
  ModsConfig cfg(ModsConfigPath(tmp.String()));
  // The workers hold a reference to cfg, so cfg is declared first and is destroyed after them.
  std::vector<std::jthread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&cfg, t] {
      for (int i = 0; i < 25; ++i) {
        // The id joins worker and step number, so no two calls share an id and 4 * 25 = 100
        // entries must result.
        cfg.SetEnabled("mod" + std::to_string(t) + "_" + std::to_string(i), i % 2 == 0);
        (void)cfg.IsEnabled("mod0_0", false);
        EXPECT_TRUE(cfg.Save());
      }
    });
  }
  // Destroying a jthread joins it, so all saves are finished before the file is read. The count of
  // 100 also requires that no older snapshot is written over a newer one.
  workers.clear();
  const auto loaded = LoadModsConfig(tmp.String());
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_EQ((*loaded)->Enabled().size(), 100u);
}

}  // namespace
}  // namespace veltra::config
