// World, gate-port and conveyor requests on several connections while the
// tick runs over the same worlds. Meant for the ThreadSanitizer build as
// much as for the ordinary one: a lock taken out of order or a change made
// without the workflow lock shows up there.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "internal/config/game_config_manager.h"
#include "internal/domain/entity/building_kind.h"
#include "internal/engine/player_channel.h"
#include "internal/engine/tick_engine.h"
#include "internal/handler/workflow_handler.h"
#include "internal/handler/world_handler.h"
#include "internal/store/client_store.h"
#include "tests/support/fake_conn.h"

namespace veltra::handler {
namespace {

using test_support::FakeConn;

// Player p1 is always connected; pushes are dropped.
class BoundPlayerChannel : public engine::PlayerChannel {
 public:
  std::unordered_set<std::string> GetActivePlayerIDs() const override { return {"p1"}; }
  void SendToPlayer(const std::string&, std::uint32_t, std::string) override {}
};

json::Value Object(boost::json::object members) { return members; }

TEST(WorldRequestsConcurrencyTest, RequestsWhileTheTickRuns) {
  auto cfg = config::NewGameConfigManager();
  ASSERT_TRUE(cfg->LoadScenario({std::string(VELTRA_FIXTURES_DIR) + "/conveyor",
                                 std::string(VELTRA_FIXTURES_DIR) + "/world"}));
  auto store = store::NewClientStore(nullptr);
  auto player = store->CreateNewPlayer("p1", "alice", {{"iron", 100}});
  auto hub = std::make_shared<BoundPlayerChannel>();
  auto log = std::make_shared<logger::Logger>([](std::string_view) {}, [](std::string_view) {});
  auto worlds = NewWorldHandler(cfg, store, log);
  auto conveyors = NewWorkflowHandler(cfg, store, log);
  engine::TickEngine engine(cfg, store, hub, log);

  {
    auto root = player->GetRootWorld();
    std::unique_lock lock(root->Workflow->Mu);
    auto depot = entity::NewBuilding("depot", std::string(entity::kKindWarehouse), 0, 0);
    depot->BuildingDefID = "depot";
    root->Workflow->AddBuilding(depot);
  }

  std::atomic<int> running{2};
  std::jthread tick([&] {
    while (running > 0) engine.CountAndTick(200);
  });

  // Makes gates with ports fed from the depot, then tears them down again.
  // The other connection switches the same player's current world under its
  // feet, so any of these may fail; what stays must be whole.
  std::jthread gates([&] {
    FakeConn client("p1");
    for (int i = 0; i < 60; ++i) {
      worlds->HandleCreateWorldGate(client, Object({{"worldName", "w" + std::to_string(i)}}));
      const auto world = client.LastText("worldId");
      const auto gate = client.LastText("parentGateId");
      const auto entry = client.LastText("childGateId");
      worlds->HandleAddWorldGatePort(client,
                                     Object({{"buildingId", gate}, {"portType", "input"}, {"resourceId", "iron"}}));
      const auto port = client.LastText("portId");
      conveyors->HandleCreateConveyor(client, Object({{"sourceBuildingId", "depot"},
                                                      {"targetBuildingId", gate},
                                                      {"sourcePortIndex", 0},
                                                      {"targetPortIndex", 0},
                                                      {"resourceId", "iron"}}));
      worlds->HandleSwitchWorld(client, Object({{"worldId", world}}));
      worlds->HandleAddWorldGatePort(client,
                                     Object({{"buildingId", entry}, {"portType", "output"}, {"resourceId", "coal"}}));
      worlds->HandleSwitchWorld(client, Object({{"worldId", "p1_root"}}));
      if (i % 2 == 0) {
        worlds->HandleRemoveWorldGatePort(client, Object({{"buildingId", gate}, {"portId", port}}));
        worlds->HandleDeleteWorld(client, Object({{"worldId", world}}));
      }
    }
    --running;
  });

  // Another connection of the same player lists, switches and re-targets.
  std::jthread browse([&] {
    FakeConn client("p1");
    for (int i = 0; i < 300; ++i) {
      worlds->HandleGetWorlds(client, json::Value());
      const auto& list = client.Last().payload.at("worlds").as_array();
      const auto target = list[static_cast<std::size_t>(i) % list.size()].at("id").as_string();
      worlds->HandleSwitchWorld(client, Object({{"worldId", target}}));
      conveyors->HandleUpdateConveyorConfig(client, Object({{"connectionId", "none"}, {"resourceId", "iron"}}));
    }
    --running;
  });

  gates.join();
  browse.join();
  tick.join();

  // The current world exists, every surviving world hangs below a world
  // that still exists, and every gate port has its twin on the mirror gate.
  // Each world's gates are copied under its own lock alone, as a request
  // would, before the mirror's world is looked at.
  EXPECT_NE(player->GetCurrentWorld(), nullptr);
  const auto all = player->GetAllWorlds();
  EXPECT_GT(all.size(), 1u);
  auto hasTwin = [](const std::vector<entity::PortConfig>& twins, const entity::PortConfig& p) {
    for (const auto& q : twins) {
      if (q.PortID == p.MirrorPortID && q.MirrorPortID == p.PortID && q.ResourceID == p.ResourceID) return true;
    }
    return false;
  };
  for (const auto& w : all) {
    if (w->ParentWorldID) {
      EXPECT_NE(player->GetWorld(*w->ParentWorldID), nullptr) << w->ID;
    }
    std::vector<std::shared_ptr<entity::Building>> gatesHere;
    {
      std::shared_lock lock(w->Workflow->Mu);
      for (const auto& [id, b] : w->Workflow->Buildings) {
        if (b->Type == entity::kKindWorldGate) gatesHere.push_back(b->Clone());
      }
    }
    for (const auto& b : gatesHere) {
      auto other = player->GetWorld(b->LinkedWorldID);
      ASSERT_NE(other, nullptr) << b->ID;
      std::shared_lock otherLock(other->Workflow->Mu);
      const auto* mirror = other->Workflow->FindBuilding(b->MirrorBuildingID);
      ASSERT_NE(mirror, nullptr) << b->ID;
      for (const auto& p : b->InputPorts) EXPECT_TRUE(hasTwin(mirror->OutputPorts, p)) << p.PortID;
      for (const auto& p : b->OutputPorts) EXPECT_TRUE(hasTwin(mirror->InputPorts, p)) << p.PortID;
    }
  }
}

}  // namespace
}  // namespace veltra::handler
