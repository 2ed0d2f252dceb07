// Ticks run while other threads do what the request handlers do. Meant for
// the ThreadSanitizer build as much as for the ordinary one.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/engine/pass_slices.h"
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

// Every walk of a world of this many mines, each feeding its own bin, is
// two slices of the tick's pass long.
constexpr std::size_t kMines = 2 * kPassSliceItems;

void AddMines(EngineRig& rig, entity::World& w, std::size_t mines) {
  std::unique_lock lock(w.Workflow->Mu);
  for (std::size_t i = 0; i < mines; ++i) {
    const std::string n = std::to_string(i);
    rig.Place("m" + n, entity::kKindProducer, "mine", &w);
    rig.Place("t" + n, entity::kKindTrash, "bin", &w);
    rig.Connect("c" + n, "m" + n, "t" + n, "ore", &w);
  }
}

// A root world of kMines mines and a child world of one, ticked once so
// every mine has output waiting.
struct LargeWorldRig : EngineRig {
  LargeWorldRig() {
    config::BuildingDef mine = testing::Def("mine");
    mine.ProducerConfig = testing::Producer({}, {Amount("ore", 1)}, 100);
    AddDef(mine);
    AddDef(testing::Def("bin"));
    player->AddWorld(child);
    AddMines(*this, root, kMines);
    AddMines(*this, *child, 1);
    Tick();
  }

  // Ticks once, starting `request` on a thread of its own as the pass over
  // the root world begins (and waiting until it has asked for its lock);
  // answers whether it was done when the first walk of that pass, two
  // slices, was over.
  bool TickWith(const std::function<void()>& request) {
    std::atomic<bool> asking = false, done = false;
    std::jthread probe;
    std::optional<bool> doneMidPass;
    int walks = 0;
    engine.SetRandomSource([&](std::size_t n) -> std::size_t {
      if (n != kMines) return 0;  // only the root world's walks are that long
      if (++walks == 1) {
        probe = std::jthread([&] {
          asking = true;
          request();
          done = true;
        });
        while (!asking) std::this_thread::yield();
        // Long enough for the probe to wait in the lock, if it must.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      } else if (walks == 2) {
        doneMidPass = done.load();
      }
      return 0;
    });
    Tick();
    if (probe.joinable()) probe.join();
    engine.SetRandomSource([](std::size_t) { return std::size_t{0}; });
    EXPECT_TRUE(doneMidPass.has_value());
    return doneMidPass.value_or(false);
  }

  std::shared_ptr<entity::World> child = entity::NewWorld("child", "子世界", "p1", std::string("p1_root"));
};

void Read(entity::World& w) {
  std::shared_lock lock(w.Workflow->Mu);
  EXPECT_NE(w.Workflow->FindBuilding("m0"), nullptr);
}
void Change(entity::World& w) {
  std::unique_lock lock(w.Workflow->Mu);
  auto b = entity::NewBuilding("late", std::string(entity::kKindTrash), 0, 0);
  b->BuildingDefID = "bin";
  w.Workflow->AddBuilding(std::move(b));
}
void SaveCopy(entity::World& w) { EXPECT_TRUE(w.Clone()); }

// What a request does while the tick's pass over a large world is under
// way: on that world a read gets in between the pass's slices, while a
// change and a save's copy wait for the whole pass; on another world
// nothing waits for it.
TEST(TickEngineConcurrencyTest, RequestsDuringAPassOfALargeWorld) {
  struct Case {
    const char* name;
    bool sameWorld;
    void (*request)(entity::World&);
    bool doneBeforePassEnds;
  };
  const Case cases[] = {
      {"read, same world", true, Read, true},
      {"change, same world", true, Change, false},
      {"save copy, same world", true, SaveCopy, false},
      {"read, other world", false, Read, true},
      {"change, other world", false, Change, true},
      {"save copy, other world", false, SaveCopy, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LargeWorldRig rig;
    entity::World& target = c.sameWorld ? rig.root : *rig.child;
    EXPECT_EQ(rig.TickWith([&] { c.request(target); }), c.doneBeforePassEnds);
  }
}

// A save's copy that waited for a pass is of the world after that pass, not
// of one part way through it.
TEST(TickEngineConcurrencyTest, SaveCopyDuringAPassIsOfTheWorldAfterIt) {
  LargeWorldRig rig;
  std::shared_ptr<entity::World> copy;
  rig.TickWith([&] { copy = rig.root.Clone(); });
  ASSERT_TRUE(copy);
  std::shared_lock lock(rig.root.Workflow->Mu);
  ASSERT_EQ(copy->Workflow->Buildings.size(), rig.root.Workflow->Buildings.size());
  for (const auto& [id, b] : rig.root.Workflow->Buildings) {
    const entity::Building* twin = copy->Workflow->FindBuilding(id);
    ASSERT_NE(twin, nullptr) << id;
    EXPECT_EQ(*twin, *b) << id;
  }
}

}  // namespace
}  // namespace veltra::engine
