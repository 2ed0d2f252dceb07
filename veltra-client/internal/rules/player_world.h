#pragma once
// The player a request acts for, and for most requests that player's
// current world.

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/domain/store.h"

namespace veltra::rules {

struct PlayerWorld {
  std::shared_ptr<entity::Player> player;
  std::shared_ptr<entity::World> world;
};

// The stored player under that id; "not authenticated" when there is none
// (an unbound connection names none). No lock.
Result<std::shared_ptr<entity::Player>> FindPlayer(const domain::Store& store, std::string_view playerID);

// The player and its current world; "not authenticated" or "no current
// world". Takes the player's lock for reading; the caller holds no model
// lock.
Result<PlayerWorld> FindPlayerWorld(const domain::Store& store, std::string_view playerID);

// Makes `worldID` the player's current world and answers that world's name;
// "not authenticated" or "world not found". Takes the player's lock, then
// (released) the world's lock for reading; the caller holds no model lock.
Result<std::string> SwitchWorld(const domain::Store& store, std::string_view playerID, std::string_view worldID);

}  // namespace veltra::rules
