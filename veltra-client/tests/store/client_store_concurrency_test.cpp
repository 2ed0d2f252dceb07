// Snapshots taken while other tasks change the game, with the locks those
// tasks take in the server: the tick (workflow, then world, then player, and
// two workflows for a gate), a request handler (one workflow at a time) and
// loads that replace the player. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/domain/entity/connection.h"
#include "internal/savegame/codec.h"
#include "internal/savegame/manager.h"
#include "internal/store/client_store.h"
#include "tests/support/savegame/saves_folder.h"

namespace veltra::store {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kOrePerWorld = 1000;
constexpr int kWorlds = 4;
constexpr int kBuildings = 8;

std::string WorldKey(int i) { return i == 0 ? "p1_root" : "w" + std::to_string(i); }

// Every world holds kOrePerWorld ore between its inventory and its
// buildings' buffers; the research progress equals the number of unlocked
// technologies. Both hold whenever no lock is held.
std::shared_ptr<entity::Player> Seeded() {
  auto p = entity::NewPlayer("p1", "alice", "");
  p->ActiveResearch = entity::ResearchProgress{"t", 0, 0};
  for (int i = 0; i < kWorlds; ++i) {
    auto w = i == 0 ? p->GetRootWorld() : entity::NewWorld(WorldKey(i), "w", "p1", WorldKey(i - 1));
    w->Inventory["ore"] = kOrePerWorld;
    for (int b = 0; b < kBuildings; ++b) {
      w->Workflow->AddBuilding(entity::NewBuilding("b" + std::to_string(b), "warehouse", b, b));
    }
    for (int b = 1; b < kBuildings; ++b) {
      auto c = entity::NewConnection("c" + std::to_string(b), "b0", "b" + std::to_string(b), 0, b, "ore");
      EXPECT_TRUE(w->Workflow->AddConnection(c));
    }
    // Gates lead one way only: a pair leading both ways is no deadlock
    // (only the tick holds two workflow locks), but ThreadSanitizer's lock
    // graph would report the circle.
    if (i + 1 < kWorlds) {
      auto gate = entity::NewBuilding("gate", "world_gate", 0, 0);
      gate->LinkedWorldID = WorldKey(i + 1);
      w->Workflow->AddBuilding(gate);
    }
    if (i > 0) p->AddWorld(w);
  }
  return p;
}

// One tick-like pass over every world.
void TickPass(entity::Player& p, int round) {
  for (const auto& w : p.GetAllWorlds()) {
    std::unique_lock flow(w->Workflow->Mu);
    int n = 0;
    for (auto& [id, b] : w->Workflow->Buildings) {
      if (b->Type != "warehouse") continue;  // the handler's passing buildings hold no ore
      const std::int64_t step = (round + n++) % 3 + 1;
      if (w->RemoveResource("ore", step)) entity::AddAmount(b->InputBuffer, "ore", step);
      const std::int64_t in = entity::AmountOf(b->InputBuffer, "ore");
      entity::AddAmount(b->InputBuffer, "ore", -in);
      entity::AddAmount(b->OutputBuffer, "ore", in);
      if (round % 2 == 0) {
        const std::int64_t out = entity::AmountOf(b->OutputBuffer, "ore");
        entity::AddAmount(b->OutputBuffer, "ore", -out);
        w->AddResource("ore", out);
      }
    }
    {
      auto lock = p.WriteLock();
      if (p.ActiveResearch) {
        p.ActiveResearch->Progress += 1;
        p.UnlockedTechs["t" + std::to_string(p.UnlockedTechs.size())] = true;
      }
    }
    // A gate's world, then the linked world: only the tick holds two.
    auto gate = w->Workflow->FindBuilding("gate");
    if (auto linked = gate ? p.GetWorld(gate->LinkedWorldID) : nullptr) {
      std::unique_lock other(linked->Workflow->Mu);
      if (auto mirror = linked->Workflow->FindBuilding("b0")) mirror->Status = "t" + std::to_string(round);
    }
  }
}

// A request: one workflow lock at a time; buildings come and go with their
// conveyors, worlds with the player's lock.
void HandlerPass(entity::Player& p, int round) {
  auto w = p.GetCurrentWorld();
  if (!w) return;
  {
    std::unique_lock flow(w->Workflow->Mu);
    if (round % 2 == 0) {
      w->Workflow->AddBuilding(entity::NewBuilding("temp", "trash", 0, 0));
      EXPECT_TRUE(w->Workflow->AddConnection(entity::NewConnection("ct", "b1", "temp", 9, 0, "ore")));
    } else {
      w->Workflow->RemoveBuilding("temp");
    }
  }
  w->SetName("name " + std::to_string(round));
  if (round % 2 == 0) {
    p.AddWorld(entity::NewWorld("extra", "x", "p1", p.RootWorldID));
  } else {
    p.RemoveWorld("extra");
  }
}

void CheckRecord(const savegame::SavegameData& data) {
  const auto& pd = data.Player;
  ASSERT_TRUE(pd.ActiveResearch.has_value());
  EXPECT_EQ(pd.ActiveResearch->Progress, static_cast<double>(pd.UnlockedTechs.size()));
  for (const auto& [key, w] : pd.Worlds) {
    if (key == "extra") continue;
    std::int64_t total = w.Inventory.contains("ore") ? w.Inventory.at("ore") : 0;
    for (const auto& [id, b] : w.Workflow.Buildings) {
      if (b.InputBuffer.contains("ore")) total += b.InputBuffer.at("ore");
      if (b.OutputBuffer.contains("ore")) total += b.OutputBuffer.at("ore");
    }
    EXPECT_EQ(total, kOrePerWorld) << "torn copy of world " << key;
    for (const auto& [id, c] : w.Workflow.Connections) {
      EXPECT_TRUE(w.Workflow.Buildings.contains(c.SourceBuildingID)) << id;
      EXPECT_TRUE(w.Workflow.Buildings.contains(c.TargetBuildingID)) << id;
    }
  }
}

class ClientStoreConcurrencyTest : public savegame::testing::SavesFolder {};

TEST_F(ClientStoreConcurrencyTest, SnapshotsAreWholeWhileTheGameChanges) {
  auto mgr = savegame::NewManager(saves_);
  ASSERT_TRUE(mgr);
  auto store = NewClientStore(*mgr);
  store->SavePlayer(Seeded());
  auto seed = store->SnapshotForSave();
  ASSERT_TRUE(seed);
  ASSERT_TRUE((*mgr)->WriteSave("seed", "seed", *seed, 0));

  const auto deadline = Clock::now() + std::chrono::milliseconds(1500);
  std::atomic<int> snapshots{0};
  std::vector<std::jthread> tasks;
  tasks.emplace_back([&] {
    for (int round = 0; Clock::now() < deadline; ++round) {
      for (const auto& p : store->GetActivePlayers({"p1"})) TickPass(*p, round);
    }
  });
  tasks.emplace_back([&] {
    for (int round = 0; Clock::now() < deadline; ++round) {
      if (auto p = store->GetPlayer("p1")) HandlerPass(*p, round);
    }
  });
  tasks.emplace_back([&] {
    while (Clock::now() < deadline) {
      EXPECT_TRUE(store->LoadFromSave("seed"));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  for (int i = 0; i < 2; ++i) {
    tasks.emplace_back([&] {
      while (Clock::now() < deadline) {
        auto snap = store->SnapshotForSave();
        ASSERT_TRUE(snap) << snap.error().text;
        CheckRecord(*snap);
        EXPECT_TRUE(savegame::Encode(*snap));
        snapshots.fetch_add(1);
      }
    });
  }
  tasks.clear();
  EXPECT_GT(snapshots.load(), 0);
}

}  // namespace
}  // namespace veltra::store
