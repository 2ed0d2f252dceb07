#pragma once
// Bringing an older save record up to the current format.

#include <cstdint>
#include <functional>
#include <map>

#include "common/error.h"
#include "internal/savegame/savegame_data.h"

namespace veltra::savegame {

// Upgrades a record in place; it must raise the record's version.
using MigrationFunc = std::function<Result<void>(SavegameData&)>;
// Keyed by the version a function upgrades from.
using MigrationRegistry = std::map<std::int64_t, MigrationFunc>;

// Version 1 is the first format, so there is nothing to upgrade yet.
extern const MigrationRegistry migrations;

// Runs the registered steps while the version is below SaveVersion. A record
// of SaveVersion or newer passes unchanged. Errors: "no migration from
// version N", "migration from vN failed: ...".
Result<void> Migrate(SavegameData& data);
Result<void> Migrate(SavegameData& data, const MigrationRegistry& registry);

}  // namespace veltra::savegame
