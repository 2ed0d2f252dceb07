/*
 * Turns a player id into shared pointers to the player and, where needed, a world, with each
 * missing piece mapped to a fixed error text.
 */
#include "internal/rules/player_world.h"

#include <utility>

#include "internal/rules/rules.h"

namespace veltra::rules {

Result<std::shared_ptr<entity::Player>> FindPlayer(const domain::Store& store, std::string_view playerID) {
  auto player = store.GetPlayer(playerID);
  if (!player) return Fail(kNotAuthenticated);
  return player;
}

Result<PlayerWorld> FindPlayerWorld(const domain::Store& store, std::string_view playerID) {
  auto player = FindPlayer(store, playerID);
  if (!player) return std::unexpected(std::move(player.error()));
  auto world = (*player)->GetCurrentWorld();
  if (!world) return Fail(kNoCurrentWorld);
  // The result shares ownership, so both objects stay alive for the caller even if the world
  // leaves the player meanwhile.
  return PlayerWorld{std::move(*player), std::move(world)};
}

Result<std::string> SwitchWorld(const domain::Store& store, std::string_view playerID, std::string_view worldID) {
  auto player = FindPlayer(store, playerID);
  if (!player) return std::unexpected(std::move(player.error()));
  auto world = (*player)->GetWorld(worldID);
  // Finding and switching are separate calls, so the second may still refuse; both cases give the
  // same error.
  if (!world || !(*player)->SetCurrentWorld(worldID)) return Fail(kWorldNotFound);
  return world->GetName();
}

}  // namespace veltra::rules
