#pragma once
// The mapping between the world model and the save record, both ways.
//
// The build* functions read the object they are given without taking any
// lock: they are meant for a private copy (Player::Snapshot). The restore*
// functions make new objects that no other task can reach yet.

#include <memory>

#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/savegame/savegame_data.h"

namespace veltra::store {

// Version SaveVersion; every world filed under its key in Player::Worlds.
// Password, Token, the research's StartTime, locks and dirty state are not
// saved.
savegame::SavegameData buildSavegameData(const entity::Player& p);
// Buildings and connections filed under their keys in the workflow; the
// connection index is not saved.
savegame::WorldData buildWorldData(const entity::World& w);
savegame::BuildingData buildBuildingData(const entity::Building& b);

// Every world filed under the key it has in the record, then the result
// mended by RepairPlayer (repair_player.h) so that any record, however
// made, gives a player the server can run. Password and Token are empty,
// the research's StartTime is 0. The record is taken by value: a caller
// that is done with it moves it in, and its texts are moved into the model.
std::shared_ptr<entity::Player> restorePlayer(savegame::PlayerData d);
// Buildings and connections filed under their own ID, the connection index
// rebuilt; a later connection with the same port pair takes the index entry.
std::shared_ptr<entity::World> restoreWorld(savegame::WorldData d);
// A new building's defaults, then every saved field over them.
std::shared_ptr<entity::Building> restoreBuilding(savegame::BuildingData d);

}  // namespace veltra::store
