#include "internal/domain/entity/player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

namespace veltra::entity {
namespace {

TEST(PlayerTest, NewPlayer) {
  auto p = NewPlayer("p1", "alice", "");
  EXPECT_EQ(p->ID, "p1");
  EXPECT_EQ(p->Username, "alice");
  EXPECT_EQ(p->RootWorldID, "p1_root");
  EXPECT_EQ(p->CurrentWorldID, "p1_root");
  ASSERT_EQ(p->Worlds.size(), 1u);
  auto root = p->GetRootWorld();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, p->GetCurrentWorld());
  EXPECT_EQ(root->ID, "p1_root");
  EXPECT_EQ(root->GetName(), "主世界");
  EXPECT_EQ(root->PlayerID, "p1");
  EXPECT_FALSE(root->ParentWorldID.has_value());
  EXPECT_TRUE(p->UnlockedTechs.empty());
  EXPECT_TRUE(p->UnlockedRecipes.empty());
  EXPECT_TRUE(p->UnlockedBuildings.empty());
  EXPECT_TRUE(p->AppliedUpgrades.empty());
  EXPECT_FALSE(p->ActiveResearch.has_value());
  EXPECT_TRUE(p->Token.empty());
}

TEST(PlayerTest, WorldOperations) {
  auto p = NewPlayer("p1", "alice", "");
  auto child = NewWorld("c", "子世界", "p1", std::string("p1_root"));
  p->AddWorld(child);
  p->AddWorld(nullptr);
  EXPECT_EQ(p->GetWorld("c"), child);
  EXPECT_EQ(p->GetWorld("missing"), nullptr);
  EXPECT_EQ(p->GetAllWorlds().size(), 2u);

  EXPECT_FALSE(p->SetCurrentWorld("missing"));
  EXPECT_EQ(p->CurrentWorldID, "p1_root");
  EXPECT_TRUE(p->SetCurrentWorld("c"));
  EXPECT_EQ(p->GetCurrentWorld(), child);

  // Replacing under the same id keeps one entry.
  auto again = NewWorld("c", "renamed", "p1", std::string("p1_root"));
  p->AddWorld(again);
  EXPECT_EQ(p->GetAllWorlds().size(), 2u);
  EXPECT_EQ(p->GetWorld("c"), again);

  // The current world can be removed; the caller makes another current.
  EXPECT_TRUE(p->RemoveWorld("c"));
  EXPECT_FALSE(p->RemoveWorld("c"));
  EXPECT_EQ(p->GetCurrentWorld(), nullptr);
  // A task still holding the removed world works on a detached object.
  child->AddResource("iron", 1);
  EXPECT_EQ(child->GetResourceAmount("iron"), 1);
}

std::shared_ptr<Player> RichPlayer() {
  auto p = NewPlayer("p1", "alice", "pw");
  p->Token = "tok";
  p->UnlockedTechs["t1"] = true;
  p->AppliedUpgrades["u"] = false;
  p->ActiveResearch = ResearchProgress{"t2", 0, 3};
  auto root = p->GetRootWorld();
  root->AddResource("iron", 4);
  auto b = NewBuilding("b", "producer", 1, 2);
  b->OutputBuffer["iron"] = 6;
  root->Workflow->AddBuilding(b);
  auto child = NewWorld("c", "子世界", "p1", std::string("p1_root"));
  p->AddWorld(child);
  return p;
}

TEST(PlayerTest, SnapshotCopiesEverything) {
  auto p = RichPlayer();
  auto s = p->Snapshot();
  EXPECT_EQ(s->ID, "p1");
  EXPECT_EQ(s->Username, "alice");
  EXPECT_EQ(s->Password, "pw");
  EXPECT_EQ(s->Token, "tok");
  EXPECT_EQ(s->RootWorldID, "p1_root");
  EXPECT_EQ(s->CurrentWorldID, "p1_root");
  EXPECT_EQ(s->UnlockedTechs, p->UnlockedTechs);
  EXPECT_EQ(s->AppliedUpgrades, p->AppliedUpgrades);
  EXPECT_EQ(s->ActiveResearch, p->ActiveResearch);
  ASSERT_EQ(s->Worlds.size(), 2u);
  for (const auto& [id, w] : p->Worlds) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(s->Worlds.contains(id));
    EXPECT_NE(s->Worlds.at(id), w);
    EXPECT_EQ(s->Worlds.at(id)->ID, w->ID);
  }
  EXPECT_EQ(s->GetRootWorld()->GetResourceAmount("iron"), 4);
  EXPECT_EQ(s->GetWorld("c")->ParentWorldID, "p1_root");
  EXPECT_FALSE(NewPlayer("q", "", "")->Snapshot()->ActiveResearch.has_value());
}

TEST(PlayerTest, SnapshotAndLivePlayerAreIndependent) {
  auto p = RichPlayer();
  auto s = p->Snapshot();

  s->GetRootWorld()->AddResource("iron", 100);
  s->GetRootWorld()->Workflow->FindBuilding("b")->OutputBuffer["iron"] = 0;
  s->UnlockedTechs["t9"] = true;
  s->ActiveResearch->Progress = 50;
  s->RemoveWorld("c");
  EXPECT_EQ(p->GetRootWorld()->GetResourceAmount("iron"), 4);
  EXPECT_EQ(p->GetRootWorld()->Workflow->FindBuilding("b")->OutputBuffer.at("iron"), 6);
  EXPECT_FALSE(p->UnlockedTechs.contains("t9"));
  EXPECT_EQ(p->ActiveResearch->Progress, 3);
  EXPECT_NE(p->GetWorld("c"), nullptr);

  auto s2 = p->Snapshot();
  p->GetRootWorld()->AddResource("iron", 1);
  p->GetRootWorld()->Workflow->FindBuilding("b")->Status = "working";
  p->AppliedUpgrades["u2"] = true;
  p->ActiveResearch.reset();
  p->SetCurrentWorld("c");
  EXPECT_EQ(s2->GetRootWorld()->GetResourceAmount("iron"), 4);
  EXPECT_EQ(s2->GetRootWorld()->Workflow->FindBuilding("b")->Status, "idle");
  EXPECT_FALSE(s2->AppliedUpgrades.contains("u2"));
  EXPECT_TRUE(s2->ActiveResearch.has_value());
  EXPECT_EQ(s2->CurrentWorldID, "p1_root");
}

// The tick holds a world's workflow lock for writing and takes the world's
// and the player's locks inside it; snapshots taken meanwhile must neither
// wait forever nor make the tick wait forever.
TEST(PlayerTest, SnapshotDuringTickNeverDeadlocks) {
  auto p = RichPlayer();
  std::atomic<bool> stop{false};
  std::atomic<int> snapshots{0};
  std::thread tick([&] {
    // On a busy machine the tick could otherwise be done before the first
    // snapshot starts, and nothing would run side by side.
    while (snapshots == 0) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
      for (const auto& w : p->GetAllWorlds()) {
        std::unique_lock flow(w->Workflow->Mu);
        w->AddResource("iron", 1);
        if (w->RemoveResource("iron", 1)) w->AddResource("copper", 1);
        auto lock = p->WriteLock();
        if (p->ActiveResearch) p->ActiveResearch->Progress += 1;
      }
    }
    stop = true;
  });
  while (!stop) {
    auto s = p->Snapshot();
    EXPECT_EQ(s->Worlds.size(), 2u);  // no ASSERT: the tick thread must still be joined
    ++snapshots;
  }
  tick.join();
  EXPECT_GT(snapshots, 0);
  EXPECT_EQ(p->GetRootWorld()->GetResourceAmount("copper"), 2000);
  EXPECT_EQ(p->Snapshot()->ActiveResearch->Progress, 3 + 2 * 2000);
}

// The gates of a snapshot whose world it lacks.
int GatesLeadingNowhere(const Player& s) {
  int torn = 0;
  for (const auto& [key, w] : s.Worlds) {
    for (const auto& [id, b] : w->Workflow->Buildings) {
      if (!b->LinkedWorldID.empty() && !s.Worlds.contains(b->LinkedWorldID)) ++torn;
    }
  }
  return torn;
}

// A new world and the gate leading to it appear together, under the
// parent's workflow lock; no snapshot may hold the gate without the world.
TEST(PlayerTest, SnapshotNeverHoldsAGateWithoutItsWorld) {
  auto p = NewPlayer("p1", "ann", "");
  auto root = p->GetRootWorld();
  std::atomic<bool> stop{false};
  std::thread builder([&] {
    for (int i = 0; i < 150; ++i) {
      const std::string id = "sub" + std::to_string(i);
      {
        std::unique_lock flow(root->Workflow->Mu);
        auto gate = NewBuilding("gate" + std::to_string(i), "world_gate", 0, 0);
        gate->LinkedWorldID = id;
        root->Workflow->AddBuilding(gate);
        p->AddWorld(NewWorld(id, id, "p1", root->ID));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
  });
  int snapshots = 0, torn = 0;
  for (; !stop; ++snapshots) torn += GatesLeadingNowhere(*p->Snapshot());
  builder.join();
  EXPECT_GT(snapshots, 0);
  EXPECT_EQ(torn, 0) << "of " << snapshots << " snapshots";
}

// A world made and removed again while a snapshot is taken: its gate goes
// first, under the parent's lock, then the world, as deleting a gate does.
// A copy of the parent made before the gate went must not stay in a
// snapshot that lacks the world. The parent is large, so copying it takes
// long enough for both to happen meanwhile.
TEST(PlayerTest, SnapshotNeverHoldsAGateWhoseWorldWasRemoved) {
  auto p = NewPlayer("p1", "ann", "");
  auto root = p->GetRootWorld();
  for (int i = 0; i < 20000; ++i) root->Workflow->AddBuilding(NewBuilding("b" + std::to_string(i), "producer", i, 0));
  std::atomic<bool> stop{false};
  std::thread builder([&] {
    for (int i = 0; i < 300; ++i) {
      const std::string id = "sub" + std::to_string(i);
      const std::string gate = "gate" + std::to_string(i);
      {
        std::unique_lock flow(root->Workflow->Mu);
        auto b = NewBuilding(gate, "world_gate", 0, 0);
        b->LinkedWorldID = id;
        root->Workflow->AddBuilding(b);
        p->AddWorld(NewWorld(id, id, "p1", root->ID));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 8)));
      {
        std::unique_lock flow(root->Workflow->Mu);
        root->Workflow->RemoveBuilding(gate);
      }
      p->RemoveWorld(id);
    }
    stop = true;
  });
  int snapshots = 0, torn = 0;
  for (; !stop; ++snapshots) torn += GatesLeadingNowhere(*p->Snapshot());
  builder.join();
  EXPECT_GT(snapshots, 0);
  EXPECT_EQ(torn, 0) << "of " << snapshots << " snapshots";
}

}  // namespace
}  // namespace veltra::entity
