/*
 * Checks how many units of iron a building may buffer on each side, by its kind, its definition
 * and, for research buildings, the player's active technology. Each case builds its own engine
 * rig, adds two technologies and optionally a definition, places one building and asks for both
 * capacities.
 */
#include "internal/rules/buffer_capacity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/engine/engine_rig.h"

namespace veltra::rules {
namespace {

using engine::testing::Amount;
using engine::testing::Def;
using engine::testing::EngineRig;

TEST(BufferCapacityTest, PerKindAndDefinition) {
  struct Case {
    std::string name;
    std::string_view kind;
    std::optional<config::BuildingDef> def;  // absent: no definition under the building's id
    std::optional<std::string> research;     // the player's active technology
    std::int64_t wantIn, wantOut;
  };
  config::BuildingDef producer = Def("d");
  producer.ProducerConfig = engine::testing::Producer({}, {Amount("iron", 1)}, 1000);
  config::BuildingDef gate = Def("d");
  gate.WorldGateConfig = config::WorldGateConfig{4, 20};
  config::BuildingDef trash = Def("d");
  trash.TrashConfig = config::TrashConfig{30};
  // The last two columns are the input and output capacity. A gate or trash definition with its
  // own block replaces the default of 100, here by 20 and 30, and trash has no output room at all.
  // Kinds without a rule of their own, and buildings whose definition is absent, get 6 on both
  // sides.
  const std::vector<Case> cases = {
      {"no definition", entity::kKindWarehouse, std::nullopt, std::nullopt, 6, 6},
      {"producer with block", entity::kKindProducer, producer, std::nullopt, 6, 6},
      {"producer without block", entity::kKindProducer, Def("d"), std::nullopt, 6, 6},
      {"research without research", entity::kKindResearch, Def("d"), std::nullopt, 100, 6},
      {"research of a listed cost", entity::kKindResearch, Def("d"), "t1", 200, 6},
      {"research of a cost without it", entity::kKindResearch, Def("d"), "t2", 100, 6},
      {"research of an unknown tech", entity::kKindResearch, Def("d"), "nope", 100, 6},
      {"research of an empty tech id", entity::kKindResearch, Def("d"), "", 100, 6},
      {"storage access", entity::kKindStorageAccess, Def("d"), std::nullopt, 1000, 1000},
      {"warehouse", entity::kKindWarehouse, Def("d"), std::nullopt, 50, 50},
      {"gate with block", entity::kKindWorldGate, gate, std::nullopt, 20, 20},
      {"gate without block", entity::kKindWorldGate, Def("d"), std::nullopt, 100, 100},
      {"trash with block", entity::kKindTrash, trash, std::nullopt, 30, 0},
      {"trash without block", entity::kKindTrash, Def("d"), std::nullopt, 100, 0},
      {"unknown kind", "collector", Def("d"), std::nullopt, 6, 6},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A fresh rig per case keeps one case's definition and research out of the next.
    EngineRig rig;
    // Iron is listed twice on purpose: the expected input capacity of 200 is 120 + 80, so taking
    // just the first entry would fail. For t2, which lists no iron, the capacity stays at 100.
    rig.AddTech(engine::testing::Tech("t1", {Amount("iron", 120), Amount("copper", 50), Amount("iron", 80)}));
    rig.AddTech(engine::testing::Tech("t2", {Amount("copper", 50)}));
    if (tc.def) rig.AddDef(*tc.def);
    if (tc.research) rig.player->ActiveResearch = entity::ResearchProgress{*tc.research, 0, 0};
    // The building always names definition "d"; when the case added none, this id leads nowhere.
    entity::Building& b = rig.Place("b", tc.kind, "d");
    const auto cfg = rig.cfg->Get();
    EXPECT_EQ(getInputBufferCapacity(*cfg, *rig.player, b, "iron"), tc.wantIn);
    // The output side takes no player, so active research cannot change it.
    EXPECT_EQ(getOutputBufferCapacity(*cfg, b, "iron"), tc.wantOut);
  }
}

}  // namespace
}  // namespace veltra::rules
