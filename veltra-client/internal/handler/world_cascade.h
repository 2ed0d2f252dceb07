#pragma once
// The worlds that go with a deleted world gate: the sub-world it leads down
// to and every world below that one.

#include <memory>
#include <string_view>
#include <vector>

#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"

namespace veltra::handler {

// The world `gate` leads down to: a gate whose linked world exists and names
// `gateWorldID` as its parent. Null otherwise, so an entry gate (leading back
// up) yields null. The caller may hold the gate's workflow lock, but no world
// or player lock.
std::shared_ptr<entity::World> LinkedSubWorld(const entity::Player& player, const entity::Building& gate,
                                              std::string_view gateWorldID);

// `top` followed by every world reached from it through gates leading down,
// each once, nearer worlds first. Never lists the root world or
// `gateWorldID`, whatever links a restored save holds. Takes each listed
// world's workflow lock for reading, one at a time; the caller holds no
// model lock.
std::vector<std::shared_ptr<entity::World>> CollectWorldsBelow(const entity::Player& player,
                                                               std::shared_ptr<entity::World> top,
                                                               std::string_view gateWorldID);

}  // namespace veltra::handler
