#pragma once
// Slot ids name files in the saves folder, so only a safe alphabet passes.

#include <string_view>

#include "common/error.h"

namespace veltra::savegame {

// One or more ASCII letters, digits, underscores and hyphens.
bool IsValidSlotID(std::string_view id);

// Fails with "invalid slot id: ..." when IsValidSlotID does not hold.
Result<void> CheckSlotID(std::string_view id);

}  // namespace veltra::savegame
