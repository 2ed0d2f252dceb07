/*
 * Drives a ClientStore over a real saves folder and checks that it holds one player at a time,
 * turns that player into a save record and swaps in the player of a loaded slot. Saving takes two
 * steps: SnapshotForSave builds the record and the manager's WriteSave puts it in a slot, from
 * which LoadFromSave reads it back. Errors are matched by text that names the failed step, and a
 * failed load must leave the stored player as it was.
 */
#include "internal/store/client_store.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/savegame/codec.h"
#include "internal/savegame/manager.h"
#include "tests/support/savegame/saves_folder.h"
#include "tests/support/store/player_checks.h"

namespace veltra::store {
namespace {

class ClientStoreTest : public savegame::testing::SavesFolder {
 protected:
  void SetUp() override {
    // The base goes first because saves_ comes from it. A failed assertion below ends SetUp before
    // the manager is dereferenced.
    SavesFolder::SetUp();
    auto mgr = savegame::NewManager(saves_);
    ASSERT_TRUE(mgr) << mgr.error().text;
    mgr_ = *mgr;
    store_ = NewClientStore(mgr_);
  }

  std::shared_ptr<savegame::Manager> mgr_;
  std::shared_ptr<ClientStore> store_;
};

TEST_F(ClientStoreTest, LookupsFindOnlyTheStoredPlayer) {
  EXPECT_TRUE(store_->GetAllPlayers().empty());
  EXPECT_EQ(store_->GetPlayer(""), nullptr);
  auto snap = store_->SnapshotForSave();
  ASSERT_FALSE(snap);
  EXPECT_EQ(snap.error().text, "no player loaded");

  auto first = store_->CreateNewPlayer("p1", "Alice", {});
  auto p = store_->CreateNewPlayer("p2", "Bob", {});
  EXPECT_EQ(store_->GetAllPlayers(), std::vector{p});
  EXPECT_EQ(store_->GetPlayer("p2"), p);
  EXPECT_EQ(store_->GetPlayer("p1"), nullptr) << "replaced players are gone";
  EXPECT_EQ(store_->GetPlayer("P2"), nullptr);
  EXPECT_EQ(store_->GetPlayerByUsername("Bob"), p);
  EXPECT_EQ(store_->GetPlayerByUsername("bob"), nullptr);
  EXPECT_EQ(store_->GetPlayerByUsername("Alice"), nullptr);
  EXPECT_TRUE(store_->GetActivePlayers({}).empty());
  // Unknown IDs are skipped, and p1 counts as unknown since p2 replaced it; the next list
  // therefore yields p2 alone.
  EXPECT_TRUE(store_->GetActivePlayers({"p1", "x"}).empty());
  EXPECT_EQ(store_->GetActivePlayers({"x", "p2"}), std::vector{p});

  EXPECT_EQ(*store_->LoadPlayer("p2"), p);
  EXPECT_EQ(store_->LoadPlayer("p1").error().text, "player not found: p1");
  EXPECT_FALSE(store_->PersistPlayer(p));
  store_->RemoveFromCache("p1");
  EXPECT_EQ(store_->GetPlayer("p2"), p);
  store_->RemoveFromCache("p2");
  EXPECT_TRUE(store_->GetAllPlayers().empty());
  // The test still holds the replaced player, so SavePlayer puts that same object back and the
  // lookup returns the same pointer.
  store_->SavePlayer(first);
  EXPECT_EQ(store_->GetPlayer("p1"), first);
}

TEST_F(ClientStoreTest, NewPlayerStartsWithTheGivenResources) {
  auto empty = store_->CreateNewPlayer("p1", "a", {});
  EXPECT_TRUE(empty->GetRootWorld()->GetInventory().empty());
  EXPECT_EQ(empty->Password, "");
  EXPECT_EQ(empty->CurrentWorldID, "p1_root");

  auto rich = store_->CreateNewPlayer("p2", "b", {{"iron", 50}, {"coal", 0}});
  EXPECT_EQ(rich->GetRootWorld()->GetInventory(), (entity::AmountMap{{"iron", 50}, {"coal", 0}}));
}

// Save and load again through the real file: every saved field comes back.
TEST_F(ClientStoreTest, RoundTripThroughASaveSlot) {
  auto live = testing::RichPlayer();
  store_->SavePlayer(live);
  auto snap = store_->SnapshotForSave();
  ASSERT_TRUE(snap) << snap.error().text;
  ASSERT_TRUE(mgr_->WriteSave("slot_1", "名前", *snap, 42));

  // Another player takes p1's place, so finding p1 afterwards proves that the load brought it from
  // the slot.
  store_->CreateNewPlayer("other", "someone", {});
  ASSERT_TRUE(store_->LoadFromSave("slot_1"));
  auto loaded = store_->GetPlayer("p1");
  ASSERT_NE(loaded, nullptr);
  // Pointers are compared here: the load builds a new Player instead of handing back the live one.
  EXPECT_NE(loaded, live);
  EXPECT_EQ(loaded->Password, "");
  EXPECT_EQ(loaded->Token, "");
  testing::ExpectSameSavedState(*live, *loaded);

  // The gate pair still leads down and back up.
  auto gate = loaded->GetRootWorld()->Workflow->Buildings.at("gate_down");
  EXPECT_EQ(loaded->GetWorld(gate->LinkedWorldID)->Workflow->Buildings.at(gate->MirrorBuildingID)->LinkedWorldID,
            loaded->RootWorldID);

  // A second save of the loaded game writes the same bytes.
  auto again = store_->SnapshotForSave();
  ASSERT_TRUE(again);
  EXPECT_EQ(savegame::Encode(*again).value(), savegame::Encode(*snap).value());
}

TEST_F(ClientStoreTest, FailedLoadLeavesThePlayer) {
  savegame::SavegameData old;
  old.Player.ID = "ancient";
  ASSERT_TRUE(mgr_->WriteSave("v0", "", old, 0));  // version 0: no migration exists
  Put(saves_ / "junk.sav", "not gzip");

  struct Case {
    const char* slot;
    const char* prefix;
  };
  const Case cases[] = {
      {"missing", "read save: read save file: "},
      {"../escape", "read save: "},
      {"junk", "read save: create gzip reader: "},
      {"v0", "migrate save: no migration from version 0"},
  };
  // Each bad slot is tried on an empty store and on one holding a player. The lists compare
  // pointers, so a player rebuilt with equal content would also fail.
  for (bool withPlayer : {false, true}) {
    std::vector<std::shared_ptr<entity::Player>> before;
    if (withPlayer) before.push_back(store_->CreateNewPlayer("keep", "k", {}));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.slot);
      auto r = store_->LoadFromSave(c.slot);
      ASSERT_FALSE(r);
      // A result of 0 means the text begins with the prefix; what follows it is left open.
      EXPECT_EQ(r.error().text.rfind(c.prefix, 0), 0u) << r.error().text;
      EXPECT_EQ(store_->GetAllPlayers(), before);
    }
  }
}

TEST(ClientStoreNoManagerTest, LoadFailsCleanly) {
  ClientStore store(nullptr);
  auto r = store.LoadFromSave("autosave");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text.rfind("read save: ", 0), 0u);
}

}  // namespace
}  // namespace veltra::store
