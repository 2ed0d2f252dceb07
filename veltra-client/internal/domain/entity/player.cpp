#include "internal/domain/entity/player.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace veltra::entity {

std::shared_ptr<Player> NewPlayer(std::string id, std::string username, std::string password) {
  auto p = std::make_shared<Player>();
  std::string rootID = id + std::string(kRootWorldSuffix);
  auto root = NewWorld(rootID, std::string(kRootWorldName), id, std::nullopt);
  p->ID = std::move(id);
  p->Username = std::move(username);
  p->Password = std::move(password);
  p->Worlds.emplace(rootID, std::move(root));
  p->RootWorldID = rootID;
  p->CurrentWorldID = std::move(rootID);
  return p;
}

std::shared_ptr<World> Player::Find(std::string_view id) const {
  auto it = Worlds.find(id);
  return it == Worlds.end() ? nullptr : it->second;
}

std::shared_ptr<World> Player::GetRootWorld() const {
  std::shared_lock lock(mu_);
  return Find(RootWorldID);
}

std::shared_ptr<World> Player::GetWorld(std::string_view id) const {
  std::shared_lock lock(mu_);
  return Find(id);
}

std::shared_ptr<World> Player::GetCurrentWorld() const {
  std::shared_lock lock(mu_);
  return Find(CurrentWorldID);
}

std::vector<std::shared_ptr<World>> Player::GetAllWorlds() const {
  std::shared_lock lock(mu_);
  std::vector<std::shared_ptr<World>> all;
  all.reserve(Worlds.size());
  for (const auto& [id, w] : Worlds) all.push_back(w);
  return all;
}

void Player::AddWorld(std::shared_ptr<World> w) {
  if (!w) return;
  std::unique_lock lock(mu_);
  std::string id = w->ID;
  Worlds.insert_or_assign(std::move(id), std::move(w));
}

bool Player::SetCurrentWorld(std::string_view id) {
  std::unique_lock lock(mu_);
  if (!Worlds.contains(id)) return false;
  CurrentWorldID = id;
  return true;
}

bool Player::RemoveWorld(std::string_view id) {
  std::unique_lock lock(mu_);
  auto it = Worlds.find(id);
  if (it == Worlds.end()) return false;
  Worlds.erase(it);
  return true;
}

std::shared_ptr<Player> Player::Snapshot() const {
  auto copy = SnapshotOnce();
  // A world and the gate leading to it are added together under the
  // parent's workflow lock, which the copy takes only after it has listed
  // the worlds: a world made meanwhile is missing from the list while its
  // gate is in the copy. Such worlds are copied now, until none is missing.
  // A world removed since its gate was copied (the gate goes first, under
  // the parent's lock, then the world) leaves that gate leading nowhere:
  // the world holding the gate is copied again, which no longer has it. A
  // gate that leads nowhere in the game itself (a file can hold one) stays
  // as it is after that one more copy.
  using Gate = std::pair<std::string, std::string>;  // the gate's world, the world it leads to
  std::set<Gate> copiedAgain;
  for (bool again = true; again;) {
    again = false;
    std::vector<Gate> missing;
    for (const auto& [key, w] : copy->Worlds) {
      for (const auto& [id, b] : w->Workflow->Buildings) {
        if (!b->LinkedWorldID.empty() && !copy->Worlds.contains(b->LinkedWorldID)) missing.emplace_back(key, b->LinkedWorldID);
      }
    }
    for (const Gate& gate : missing) {
      const auto& [holder, id] = gate;
      if (copy->Worlds.contains(id)) continue;
      if (auto w = GetWorld(id)) {
        copy->Worlds.emplace(id, w->Clone());
      } else if (copiedAgain.contains(gate)) {
        continue;
      } else if (auto h = GetWorld(holder)) {
        copiedAgain.insert(gate);
        copy->Worlds.insert_or_assign(holder, h->Clone());
      } else {
        // The gate's own world went too: a cascade ran since the list was
        // made, so the whole copy is taken again.
        return Snapshot();
      }
      again = true;
    }
  }
  return copy;
}

std::shared_ptr<Player> Player::SnapshotOnce() const {
  auto copy = std::make_shared<Player>();
  std::vector<std::pair<std::string, std::shared_ptr<World>>> worlds;
  {
    std::shared_lock lock(mu_);
    copy->ID = ID;
    copy->Username = Username;
    copy->Password = Password;
    copy->Token = Token;
    copy->RootWorldID = RootWorldID;
    copy->CurrentWorldID = CurrentWorldID;
    copy->UnlockedTechs = UnlockedTechs;
    copy->UnlockedRecipes = UnlockedRecipes;
    copy->UnlockedBuildings = UnlockedBuildings;
    copy->AppliedUpgrades = AppliedUpgrades;
    copy->ActiveResearch = ActiveResearch;
    worlds.assign(Worlds.begin(), Worlds.end());
  }
  // Never clone a world under the player's lock: the tick takes the player's
  // lock inside a workflow lock, and the clone takes that workflow lock.
  copy->Worlds.reserve(worlds.size());
  for (auto& [key, w] : worlds) copy->Worlds.emplace(std::move(key), w->Clone());
  return copy;
}

}  // namespace veltra::entity
