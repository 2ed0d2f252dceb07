#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/entity/research_progress.h"
#include "internal/domain/entity/string_map.h"
#include "internal/domain/entity/world.h"

namespace veltra::entity {

// Name of the root world every player starts with.
inline constexpr std::string_view kRootWorldName = "主世界";
// The root world's id is the player's id followed by this.
inline constexpr std::string_view kRootWorldSuffix = "_root";

// The one player of a game with its tree of worlds and its research state.
//
// The player's own lock guards Worlds, CurrentWorldID, Token, the four id
// sets, ActiveResearch and the Progress inside it. The operations below take
// it themselves, so a caller must not hold it around them; code that reads
// or changes Token, the sets or the research state directly holds it
// (ReadLock/WriteLock). Lock order: workflow, then world, then player; a
// holder of the player's lock never waits for a world or workflow lock.
// ID, Username, Password and RootWorldID are set when the player is made.
class Player {
 public:
  std::string ID;
  std::string Username;
  // Carried only; nothing reads it.
  std::string Password;
  // Handed out at log-in; empty until then; not saved.
  std::string Token;
  StringMap<std::shared_ptr<World>> Worlds;
  std::string RootWorldID;
  std::string CurrentWorldID;
  FlagMap UnlockedTechs;
  FlagMap UnlockedRecipes;
  FlagMap UnlockedBuildings;
  FlagMap AppliedUpgrades;
  std::optional<ResearchProgress> ActiveResearch;

  Player() = default;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  [[nodiscard]] std::shared_lock<std::shared_mutex> ReadLock() const { return std::shared_lock(mu_); }
  [[nodiscard]] std::unique_lock<std::shared_mutex> WriteLock() const { return std::unique_lock(mu_); }

  // Read lock; nullptr when absent.
  std::shared_ptr<World> GetRootWorld() const;
  std::shared_ptr<World> GetWorld(std::string_view id) const;
  std::shared_ptr<World> GetCurrentWorld() const;
  // Read lock; every world, in no defined order.
  std::vector<std::shared_ptr<World>> GetAllWorlds() const;
  // Write lock; stores the world under its ID, replacing one with the same
  // id; a null world is ignored.
  void AddWorld(std::shared_ptr<World> w);
  // Write lock; false and no change when the player has no such world.
  bool SetCurrentWorld(std::string_view id);
  // Write lock; whether the world was there. Refuses neither the root nor
  // the current world.
  bool RemoveWorld(std::string_view id);

  // Deep copy for saving, sharing nothing with this player, with its own
  // unlocked locks. Copies the player's fields under its read lock, releases
  // it, then clones each world (World::Clone takes that world's locks), and
  // then the worlds made meanwhile that a copied gate leads to. The caller
  // holds none of the player's, worlds' or workflows' locks.
  std::shared_ptr<Player> Snapshot() const;

 private:
  std::shared_ptr<Player> SnapshotOnce() const;
  // Caller holds mu_.
  std::shared_ptr<World> Find(std::string_view id) const;

  mutable std::shared_mutex mu_;
};

// A player with its root world (id + "_root", "主世界", no parent) as root
// and current world, empty id sets, no research and no token.
std::shared_ptr<Player> NewPlayer(std::string id, std::string username, std::string password);

}  // namespace veltra::entity
