/*
 * Checks that the hand-built state push is byte for byte what the JSON encoder makes of an equal
 * record, using a world with characters to escape, full and part-filled buffers, and buildings
 * without a gate's capacity.
 */
#include "internal/engine/state_sync.h"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>

#include "common/json/json.h"
#include "internal/domain/entity/building_kind.h"
#include "tests/support/engine/engine_rig.h"

namespace veltra::engine {
namespace {

using testing::EngineRig;

// The payload is written by hand for speed; it must be the very text the
// JSON writer makes of the same record.
TEST(EncodeStateUpdateTest, IsTheWritersTextOfTheRecord) {
  EngineRig rig;
  config::BuildingDef gate = testing::Def("gate");
  gate.WorldGateConfig = config::WorldGateConfig{4, 20};
  rig.AddDef(gate);
  rig.AddTech(testing::Tech("t", {testing::Amount("iron", 9), testing::Amount("copper", 3)}));
  // Progress is sent in whole cycles, so 2.9 is cut to 2; the total is 3, the smaller of the two
  // costs.
  rig.player->ActiveResearch = entity::ResearchProgress{"t", 0, 2.9};
  entity::Building& g = rig.Place("g<&>\"\\", entity::kKindWorldGate, "gate");
  // Reaching the capacity of 20 counts as full: iron at 20 is listed, tin at 1 is not.
  g.InputBuffer = {{"iron", 20}, {"铜", 30}, {"tin", 1}};
  g.OutputBuffer = {{"copper", 25}, {"zinc", 20}};
  g.Status = "working\n";
  rig.Place("plain", entity::kKindTrash, "none").InputBuffer = {{"iron", 1}};
  rig.Place("empty", entity::kKindProducer, "none");

  // The layout points at the world's buildings, so the lock is held until its last use.
  std::shared_lock lock(rig.root.Workflow->Mu);
  WorldLayout layout;
  Lay(layout, rig.cfg->Get(), *rig.root.Workflow);
  const std::string text = EncodeStateUpdate(*rig.cfg->Get(), *rig.player, rig.root, layout, 42);

  protocol::BuildingStateUpdate want{protocol::ActiveResearchState{2, "t", 3}, {}, 42, "p1_root"};
  for (const LaidBuilding& laid : layout.all) {
    protocol::BuildingState& s = want.buildings.emplace_back();
    s.id = laid.b->ID;
    s.status = laid.b->Status;
    if (laid.b == &g) {
      s.inputBufferFull = {"iron", "铜"};
      s.outputBufferFull = {"copper", "zinc"};
    }
  }
  EXPECT_EQ(text, json::Encode(want).value());
}

}  // namespace
}  // namespace veltra::engine
