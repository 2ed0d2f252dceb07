/*
 * These tests check the Building entity: the state NewBuilding gives it, how ports are added and
 * removed, and that Clone makes an independent copy. Ports live in two ordered lists, inputs and
 * outputs, and the same port id may appear in both. The tests compare whole lists of ids, so a
 * change in port order fails as well.
 */
#include "internal/domain/entity/building.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::entity {
namespace {

TEST(BuildingTest, NewBuildingDefaults) {
  struct Case {
    std::string type;
    std::string storageMode;
  };
  // Only the exact type "storage_access" starts with the mode "store". The last row differs from
  // it just in its capitals and gets an empty mode, so the type is compared case-sensitively.
  for (const auto& tc : std::vector<Case>{{"producer", ""},
                                          {"storage_access", "store"},
                                          {"warehouse", ""},
                                          {"world_gate", ""},
                                          {"Storage_Access", ""}}) {
    SCOPED_TRACE(tc.type);
    auto b = NewBuilding("b1", tc.type, 1.5, -2);
    EXPECT_EQ(b->ID, "b1");
    EXPECT_EQ(b->Type, tc.type);
    EXPECT_EQ(b->X, 1.5);
    EXPECT_EQ(b->Y, -2);
    EXPECT_EQ(b->Level, 1);
    EXPECT_EQ(b->Status, "idle");
    EXPECT_EQ(b->StorageMode, tc.storageMode);
    EXPECT_TRUE(b->BuildingDefID.empty());
    EXPECT_TRUE(b->InputBuffer.empty());
    EXPECT_TRUE(b->InputPorts.empty());
    EXPECT_EQ(b->CraftProgress, 0);
    EXPECT_EQ(b->MaintenanceStartTime, 0);
  }
}

TEST(BuildingTest, RemovePort) {
  struct Case {
    std::string name;
    std::string port;
    // Says whether RemovePort should report that it removed something. The two lists after it are
    // the port ids expected to remain, in order.
    bool want;
    std::vector<std::string> inputs, outputs;
  };
  // Inputs p1 x p2, outputs x p3.
  const std::vector<Case> cases = {
      {"first input", "p1", true, {"x", "p2"}, {"x", "p3"}},
      {"in both lists: inputs only", "x", true, {"p1", "p2"}, {"x", "p3"}},
      {"output only", "p3", true, {"p1", "x", "p2"}, {"x"}},
      {"absent", "zz", false, {"p1", "x", "p2"}, {"x", "p3"}},
  };
  auto ids = [](const std::vector<PortConfig>& ports) {
    std::vector<std::string> out;
    for (const auto& p : ports) out.push_back(p.PortID);
    return out;
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // RemovePort changes the building, so each case starts with a new one. "x" is added to both
    // lists on purpose: a single call takes it out of the inputs and leaves the output of that
    // name, so a second call would be needed to remove both.
    auto b = NewBuilding("g", "world_gate", 0, 0);
    b->AddInputPort("p1", "iron", "m1");
    b->AddInputPort("x", "iron", "m2");
    b->AddInputPort("p2", "copper", "m3");
    b->AddOutputPort("x", "gold", "m4");
    b->AddOutputPort("p3", "coal", "m5");
    EXPECT_EQ(b->RemovePort(tc.port), tc.want);
    EXPECT_EQ(ids(b->InputPorts), tc.inputs);
    EXPECT_EQ(ids(b->OutputPorts), tc.outputs);
  }
}

TEST(BuildingTest, AddPortKeepsFields) {
  auto b = NewBuilding("g", "world_gate", 0, 0);
  b->AddOutputPort("p", "iron", "m");
  ASSERT_EQ(b->OutputPorts.size(), 1u);
  // PortConfig is compared as a whole, which would reveal two arguments stored in each other's
  // place.
  EXPECT_EQ(b->OutputPorts[0], (PortConfig{"p", "iron", "m"}));
}

TEST(BuildingTest, CloneSharesNothing) {
  auto b = NewBuilding("b", "producer", 3, 4);
  b->BuildingDefID = "def";
  b->InputBuffer["iron"] = 2;
  b->ConsumedResources["coal"] = 1;
  b->MaintenanceBuffer["oil"] = 7;
  b->AddInputPort("p", "iron", "m");
  b->MaintenancePaused = true;

  auto c = b->Clone();
  // The clone must be a different object, yet equal in value. Both checks come before the changes
  // below, which make the two differ on purpose.
  ASSERT_NE(c, b);
  EXPECT_EQ(*c, *b);
  // Changing, clearing and editing inside a list are each tried on the clone. If it shared a
  // buffer or the port list with the original, the original's old values would be lost.
  c->InputBuffer["iron"] = 99;
  c->MaintenanceBuffer.clear();
  c->InputPorts[0].ResourceID = "gold";
  EXPECT_EQ(b->InputBuffer.at("iron"), 2);
  EXPECT_EQ(b->MaintenanceBuffer.at("oil"), 7);
  EXPECT_EQ(b->InputPorts[0].ResourceID, "iron");
}

}  // namespace
}  // namespace veltra::entity
