/*
 * Raises an old record to SaveVersion through a chain of registered steps, each looked up by the
 * version the record has just reached. With SaveVersion 1 and an empty registry, a version 0
 * record fails at the lookup.
 */
#include "internal/savegame/migrate.h"

#include <string>

namespace veltra::savegame {

const MigrationRegistry migrations{};

Result<void> Migrate(SavegameData& data) { return Migrate(data, migrations); }

Result<void> Migrate(SavegameData& data, const MigrationRegistry& registry) {
  while (data.Version < SaveVersion) {
    const auto it = registry.find(data.Version);
    if (it == registry.end()) return Fail("no migration from version " + std::to_string(data.Version));
    const std::int64_t before = data.Version;
    // Steps work in place, so a failure leaves the earlier steps' changes in the record.
    if (auto r = it->second(data); !r) {
      return Wrap("migration from v" + std::to_string(data.Version) + " failed", r.error());
    }
    // A step that leaves the version where it was would loop for ever.
    if (data.Version <= before) {
      return Fail("migration from v" + std::to_string(before) + " did not raise the version");
    }
  }
  return {};
}

}  // namespace veltra::savegame
