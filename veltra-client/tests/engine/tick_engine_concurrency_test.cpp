// Ticks run while other threads do what the request handlers do. Meant for
// the ThreadSanitizer build as much as for the ordinary one.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "internal/engine/tick_engine.h"
#include "tests/support/engine/engine_rig.h"

namespace veltra::engine {
namespace {

using testing::Amount;
using testing::EngineRig;

// Gives a world one of every kind, joined by conveyors.
void Furnish(entity::World& w, const std::string& prefix) {
  std::unique_lock lock(w.Workflow->Mu);
  auto place = [&](const std::string& id, std::string_view kind, const std::string& def) {
    auto b = entity::NewBuilding(prefix + id, std::string(kind), 0, 0);
    b->BuildingDefID = def;
    w.Workflow->AddBuilding(b);
  };
  place("mine", entity::kKindProducer, "mine");
  place("smelter", entity::kKindProducer, "smelter");
  place("wh", entity::kKindWarehouse, "wh");
  place("sa", entity::kKindStorageAccess, "sa");
  place("lab", entity::kKindResearch, "lab");
  place("trash", entity::kKindTrash, "trash");
  std::int64_t port = 0;
  auto connect = [&](const std::string& from, const std::string& to, const std::string& r) {
    (void)w.Workflow->AddConnection(
        entity::NewConnection(prefix + from + to, prefix + from, prefix + to, port++, 0, r));
  };
  connect("mine", "smelter", "ore");
  connect("smelter", "wh", "plate");
  connect("wh", "lab", "plate");
  connect("wh", "trash", "plate");
  w.Workflow->FindBuilding(prefix + "sa")->ResourceFilter = "plate";
  w.Workflow->FindBuilding(prefix + "sa")->StorageMode = "take";
  connect("sa", "trash", "plate");
}

TEST(TickEngineConcurrencyTest, TicksWhileHandlersChangeTheWorlds) {
  EngineRig rig;
  config::BuildingDef mine = testing::Def("mine");
  mine.ProducerConfig = testing::Producer({}, {Amount("ore", 2)}, 100);
  mine.ProducerConfig->Maintenance = config::MaintenanceConfig{{Amount("coal", 1)}, 50};
  rig.AddDef(mine);
  config::BuildingDef smelter = testing::Def("smelter");
  smelter.ProducerConfig = testing::Producer({Amount("ore", 1)}, {Amount("plate", 1)}, 50);
  rig.AddDef(smelter);
  rig.AddDef(testing::Def("wh"));
  rig.AddDef(testing::Def("sa"));
  rig.AddDef(testing::Def("trash"));
  config::BuildingDef lab = testing::Def("lab");
  lab.ResearchConfig = config::ResearchConfig{1, 0, 1};
  rig.AddDef(lab);
  rig.AddDef(testing::Def("gate"));
  rig.AddTech(testing::Tech("t", {Amount("plate", 3)}));

  auto child = entity::NewWorld("child", "子世界", "p1", std::string("p1_root"));
  rig.player->AddWorld(child);
  Furnish(rig.root, "r-");
  Furnish(*child, "c-");
  // A gate pair between the two worlds, each with goods waiting to cross.
  auto gate = [](entity::World& w, const std::string& id, const std::string& linked, const std::string& mirror,
                 const std::string& port, const std::string& mirrorPort) {
    std::unique_lock lock(w.Workflow->Mu);
    auto g = entity::NewBuilding(id, std::string(entity::kKindWorldGate), 0, 0);
    g->BuildingDefID = "gate";
    g->LinkedWorldID = linked;
    g->MirrorBuildingID = mirror;
    g->AddInputPort(port, "plate", mirrorPort);
    g->InputBuffer["plate"] = 1000;
    w.Workflow->AddBuilding(g);
  };
  gate(rig.root, "g", "child", "e", "down", "up");
  gate(*child, "e", "p1_root", "g", "up", "down");
  rig.root.AddResource("coal", 1'000'000);
  child->AddResource("coal", 1'000'000);

  std::atomic<bool> done{false};
  std::vector<std::jthread> workers;
  const std::vector<std::shared_ptr<entity::World>> worlds = {rig.player->GetRootWorld(), child};

  // Building and conveyor requests.
  workers.emplace_back([&] {
    for (int i = 0; !done; ++i) {
      auto& w = *worlds[i % 2];
      std::unique_lock lock(w.Workflow->Mu);
      const std::string id = "tmp" + std::to_string(i % 7);
      if (w.Workflow->FindBuilding(id)) {
        w.Workflow->RemoveBuilding(id);
      } else {
        auto b = entity::NewBuilding(id, std::string(i % 3 ? entity::kKindTrash : entity::kKindProducer), 0, 0);
        b->BuildingDefID = i % 3 ? "trash" : "smelter";
        w.Workflow->AddBuilding(b);
        const std::string source = (i % 2 ? "r-" : "c-") + std::string("wh");
        (void)w.Workflow->AddConnection(entity::NewConnection("conn" + id, source, id, 100 + i % 7, 0, "plate"));
      }
    }
  });
  // Inventory changes.
  workers.emplace_back([&] {
    for (int i = 0; !done; ++i) {
      auto& w = *worlds[i % 2];
      w.AddResource("plate", 3);
      (void)w.RemoveResource("plate", 2);
      (void)w.GetInventory();
    }
  });
  // Research requests, world switches and full syncs.
  workers.emplace_back([&] {
    for (int i = 0; !done; ++i) {
      {
        auto lock = rig.player->WriteLock();
        if (!rig.player->ActiveResearch) rig.player->ActiveResearch = entity::ResearchProgress{"t", 0, 0};
        if (i % 5 == 0) rig.player->UnlockedTechs.clear();
      }
      (void)rig.player->SetCurrentWorld(i % 2 ? "child" : "p1_root");
      auto w = rig.player->GetCurrentWorld();
      std::shared_lock lock(w->Workflow->Mu);
      for (const auto& [id, b] : w->Workflow->Buildings) (void)b->Status.size();
    }
  });
  // Saves.
  workers.emplace_back([&] {
    while (!done) (void)rig.player->Snapshot();
  });

  for (int i = 0; i < 300; ++i) rig.Tick(i % 4 == 0 ? 1000 : 50);
  done = true;
  workers.clear();

  EXPECT_EQ(rig.engine.TickCounter(), 300u);
  EXPECT_GT(rig.hub->Count(), 0u);
}

}  // namespace
}  // namespace veltra::engine
