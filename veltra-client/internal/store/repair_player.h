#pragma once
// A save file is outside input. RepairPlayer turns a player restored from
// any record into one the tick and the handlers can run: references they
// would follow into a lock they already hold, a loop without end or a
// number they cannot compute with are dropped, redirected or bounded.
// A player written by this server passes unchanged.

#include <cstdint>
#include <string_view>

#include "internal/domain/entity/player.h"

namespace veltra::store {

// Amounts and times beyond this cannot come from play; the bound keeps the
// tick's sums and differences far from 64-bit overflow and the numbers
// exact for the interface's 64-bit floating-point numbers.
inline constexpr std::int64_t kMaxRestoredNumber = (std::int64_t{1} << 53) - 1;

// For a player no other task can reach yet (it takes no lock).
//
// - An empty player id gets a new one; an empty RootWorldID becomes the
//   player id followed by "_root".
// - A missing root world is made anew (empty, "主世界"); the root has no
//   parent.
// - A world whose parent is absent, missing or part of a cycle becomes a
//   child of the root, so the worlds form one tree.
// - A CurrentWorldID that names no world falls back to the root.
// - A building linked to its own world loses the link and its mirror.
// - A connection naming a missing building is dropped, and so is one that
//   lost its port pair to a later connection; the index then holds exactly
//   one entry per connection.
// - Amounts and times are bounded to +-kMaxRestoredNumber, cycle fractions
//   (CraftProgress, ResearchAccum, MaintenanceProgress) to 0..1, and the
//   research progress to 0..kMaxRestoredNumber.
void RepairPlayer(entity::Player& p);

// RepairPlayer's two halves, for a loader that mends each world as soon as
// it has restored it (each world on its own, so several at once): the
// world's own part (its numbers, self links and connections) under the key
// it is filed under, and all the rest. Each world needs the first; the
// second runs once, in either order.
void RepairWorld(entity::World& w, std::string_view key);
void RepairPlayerItself(entity::Player& p);

// RepairWorld in pieces, for a loader that splits a big world's share
// across threads: RepairInventory, RepairBuilding of each building, then
// RemoveConnection of each conveyor that does not join two buildings of the
// workflow (JoinsTwoBuildings, which only reads), then
// KeepOneConveyorPerPair.
void RepairInventory(entity::World& w);
void RepairBuilding(entity::Building& b, std::string_view worldKey);
bool JoinsTwoBuildings(const entity::Workflow& flow, const entity::Connection& c);
void KeepOneConveyorPerPair(entity::Workflow& flow);

}  // namespace veltra::store
