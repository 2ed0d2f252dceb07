#pragma once
// What the benchmarks put around the code they time: a hub with one bound
// player that drops every push (as a live connection's queue would take it,
// at no cost to the timing), a store holding that player, and a silent logger.

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "internal/domain/entity/player.h"
#include "internal/engine/player_channel.h"
#include "pkg/logger/logger.h"
#include "tests/support/engine/engine_rig.h"

namespace veltra::bench {

class DroppingPlayerChannel : public engine::PlayerChannel {
 public:
  explicit DroppingPlayerChannel(std::string playerID) : bound_{std::move(playerID)} {}
  std::unordered_set<std::string> GetActivePlayerIDs() const override { return bound_; }
  void SendToPlayer(const std::string&, std::uint32_t, std::string) override {}

 private:
  std::unordered_set<std::string> bound_;
};

struct BenchRig {
  explicit BenchRig(std::shared_ptr<entity::Player> player)
      : store(std::make_shared<engine::testing::FakeStore>()),
        hub(std::make_shared<DroppingPlayerChannel>(player->ID)) {
    store->Add(std::move(player));
  }
  std::shared_ptr<engine::testing::FakeStore> store;
  std::shared_ptr<DroppingPlayerChannel> hub;
  std::shared_ptr<logger::Logger> log =
      std::make_shared<logger::Logger>([](std::string_view) {}, [](std::string_view) {});
};

}  // namespace veltra::bench
