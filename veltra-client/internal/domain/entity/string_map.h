#pragma once
// Maps keyed by identifier text, as the model names them. The type itself is
// in pkg/utils, since game data keys its definitions by it as well.

#include "pkg/utils/string_map.h"

namespace veltra::entity {

using utils::StringHash;
using utils::StringMap;

// Id -> flag; an id counts as a member when its flag is true.
using FlagMap = StringMap<bool>;

}  // namespace veltra::entity
