/*
 * Checks adding and removing ports on a world gate whose mirror gate stands in a linked sub-world.
 * Each port on one gate has a twin on the other, with the opposite direction and the same
 * resource, and each twin stores the other's id. The fixture builds the pair of gates anew for
 * every test, and the tests then read both gates' port lists back through the player's worlds.
 */
#include "internal/rules/gate_ports.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "internal/config/game_config.h"
#include "internal/domain/entity/port_config.h"
#include "internal/rules/world_gate_pair.h"
#include "internal/store/client_store.h"

namespace veltra::rules {
namespace {

// A player whose root world holds a gate leading down to a sub-world with
// its entry gate.
class GatePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = store::NewClientStore(nullptr);
    player_ = store_->CreateNewPlayer("p1", "alice", {});
    // The gate is placed in the new player's root world; the returned pair holds the ids by which
    // the helpers find both gates and the sub-world.
    auto pair = CreateWorldGate(config::GameConfig{}, *store_, "p1", "below", 0, 0);
    ASSERT_TRUE(pair) << pair.error().text;
    pair_ = *pair;
  }

  // Returns a copy of the list, so it stays valid after the shared lock is released. A missing
  // building gives an empty list, which looks the same as a gate without ports. The world itself
  // must exist, as its pointer is used unchecked.
  std::vector<entity::PortConfig> Ports(const std::string& worldID, const std::string& gateID, bool input) const {
    auto w = player_->GetWorld(worldID);
    std::shared_lock lock(w->Workflow->Mu);
    const auto* b = w->Workflow->FindBuilding(gateID);
    return b == nullptr ? std::vector<entity::PortConfig>{} : (input ? b->InputPorts : b->OutputPorts);
  }
  std::vector<entity::PortConfig> GatePorts(bool input) const {
    return Ports(player_->RootWorldID, pair_.parentGateId, input);
  }
  std::vector<entity::PortConfig> MirrorPorts(bool input) const {
    return Ports(pair_.worldId, pair_.childGateId, input);
  }
  // Takes away just the mirror gate and leaves the sub-world in place, so the two kinds of broken
  // link can be told apart.
  void RemoveMirror() const {
    auto sub = player_->GetWorld(pair_.worldId);
    std::unique_lock lock(sub->Workflow->Mu);
    sub->Workflow->RemoveBuilding(pair_.childGateId);
  }

  std::shared_ptr<store::ClientStore> store_;
  std::shared_ptr<entity::Player> player_;
  GatePair pair_;
};

TEST_F(GatePortTest, AddedPortsAreTwinsOfOppositeDirections) {
  auto in = AddGatePort(*store_, "p1", pair_.parentGateId, "input", "iron");
  auto out = AddGatePort(*store_, "p1", pair_.parentGateId, "output", "coal");
  ASSERT_TRUE(in && out);
  using Ports = std::vector<entity::PortConfig>;
  // An input on the parent gate shows up as an output on the mirror, with the two ids swapped.
  EXPECT_EQ(GatePorts(true), (Ports{{in->portId, "iron", in->mirrorPortId}}));
  EXPECT_EQ(GatePorts(false), (Ports{{out->portId, "coal", out->mirrorPortId}}));
  EXPECT_EQ(MirrorPorts(false), (Ports{{in->mirrorPortId, "iron", in->portId}}));
  EXPECT_EQ(MirrorPorts(true), (Ports{{out->mirrorPortId, "coal", out->portId}}));
}

TEST_F(GatePortTest, AddRefusalsLeaveNoPortBehind) {
  EXPECT_EQ(AddGatePort(*store_, "nobody", pair_.parentGateId, "input", "iron").error().text, "not authenticated");
  EXPECT_EQ(AddGatePort(*store_, "p1", "missing", "input", "iron").error().text, "world gate not found");
  // The mirror goes first and the sub-world second, since RemoveMirror needs the sub-world. Each
  // step gives its own error.
  RemoveMirror();
  EXPECT_EQ(AddGatePort(*store_, "p1", pair_.parentGateId, "input", "iron").error().text, "mirror building not found");
  // The parent gate was found before the refusal, so this shows that no half of a pair was left on
  // it.
  EXPECT_TRUE(GatePorts(true).empty());
  player_->RemoveWorld(pair_.worldId);
  EXPECT_EQ(AddGatePort(*store_, "p1", pair_.parentGateId, "input", "iron").error().text, "linked world not found");
  EXPECT_TRUE(GatePorts(true).empty());
}

TEST_F(GatePortTest, RemovingAPortTakesItsTwinAlong) {
  // A second pair of the other direction shows that the removal goes by port id and does not clear
  // the gate.
  auto kept = AddGatePort(*store_, "p1", pair_.parentGateId, "output", "coal");
  auto ids = AddGatePort(*store_, "p1", pair_.parentGateId, "input", "iron");
  ASSERT_TRUE(kept && ids);
  ASSERT_TRUE(RemoveGatePort(*store_, "p1", pair_.parentGateId, ids->portId));
  EXPECT_TRUE(GatePorts(true).empty());
  EXPECT_TRUE(MirrorPorts(false).empty());
  // The other pair stays.
  EXPECT_EQ(GatePorts(false).size(), 1u);
  ASSERT_EQ(MirrorPorts(true).size(), 1u);
  EXPECT_EQ(MirrorPorts(true)[0].PortID, kept->mirrorPortId);
  // A second removal of the same id is an error, not a silent success.
  EXPECT_EQ(RemoveGatePort(*store_, "p1", pair_.parentGateId, ids->portId).error().text, "port not found");
}

TEST_F(GatePortTest, AMissingMirrorDoesNotStopTheRemoval) {
  auto ids = AddGatePort(*store_, "p1", pair_.parentGateId, "input", "iron");
  ASSERT_TRUE(ids);
  RemoveMirror();
  // The parent's port must go even though its twin can no longer be reached; otherwise a broken
  // link could never be cleaned up.
  EXPECT_TRUE(RemoveGatePort(*store_, "p1", pair_.parentGateId, ids->portId));
  EXPECT_TRUE(GatePorts(true).empty());
}

}  // namespace
}  // namespace veltra::rules
