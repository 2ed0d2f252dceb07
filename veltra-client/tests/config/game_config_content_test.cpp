// Loads the shipped game data the way a new game does (the base folder, then
// one scenario or mod) and checks what the content itself must keep true.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/game_config_manager.h"
#include "tests/support/scratch_dir.h"

namespace veltra::config {
namespace {

namespace fs = std::filesystem;

// VELTRA_SOURCE_DIR comes from the build. Objects at namespace scope are initialised from top to
// bottom, so this path must stay above kBaseConfigs, which is built from it.
const fs::path kResources = fs::path(VELTRA_SOURCE_DIR) / "resources";
const std::string kBaseConfigs = (kResources / "Data" / "Base" / "Configs").string();

// Every Configs folder beside the base game's: the scenarios and the mods.
std::vector<std::string> ShippedScenarioConfigs() {
  // The two parents are walked in turn and the result is sorted as a whole, so Data and Mods need
  // no order of their own.
  std::vector<std::string> dirs;
  for (const char* parent : {"Data", "Mods"}) {
    std::error_code ec;
    // With the error code, a parent folder that is missing or can't be opened gives an empty range
    // instead of an exception, and the other parent still counts.
    for (const auto& entry : fs::directory_iterator(kResources / parent, ec)) {
      if (entry.path().filename() == "Base") continue;
      // A plain file, or a folder without Configs, fails this test and is passed over.
      if (fs::is_directory(entry.path() / "Configs")) dirs.push_back((entry.path() / "Configs").string());
    }
  }
  // Directory iteration has no fixed order; sorting keeps the order of the test's rounds the same
  // on each machine.
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

// The engine's kind for a definition's type word; logistics words become warehouses.
std::string_view KindOf(std::string_view type) {
  // Keys and values view string literals, so they stay valid for the whole run and
  // CheckKindsPresent may keep the returned views in a set.
  static const std::map<std::string_view, std::string_view> kKinds = {
      {"RESEARCH", "research"},   {"STORAGE_ACCESS", "storage_access"}, {"WAREHOUSE", "warehouse"},
      {"STORAGE", "warehouse"},   {"WORLD_GATE", "world_gate"},         {"TRASH", "trash"},
      {"PRODUCER", "producer"},   {"LOGISTICS_STATION", "warehouse"},   {"CONVEYOR", "warehouse"},
      {"SPLITTER", "warehouse"},  {"PILER", "warehouse"},               {"SORTER", "warehouse"},
      {"MONITOR", "warehouse"},   {"DELIVERY", "warehouse"}};
  auto it = kKinds.find(type);
  // A type word missing from the table counts as a producer. MANUFACTURER, for example, falls
  // under the producer rules of CheckBuilding. The match is case-sensitive.
  return it == kKinds.end() ? "producer" : it->second;
}

// The fault text in CheckBuilding spells this number out as 6, so change both together.
constexpr std::int64_t kProducerBufferLimit = 6;

// Collects faults in a loaded configuration as readable lines instead of stopping at the first, so
// one run shows what a content author has to mend. Faults drives the private checks, which append
// to faults_. An object is meant for one call: a second would append the same lines again.
class ContentCheck {
 public:
  // Only a reference is kept, so the configuration must outlive this object.
  explicit ContentCheck(const GameConfig& cfg) : cfg_(cfg) {}

  std::vector<std::string> Faults() {
    CheckIds(cfg_.Resources, "resource");
    CheckIds(cfg_.Recipes, "recipe");
    CheckIds(cfg_.Buildings, "building");
    CheckIds(cfg_.TechTree, "tech");
    for (const auto& [key, r] : cfg_.Recipes) {
      const std::string where = "recipe " + key;
      Amounts(r.Inputs, where + " inputs");
      Amounts(r.Outputs, where + " outputs");
      // An absent list names no building and needs no check; the same holds for the other optional
      // fields below.
      if (r.RequiredBuilding) {
        for (const auto& b : *r.RequiredBuilding) Exists(cfg_.Buildings, b, where + " required_building");
      }
      if (r.UnlockTech) Exists(cfg_.TechTree, *r.UnlockTech, where + " unlock_tech");
    }
    for (const auto& [key, b] : cfg_.Buildings) CheckBuilding(key, b);
    for (const auto& [key, t] : cfg_.TechTree) {
      const std::string where = "tech " + key;
      Amounts(t.ResearchCost, where + " research_cost");
      if (t.Prerequisites) {
        for (const auto& p : *t.Prerequisites) Exists(cfg_.TechTree, p, where + " prerequisites");
      }
      if (t.Unlocks.Recipes) {
        for (const auto& r : *t.Unlocks.Recipes) Exists(cfg_.Recipes, r, where + " unlocks.recipes");
      }
      if (t.Unlocks.Buildings) {
        for (const auto& b : *t.Unlocks.Buildings) Exists(cfg_.Buildings, b, where + " unlocks.buildings");
      }
    }
    Amounts(cfg_.DefaultResources, "default_resources");
    if (cfg_.Conveyor.Levels) {
      for (const auto& [level, def] : *cfg_.Conveyor.Levels) {
        Amounts(def.BuildCost, "conveyor level " + std::to_string(level));
      }
    }
    // The cycle search runs after the loop that reports unknown prerequisites, so it can pass over
    // such names without a word.
    CheckPrerequisitesAcyclic();
    CheckKindsPresent();
    return faults_;
  }

 private:
  template <class Def>
  void CheckIds(const DefinitionMap<Def>& defs, const std::string& what) {
    // The map key is what other definitions refer to. Key iron with id iron2 gives the fault:
    // resource iron has id "iron2".
    for (const auto& [key, def] : defs) {
      if (def.ID != key) faults_.push_back(what + " " + key + " has id \"" + def.ID + "\"");
    }
  }

  template <class Def>
  void Exists(const DefinitionMap<Def>& defs, const std::string& id, const std::string& where) {
    if (!defs.contains(id)) faults_.push_back(where + " names unknown \"" + id + "\"");
  }

  // Zero and negative amounts are faults too. An entry with an unknown resource and amount 0 adds
  // two lines, one for each reason.
  void Amounts(const std::vector<ResourceAmount>& list, const std::string& where) {
    for (const auto& a : list) {
      Exists(cfg_.Resources, a.ResourceID, where);
      if (a.Amount <= 0) faults_.push_back(where + " has amount " + std::to_string(a.Amount) + " of " + a.ResourceID);
    }
  }

  void CheckBuilding(const std::string& key, const BuildingDef& b) {
    const std::string where = "building " + key;
    Amounts(b.BaseCost, where + " base_cost");
    for (const auto& [level, def] : b.Levels) Amounts(def.UpgradeCost, where + " level " + std::to_string(level));
    if (b.CollectorConfig && b.CollectorConfig->AvailableResources) {
      for (const auto& r : *b.CollectorConfig->AvailableResources) Exists(cfg_.Resources, r, where + " collector");
    }
    if (b.ProducerConfig) {
      const ProducerConfig& p = *b.ProducerConfig;
      Amounts(p.Inputs, where + " producer inputs");
      Amounts(p.Outputs, where + " producer outputs");
      if (p.Maintenance) Amounts(p.Maintenance->Resources, where + " maintenance");
      // The limit holds for the producer kind only. A building of another kind may carry a
      // producer block with larger amounts.
      if (KindOf(b.Type) == "producer") {
        // A producer's buffers hold at most 6 of a resource: a larger amount never runs.
        for (const auto* list : {&p.Inputs, &p.Outputs}) {
          for (const auto& a : *list) {
            // An amount of 6 still passes; 7 is the first to be reported.
            if (a.Amount > kProducerBufferLimit) {
              faults_.push_back(where + " needs " + std::to_string(a.Amount) + " " + a.ResourceID +
                                " per cycle, above the producer buffer of 6");
            }
          }
        }
        if (p.Outputs.empty()) faults_.push_back(where + " has a producer block without outputs");
      }
    }
    if (KindOf(b.Type) == "research" && !b.ResearchConfig) faults_.push_back(where + " is research without a block");
  }

  // Depth-first search over the prerequisites. A tech is open while its own prerequisites are
  // being visited and done once they all proved free of cycles, so shared prerequisites are walked
  // only once.
  void CheckPrerequisitesAcyclic() {
    enum class Mark { kNone, kOpen, kDone };
    std::map<std::string, Mark> marks;
    std::function<bool(const std::string&)> visit = [&](const std::string& id) {
      // A first visit creates the entry as kNone, the enum's zero value. Nested visits insert more
      // entries, which leaves references into a std::map valid.
      Mark& mark = marks[id];
      // Meeting an open tech means the path has come back to itself. If a needs b and b needs a,
      // visiting a opens a, then b, and then finds a still open.
      if (mark == Mark::kOpen) return false;
      if (mark == Mark::kDone) return true;
      mark = Mark::kOpen;
      // An unknown name has no definition to follow and is simply marked done.
      const TechDef* t = cfg_.FindTech(id);
      if (t && t->Prerequisites) {
        for (const auto& p : *t->Prerequisites) {
          if (!visit(p)) return false;
        }
      }
      marks[id] = Mark::kDone;
      return true;
    };
    for (const auto& entry : cfg_.TechTree) {
      if (!visit(entry.first)) {
        // The tech named here is where the search began; it may only lead to the cycle without
        // being part of it. One such line is enough, so the search stops.
        faults_.push_back("tech " + entry.first + " reaches a prerequisite cycle");
        return;
      }
    }
  }

  void CheckKindsPresent() {
    std::set<std::string_view> kinds;
    for (const auto& entry : cfg_.Buildings) {
      const BuildingDef& b = entry.second;
      const std::string_view kind = KindOf(b.Type);
      // A producer counts only when the tick can run it.
      if (kind != "producer" || (b.ProducerConfig && !b.ProducerConfig->Outputs.empty())) kinds.insert(kind);
    }
    // The check sees the merged configuration, so a building from the base game can supply a kind
    // that a scenario doesn't define itself.
    for (std::string_view kind : {"producer", "research", "warehouse", "storage_access", "trash", "world_gate"}) {
      if (!kinds.contains(kind)) faults_.push_back("no building of kind " + std::string(kind));
    }
  }

  const GameConfig& cfg_;
  std::vector<std::string> faults_;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text.append("\n  ").append(line);
  return text;
}

// The log is set up before the load so that it holds the load's lines. A failed ASSERT leaves only
// this helper, so the caller's loop goes on to its next folder.
void ExpectLoadsCleanly(const std::vector<std::string>& dirs) {
  test_support::PlainLog log;
  auto manager = NewGameConfigManager();
  auto loaded = manager->LoadScenario(dirs);
  ASSERT_TRUE(loaded) << loaded.error().text;
  std::vector<std::string> warnings;
  // A load can succeed although one of its files was refused, with only a warning in the log.
  // Success alone would therefore hide a broken file.
  for (const auto& line : log.Lines()) {
    if (line.find("Warning") != std::string::npos) warnings.push_back(line);
  }
  EXPECT_TRUE(warnings.empty()) << Joined(warnings);
  const auto faults = ContentCheck(*manager->Get()).Faults();
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

TEST(GameConfigContentTest, BaseGameLoadsCleanly) { ExpectLoadsCleanly({kBaseConfigs}); }

TEST(GameConfigContentTest, EveryScenarioAndModLoadsCleanlyOnTheBase) {
  const auto scenarios = ShippedScenarioConfigs();
  // Without this, an empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(scenarios.empty());
  for (const auto& dir : scenarios) {
    SCOPED_TRACE(dir);
    // Each scenario or mod is loaded alone on the base with a fresh manager, so none can lean on
    // definitions of another.
    ExpectLoadsCleanly({kBaseConfigs, dir});
  }
}

}  // namespace
}  // namespace veltra::config
