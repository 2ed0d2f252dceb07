#include "internal/savegame/slot_id.h"

#include <algorithm>

namespace veltra::savegame {

bool IsValidSlotID(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

Result<void> CheckSlotID(std::string_view id) {
  if (IsValidSlotID(id)) return {};
  // The id itself is left out: it may hold anything, line breaks included.
  return Fail("invalid slot id: only ASCII letters, digits, underscores and hyphens are allowed");
}

}  // namespace veltra::savegame
