#pragma once
// How the tick and the request handlers reach players. The store's own lock
// is taken with no player, world or workflow lock held.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "internal/domain/entity/player.h"

namespace veltra::domain {

class Store {
 public:
  virtual ~Store() = default;

  // The stored players whose ids are in the set (as Hub::GetActivePlayerIDs
  // gives it). The tick calls it on every tick.
  virtual std::vector<std::shared_ptr<entity::Player>> GetActivePlayers(
      const std::unordered_set<std::string>& activeIDs) const = 0;
  virtual std::vector<std::shared_ptr<entity::Player>> GetAllPlayers() const = 0;
  // nullptr when none.
  virtual std::shared_ptr<entity::Player> GetPlayer(std::string_view id) const = 0;
  virtual std::shared_ptr<entity::Player> GetPlayerByUsername(std::string_view username) const = 0;

  // Part of the interface; nothing calls them.
  virtual Result<std::shared_ptr<entity::Player>> LoadPlayer(std::string_view id) = 0;
  virtual Result<void> PersistPlayer(std::shared_ptr<entity::Player> player) = 0;
  virtual void RemoveFromCache(std::string_view id) = 0;
  virtual void SavePlayer(std::shared_ptr<entity::Player> player) = 0;
};

}  // namespace veltra::domain
