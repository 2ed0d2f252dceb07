#pragma once
// Reading a save file straight into the world model. The gzip stream is
// parsed as it is inflated, and the parser's events fill the player, its
// worlds and their buildings where they will live, so a big game is never
// held a second time as a save record that is then copied and thrown away.
// The worlds are then indexed and repaired, several at a time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/domain/entity/player.h"

namespace veltra::store {

// A save's game, restored and repaired but not yet any store's player.
struct RestoredSave {
  std::string ScenarioID;
  std::shared_ptr<entity::Player> Player;
};

// What savegame::Decode, then restorePlayer would give for the same bytes.
// Nullopt for every file this one pass does not take exactly as that path
// would: bytes it cannot inflate or parse, an older format version (which
// needs the migration's record), and maps whose keys are not in ascending
// order (the record's maps would sort them, which changes which of two
// entries under one id wins). Such a file is read through the record,
// whose error, if any, is the one to report.
std::optional<RestoredSave> ReadSaveIntoModel(std::string_view bytes);

}  // namespace veltra::store
