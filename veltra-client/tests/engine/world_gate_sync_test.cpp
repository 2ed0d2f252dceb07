#include "internal/engine/world_gate_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/engine/engine_rig.h"

namespace veltra::engine {
namespace {

using testing::EngineRig;

// A gate "g" in the root world paired with the entry gate "e" of a child world.
class WorldGateSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    child_ = entity::NewWorld("child", "子世界", "p1", std::string("p1_root"));
    rig_.player->AddWorld(child_);
    config::BuildingDef def = testing::Def("gate");
    def.WorldGateConfig = config::WorldGateConfig{4, 20};
    rig_.AddDef(def);
    g_ = &Gate("g", rig_.root, "child", "e");
    e_ = &Gate("e", *child_, "p1_root", "g");
  }
  entity::Building& Gate(std::string id, entity::World& w, std::string linked, std::string mirror) {
    entity::Building& b = rig_.Place(std::move(id), entity::kKindWorldGate, "gate", &w);
    b.LinkedWorldID = std::move(linked);
    b.MirrorBuildingID = std::move(mirror);
    return b;
  }
  void Sync() {
    std::vector<GateRef> gates;
    WorldLayouts layouts;
    processWorldGateSyncs(rig_.cfg->Get(), *rig_.player, rig_.player->GetAllWorlds(),
                          [](std::size_t) { return std::size_t{0}; }, layouts, gates);
  }

  EngineRig rig_;
  std::shared_ptr<entity::World> child_;
  entity::Building* g_ = nullptr;
  entity::Building* e_ = nullptr;
};

TEST_F(WorldGateSyncTest, SendsInputPortGoodsIntoTheMirrorUpToItsSize) {
  struct Case {
    std::string name;
    std::vector<std::string> inputPorts;  // resources of g's input ports
    bool outputPortOnly;                  // g has only an output port
    std::string gateDef;                  // g's definition id
    std::int64_t input, mirrorOut;
    std::int64_t wantInput, wantMirrorOut;
  };
  const std::vector<Case> cases = {
      {"fills the mirror to the size", {"iron"}, false, "gate", 30, 15, 25, 20},
      {"mirror full", {"iron"}, false, "gate", 30, 20, 30, 20},
      {"moves all that fits", {"iron"}, false, "gate", 4, 0, 0, 4},
      {"size 100 without definition", {"iron"}, false, "gone", 150, 0, 50, 100},
      {"no port moves nothing", {}, false, "gate", 30, 0, 30, 0},
      {"an output port alone moves nothing", {}, true, "gate", 30, 0, 30, 0},
      {"port of another resource", {"copper"}, false, "gate", 30, 0, 30, 0},
      {"two ports of one resource repeat the move", {"iron", "iron"}, false, "gate", 30, 15, 25, 20},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    g_->InputPorts.clear();
    g_->OutputPorts.clear();
    for (const auto& r : tc.inputPorts) g_->AddInputPort("port-" + r, r, "mirror-" + r);
    if (tc.outputPortOnly) g_->AddOutputPort("out", "iron", "mirror-out");
    g_->BuildingDefID = tc.gateDef;
    g_->InputBuffer = {{"iron", tc.input}};
    e_->OutputBuffer = {{"iron", tc.mirrorOut}};
    Sync();
    EXPECT_EQ(g_->InputBuffer["iron"], tc.wantInput);
    EXPECT_EQ(e_->OutputBuffer["iron"], tc.wantMirrorOut);
  }
}

TEST_F(WorldGateSyncTest, GoodsFlowBothWays) {
  g_->AddInputPort("down", "iron", "e-out");
  e_->AddInputPort("up", "plate", "g-out");
  g_->InputBuffer = {{"iron", 5}};
  e_->InputBuffer = {{"plate", 3}};
  Sync();
  EXPECT_EQ(e_->OutputBuffer["iron"], 5);
  EXPECT_EQ(g_->OutputBuffer["plate"], 3);
}

TEST_F(WorldGateSyncTest, BrokenAndSelfLinksAreSkipped) {
  struct Case {
    std::string name;
    std::string linked, mirror;
  };
  const std::vector<Case> cases = {
      {"linked world gone", "nowhere", "e"},
      {"mirror gone", "child", "nobody"},
      {"linked to its own world", "p1_root", "g2"},
      {"no linked world id", "", "e"},
      {"no mirror id", "child", ""},
  };
  entity::Building& g2 = rig_.Place("g2", entity::kKindWorldGate, "gate");
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    g_->InputPorts.clear();
    g_->AddInputPort("down", "iron", "x");
    g_->LinkedWorldID = tc.linked;
    g_->MirrorBuildingID = tc.mirror;
    g_->InputBuffer = {{"iron", 5}};
    e_->OutputBuffer.clear();
    g2.OutputBuffer.clear();
    Sync();  // must return, not wait on the lock it holds
    EXPECT_EQ(g_->InputBuffer["iron"], 5);
    EXPECT_TRUE(e_->OutputBuffer.empty());
    EXPECT_TRUE(g2.OutputBuffer.empty());
  }
}

// Thousands of gates into one world share one hold of the two locks, which
// lets readers in between slices: every gate still sends into its own
// mirror, and a reader of the world meanwhile sees each gate whole, whether
// it waits for the lock or reads quickly (a request on a network thread,
// which the hold lets in at its next slice or turns away). Meant for the
// ThreadSanitizer build as much as for the ordinary one.
TEST_F(WorldGateSyncTest, ManyGatesIntoOneWorldEachSendIntoTheirOwnMirror) {
  for (const bool quick : {false, true}) {
    SCOPED_TRACE(quick ? "quick reader" : "waiting reader");
    constexpr int kGates = 2 * 4096 + 3;
    const std::string round = quick ? "q" : "w";
    std::vector<entity::Building*> gates, mirrors;
    for (int i = 0; i < kGates; ++i) {
      const std::string id = round + std::to_string(i);
      gates.push_back(&Gate("g" + id, rig_.root, "child", "e" + id));
      mirrors.push_back(&Gate("e" + id, *child_, "p1_root", "g" + id));
      gates.back()->AddInputPort("down", "iron", "up");
      gates.back()->InputBuffer = {{"iron", i % 7 + 1}};
    }
    entity::WorkflowMutex& mu = rig_.root.Workflow->Mu;
    std::atomic<bool> done = false;
    std::jthread reader([&] {
      while (!done) {
        std::shared_lock lock(mu, std::defer_lock);
        if (!quick) {
          lock.lock();
        } else if (mu.TryLockSharedBriefly()) {
          lock = std::shared_lock(mu, std::adopt_lock);
        } else {
          continue;
        }
        const entity::Building* g = rig_.root.Workflow->FindBuilding("g" + round + "4100");
        ASSERT_NE(g, nullptr);
        EXPECT_GE(g->InputBuffer.at("iron"), 0);
      }
    });
    Sync();
    done = true;
    for (int i = 0; i < kGates; ++i) {
      ASSERT_EQ(gates[static_cast<std::size_t>(i)]->InputBuffer["iron"], 0) << i;
      ASSERT_EQ(mirrors[static_cast<std::size_t>(i)]->OutputBuffer["iron"], i % 7 + 1) << i;
    }
  }
}

}  // namespace
}  // namespace veltra::engine
