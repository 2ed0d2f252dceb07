/*
 * Gives each building handler test its own game: SetUp loads the scenario, makes a store with
 * player p1 and its root world, and sets a handler over them. Tests send requests through Ask and
 * ExpectFailures, which call a handler method by member pointer on a fake connection, or go past
 * the handler into a world with Place, Connect, Find and the other readers. These direct helpers
 * hold the workflow's mutex, shared to read and exclusive to change. Log lines gather under a
 * mutex of their own.
 */
#pragma once
// A player with a root world, the building handler over a real store, and
// the building fixture data (tests/fixtures/building).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/game_config_manager.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/player.h"
#include "internal/handler/building_handler.h"
#include "internal/handler/handler_config.h"
#include "internal/store/client_store.h"
#include "pkg/logger/logger.h"
#include "pkg/utils/generate_id.h"
#include "tests/support/fake_conn.h"
#include "tests/support/handler/request_failures.h"

namespace veltra::handler::testing {

using test_support::FakeConn;
using Handle = void (BuildingHandler::*)(protocol::Conn&, const json::Value&);

class BuildingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_ = config::NewGameConfigManager();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-built
    // fixture.
    ASSERT_TRUE(cfg_->LoadScenario({std::string(VELTRA_FIXTURES_DIR) + "/building/Data/Base/Configs"}));
    store_ = store::NewClientStore(nullptr);
    player_ = store_->CreateNewPlayer("p1", "alice", {});
    root_ = player_->GetRootWorld();
    {
      std::lock_guard lock(logMu_);
      logLines_.clear();
    }
    UseHandler(HandlerConfig{});
  }

  // May be called again within a test to try another config: the store, player and worlds stay,
  // and the lines already logged are kept.
  void UseHandler(HandlerConfig handlerCfg) {
    auto sink = [this](std::string_view line) {
      std::lock_guard lock(logMu_);
      logLines_.emplace_back(line);
    };
    handler_ = NewBuildingHandler(cfg_, std::move(handlerCfg), store_, std::make_shared<logger::Logger>(sink, sink));
  }

  // The one reply to a request on a fresh connection bound to `playerID`.
  FakeConn Ask(Handle handle, const json::Value& payload, const std::string& playerID = "p1") {
    FakeConn client(playerID);
    (handler_.get()->*handle)(client, payload);
    // Not an ASSERT, since those need a function returning void; the check for an empty list below
    // takes its place.
    EXPECT_EQ(client.sent.size(), 1u);
    if (!client.sent.empty()) {
      // Ties code to text, so a test that looks only at the message still checks both: "ok" must
      // come with 0, any other text with -1.
      EXPECT_EQ(client.LastCode(), client.LastText("message") == "ok" ? 0 : -1);
    }
    return client;
  }

  void ExpectFailures(Handle handle, std::uint32_t replyID, const std::vector<RequestFailure>& cases) {
    // The qualifier picks the free template of this namespace; the bare name would find this
    // member instead.
    testing::ExpectFailures(*player_, replyID, cases, [&](protocol::Conn& client, const json::Value& payload) {
      (handler_.get()->*handle)(client, payload);
    });
  }

  // Places a building straight into a world, as a restored save would.
  std::shared_ptr<entity::Building> Place(const std::shared_ptr<entity::World>& world, std::string defID,
                                          std::string kind, double x = 0, double y = 0) {
    auto b = entity::NewBuilding(utils::GenerateID(), std::move(kind), x, y);
    b->BuildingDefID = std::move(defID);
    // The building is filled in first, so the lock covers just the insert.
    std::unique_lock lock(world->Workflow->Mu);
    world->Workflow->AddBuilding(b);
    return b;
  }

  // A copy of a building, taken under its world's lock; null when absent.
  static std::shared_ptr<entity::Building> Find(const std::shared_ptr<entity::World>& world, std::string_view id) {
    std::shared_lock lock(world->Workflow->Mu);
    const auto* b = world->Workflow->FindBuilding(id);
    // The clone is finished before the lock is released, as b points into the workflow.
    return b ? b->Clone() : nullptr;
  }

  static std::size_t BuildingCount(const std::shared_ptr<entity::World>& world) {
    std::shared_lock lock(world->Workflow->Mu);
    return world->Workflow->Buildings.size();
  }

  void Connect(const std::shared_ptr<entity::World>& world, const std::string& id, const std::string& from,
               const std::string& to) {
    std::unique_lock lock(world->Workflow->Mu);
    // A refused connection ends this helper, not the test that called it, which goes on with a
    // failure recorded.
    ASSERT_TRUE(world->Workflow->AddConnection(entity::NewConnection(id, from, to, 0, 0, "plate")));
  }

  static bool HasConnection(const std::shared_ptr<entity::World>& world, const std::string& id) {
    std::shared_lock lock(world->Workflow->Mu);
    return world->Workflow->Connections.contains(id);
  }

  std::string CurrentWorldID() const {
    auto lock = player_->ReadLock();
    return player_->CurrentWorldID;
  }

  // Matches any part of a line, and also finds lines from handlers that UseHandler has since
  // replaced.
  bool Logged(std::string_view text) const {
    std::lock_guard lock(logMu_);
    for (const auto& line : logLines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::shared_ptr<config::GameConfigManager> cfg_;
  std::shared_ptr<store::ClientStore> store_;
  std::shared_ptr<entity::Player> player_;
  std::shared_ptr<entity::World> root_;
  std::shared_ptr<BuildingHandler> handler_;
  // Mutable so that the const Logged can lock it.
  mutable std::mutex logMu_;
  std::vector<std::string> logLines_;
};

}  // namespace veltra::handler::testing
