#pragma once
// A world gate's ports come in twins: a port on one gate and the mirrored
// port on its partner gate in the linked world, added and removed together.

#include <string>
#include <string_view>

#include "common/error.h"
#include "internal/domain/store.h"

namespace veltra::rules {

struct GatePortPair {
  std::string portId;
  std::string mirrorPortId;
};

// Adds a port for `resourceID` to the gate `gateID` of the player's current
// world (an input port when `portType` is "input", else an output port) and
// its twin of the other direction to the mirror gate. Fails with "not
// authenticated", "no current world", "world gate not found", "linked world
// not found" or "mirror building not found"; a port whose twin cannot be
// added is taken back. Takes each world's workflow lock in turn, never two
// at once, and the player's lock between them; the caller holds no model
// lock.
Result<GatePortPair> AddGatePort(const domain::Store& store, std::string_view playerID, std::string_view gateID,
                                 std::string_view portType, const std::string& resourceID);

// Removes the port `portID` of the gate `gateID` and, when the port names a
// twin, that twin from the mirror gate; a missing linked world, mirror or
// twin is no error. Fails with "not authenticated", "no current world",
// "world gate not found" or "port not found". Locks as AddGatePort does.
Result<void> RemoveGatePort(const domain::Store& store, std::string_view playerID, std::string_view gateID,
                            std::string_view portID);

}  // namespace veltra::rules
