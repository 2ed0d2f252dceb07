#pragma once
// The bytes of a .sav file: the save record as compact JSON, gzipped.

#include <string>
#include <string_view>

#include "common/error.h"
#include "internal/savegame/savegame_data.h"

namespace veltra::savegame {

// Errors: "marshal savegame: ..." and the gzip writer's.
Result<std::string> Encode(const SavegameData& data);

// Errors: "create gzip reader: ...", "read gzip: ...",
// "unmarshal savegame: ...". The version is not checked here.
Result<SavegameData> Decode(std::string_view bytes);

}  // namespace veltra::savegame
