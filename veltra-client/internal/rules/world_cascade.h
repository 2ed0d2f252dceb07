#pragma once
// The worlds that go with a deleted world gate: the sub-world it leads down
// to and every world below that one.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"

namespace veltra::rules {

// The world `gate` leads down to: a gate whose linked world exists and names
// `gateWorldID` as its parent. Null otherwise, so an entry gate (leading back
// up) yields null. The caller may hold the gate's workflow lock, but no world
// or player lock.
std::shared_ptr<entity::World> LinkedSubWorld(const entity::Player& player, const entity::Building& gate,
                                              std::string_view gateWorldID);

// Removes `top` and every world reached from it through gates leading down
// from the player, each once, nearer worlds first, and answers their ids in
// that order (also one that left meanwhile). A current world among them gives way to `gateWorldID`. Never
// removes the root world or `gateWorldID`, whatever links a restored save
// holds.
//
// Each world is scanned and leaves the player while its workflow lock is
// held for writing, so a building placed in it meanwhile is either seen by
// the scan or refused because the world is gone. One workflow lock at a
// time; the caller holds no model lock.
std::vector<std::string> RemoveWorldsBelow(entity::Player& player, std::shared_ptr<entity::World> top,
                                           const std::string& gateWorldID);

}  // namespace veltra::rules
