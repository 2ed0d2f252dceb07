/*
 * EngineRig joins a TickEngine to in-memory fakes and starts with one player who is both stored
 * and bound, so a test can tick at once. A test adds definitions, places buildings and conveyors
 * straight into a world's workflow, calls Tick, then takes the pushes from the hub and parses them
 * with ParsePush. Definitions reach the engine through Publish, which AddDef and AddTech call
 * after each change. The hub, the store and the log record each guard their state with their own
 * mutex and hand out copies of their lists, so a caller can walk a result without holding a lock.
 */
#pragma once
// A tick engine over hand-built worlds: a fake hub that records pushes, a
// store holding the test's players, game data made in code, a logger whose
// lines are kept, a wall clock the test moves and walks that always start
// at the front.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/json/json.h"
#include "internal/config/game_config_manager.h"
#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/store.h"
#include "internal/engine/player_channel.h"
#include "internal/engine/tick_engine.h"
#include "pkg/logger/logger.h"

namespace veltra::engine::testing {

// The payload stays the text that was sent; ParsePush turns it into JSON when a test needs its
// members.
struct Push {
  std::string player;
  std::uint32_t id = 0;
  std::string payload;
};

class FakePlayerChannel : public PlayerChannel {
 public:
  // Returns a copy made under the lock, so a later Bind or Unbind does not change a set already
  // handed out. Every call is counted, whoever makes it, so a test that calls this itself also
  // raises Asked().
  std::unordered_set<std::string> GetActivePlayerIDs() const override {
    std::lock_guard lock(mu_);
    ++asked_;
    return active_;
  }
  // How often the bound ids were asked for: once a tick.
  std::size_t Asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }
  void SendToPlayer(const std::string& player, std::uint32_t id, std::string payload) override {
    std::lock_guard lock(mu_);
    // Recorded whether or not the player is bound, so a push to an unbound player can be seen too.
    pushes_.push_back({player, id, std::move(payload)});
  }
  void Bind(const std::string& player) {
    std::lock_guard lock(mu_);
    active_.insert(player);
  }
  // Pushes already recorded for the player stay, and an id that was not bound is ignored.
  void Unbind(const std::string& player) {
    std::lock_guard lock(mu_);
    active_.erase(player);
  }
  // The pushes of one id, taken out of the record.
  std::vector<Push> Take(std::uint32_t id) {
    // Splits the record in one pass and keeps the order within both parts. With ids 4003, 4004,
    // 4003 recorded, Take(4003) returns the first and third and leaves 4004; a second Take(4003)
    // returns nothing.
    std::lock_guard lock(mu_);
    std::vector<Push> out, rest;
    for (auto& p : pushes_) (p.id == id ? out : rest).push_back(std::move(p));
    pushes_ = std::move(rest);
    return out;
  }
  // Counts what is still in the record, so pushes removed by Take are no longer included.
  std::size_t Count() const {
    std::lock_guard lock(mu_);
    return pushes_.size();
  }

 private:
  mutable std::mutex mu_;
  mutable std::size_t asked_ = 0;
  std::unordered_set<std::string> active_;
  std::vector<Push> pushes_;
};

// Holds shared pointers, so the engine and the test work on the same player objects and a change
// made by a tick is visible to the test without a reload.
class FakeStore : public domain::Store {
 public:
  // Ids are not checked for duplicates; with two players of one id, GetPlayer finds the one added
  // first.
  void Add(std::shared_ptr<entity::Player> p) {
    std::lock_guard lock(mu_);
    players_.push_back(std::move(p));
  }
  // The result follows the order of Add, not that of `ids`, and ids without a player are skipped.
  std::vector<std::shared_ptr<entity::Player>> GetActivePlayers(
      const std::unordered_set<std::string>& ids) const override {
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<entity::Player>> out;
    for (const auto& p : players_) {
      if (ids.contains(p->ID)) out.push_back(p);
    }
    return out;
  }
  std::vector<std::shared_ptr<entity::Player>> GetAllPlayers() const override {
    std::lock_guard lock(mu_);
    return players_;
  }
  std::shared_ptr<entity::Player> GetPlayer(std::string_view id) const override {
    std::lock_guard lock(mu_);
    for (const auto& p : players_) {
      if (p->ID == id) return p;
    }
    return nullptr;
  }
  std::shared_ptr<entity::Player> GetPlayerByUsername(std::string_view name) const override {
    std::lock_guard lock(mu_);
    for (const auto& p : players_) {
      if (p->Username == name) return p;
    }
    return nullptr;
  }
  // GetPlayer takes the lock, so this method must not hold it: std::mutex is not recursive, and
  // locking it again on the same thread is undefined behaviour, in practice often a deadlock.
  Result<std::shared_ptr<entity::Player>> LoadPlayer(std::string_view id) override {
    if (auto p = GetPlayer(id)) return p;
    return Fail("player not found");
  }
  // Reports success and writes nothing. The two calls below do nothing either, so a player stays
  // findable after RemoveFromCache.
  Result<void> PersistPlayer(std::shared_ptr<entity::Player>) override { return {}; }
  void RemoveFromCache(std::string_view) override {}
  void SavePlayer(std::shared_ptr<entity::Player>) override {}

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<entity::Player>> players_;
};

inline config::ResourceAmount Amount(std::string id, std::int64_t n) { return {std::move(id), n}; }

inline config::BuildingDef Def(std::string id, std::string type = "") {
  config::BuildingDef d;
  d.ID = std::move(id);
  d.Type = std::move(type);
  return d;
}

inline config::ProducerConfig Producer(std::vector<config::ResourceAmount> inputs,
                                       std::vector<config::ResourceAmount> outputs, std::int64_t productionMs) {
  config::ProducerConfig pc;
  pc.Inputs = std::move(inputs);
  pc.Outputs = std::move(outputs);
  pc.ProductionTime = productionMs;
  return pc;
}

inline config::TechDef Tech(std::string id, std::vector<config::ResourceAmount> cost) {
  config::TechDef t;
  // Copied, not moved, because the next line builds the name from the same id: "t1" gives "t1
  // name".
  t.ID = id;
  t.Name = id + " name";
  t.ResearchCost = std::move(cost);
  return t;
}

class EngineRig {
 public:
  // Both log outputs write to the same Lines object, so lines of either kind end up in one list in
  // the order they arrive. The lambdas hold their own shared pointer to it, which keeps it alive
  // for as long as the logger exists.
  EngineRig()
      : cfg(config::NewGameConfigManager()),
        store(std::make_shared<FakeStore>()),
        hub(std::make_shared<FakePlayerChannel>()),
        lines(std::make_shared<Lines>()),
        log(std::make_shared<logger::Logger>([l = lines](std::string_view line) { l->Add(line); },
                                             [l = lines](std::string_view line) { l->Add(line); })),
        engine(cfg, store, hub, log),
        player(entity::NewPlayer("p1", "alice", "")),
        root(*player->GetRootWorld()) {
    engine.SetRandomSource([](std::size_t) { return std::size_t{0}; });
    // The lambda keeps `this`, so a rig must stay where it was built; a copied or moved rig would
    // leave the engine reading the clock of the old one.
    engine.SetWallClock([this] { return nowMs; });
    store->Add(player);
    hub->Bind(player->ID);
    Publish();
  }

  // Publishes `data` as the current game data.
  void Publish() { cfg->Publish(data); }

  void AddDef(config::BuildingDef d) {
    // The key is copied out first because the definition is moved from in the same call.
    // insert_or_assign lets a test replace a definition by adding another with the same id.
    std::string key = d.ID;
    data.Buildings.insert_or_assign(std::move(key), std::move(d));
    Publish();
  }
  void AddTech(config::TechDef t) {
    std::string key = t.ID;
    data.TechTree.insert_or_assign(std::move(key), std::move(t));
    Publish();
  }

  // A building of that kind and definition in the world (root by default).
  entity::Building& Place(std::string id, std::string_view kind, std::string defID, entity::World* w = nullptr) {
    auto b = entity::NewBuilding(std::move(id), std::string(kind), 0, 0);
    b->BuildingDefID = std::move(defID);
    // Taken before the pointer is given away. The move passes on the pointer and leaves the
    // building where it is, so the reference holds for as long as the workflow keeps that
    // building.
    entity::Building& ref = *b;
    (w ? *w : root).Workflow->AddBuilding(std::move(b));
    return ref;
  }
  // Each conveyor gets a source port of its own, so any two may join the same buildings.
  void Connect(std::string id, std::string from, std::string to, std::string resource, entity::World* w = nullptr) {
    auto r = (w ? *w : root)
                 .Workflow->AddConnection(entity::NewConnection(std::move(id), std::move(from), std::move(to),
                                                                nextPort++, 0, std::move(resource)));
    // Throws so that a refused conveyor stops the test during setup, instead of letting it run on
    // a world that lacks the conveyor.
    if (!r) throw std::runtime_error(r.error().text);
  }

  // Only the elapsed time is passed on. nowMs does not move with it, so a test that depends on the
  // wall clock must change nowMs itself.
  void Tick(std::int64_t elapsedMs = 200) { engine.CountAndTick(elapsedMs); }
  // Runs ticks of 200 ms until the counter is a multiple of 5 minus one, so
  // that the next tick pushes 4003.
  void TickUntilBeforeStatePush() {
    while ((engine.TickCounter() + 1) % 5 != 0) Tick();
  }

  std::vector<std::string> LogLines() const { return lines->All(); }

  // A separate object behind a shared pointer, so the logger's lambdas depend on it and not on the
  // rig.
  struct Lines {
    void Add(std::string_view line) {
      std::lock_guard lock(mu);
      all.emplace_back(line);
    }
    std::vector<std::string> All() const {
      std::lock_guard lock(mu);
      return all;
    }
    mutable std::mutex mu;
    std::vector<std::string> all;
  };

  // Members are built in the order they stand here: the engine after the five objects it is built
  // from or logs through, and `root` after the player it is taken from. Destruction runs the other
  // way, so the engine goes before them. Moving a line can break either.
  config::GameConfig data;
  std::shared_ptr<config::GameConfigManager> cfg;
  std::shared_ptr<FakeStore> store;
  std::shared_ptr<FakePlayerChannel> hub;
  std::shared_ptr<Lines> lines;
  std::shared_ptr<logger::Logger> log;
  TickEngine engine;
  std::shared_ptr<entity::Player> player;
  entity::World& root;
  std::int64_t nowMs = 1'700'000'000'000;
  // Shared by all worlds and never reset: the first conveyor leaves from port 0, the next from
  // port 1, even in another world.
  std::int64_t nextPort = 0;
};

// Throws on a payload that is not JSON, so a broken push fails the test here and not as a missing
// member later.
inline json::Value ParsePush(const Push& p) {
  auto v = json::Parse(p.payload);
  if (!v) throw std::runtime_error(v.error().text);
  return std::move(*v);
}

}  // namespace veltra::engine::testing
