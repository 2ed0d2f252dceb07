#pragma once
// What one save of the game to a slot gives: the play time it stored, or
// which of its two steps failed. Callers word the two failures differently.

#include <cstdint>
#include <expected>

#include "common/error.h"

namespace veltra::savegame {

enum class SaveStep {
  Snapshot,  // copying the game
  Write,     // writing the copy to the slot
};

struct SaveFailure {
  SaveStep Step = SaveStep::Snapshot;
  Error Cause;
};

// The play time written, in seconds.
using SaveResult = std::expected<std::int64_t, SaveFailure>;

}  // namespace veltra::savegame
