#pragma once
// Deleting an empty sub-world with the gate that leads to it.

#include <memory>
#include <string_view>

#include "common/error.h"
#include "internal/domain/entity/world.h"
#include "internal/domain/store.h"

namespace veltra::rules {

// Removes the world `worldID` from the player, and then the gate of its
// parent world that leads there (with its conveyors, without refund), and
// answers the removed world. A current world among them gives way to the
// root world. Fails with "not authenticated", "cannot delete root world",
// "world not found" or "world must be empty before deletion" (it may hold
// nothing but its entry gate), changing nothing. Takes the world's workflow
// lock with the player's lock inside it, then the parent's workflow lock;
// the caller holds no model lock.
Result<std::shared_ptr<entity::World>> DeleteWorld(const domain::Store& store, std::string_view playerID,
                                                   std::string_view worldID);

}  // namespace veltra::rules
