#pragma once
// The autosave task: saves the game to one slot at a fixed period and once
// more when it is cancelled.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "common/error.h"
#include "internal/savegame/manager.h"
#include "internal/savegame/savegame_data.h"

namespace veltra::savegame {

struct AutosaveConfig {
  std::chrono::milliseconds Interval{0};  // not positive: only the final save
  std::string SlotID;
  std::string SlotName;
};

// What one save takes: a private copy of the game and the play time.
struct SaveSnapshot {
  SavegameData Data;
  std::int64_t PlayTime = 0;  // seconds
};

using SnapshotFunc = std::function<Result<SaveSnapshot>()>;

// Blocks until `ctx` is stopped: the first save comes one Interval after
// the start, then one every Interval (periods missed while a save runs are
// skipped); on cancellation it makes a final save and returns, so joining
// the task's thread waits for that save. Failures are logged and the task
// goes on. Logs through the plain log with the prefix "[AUTOSAVE]".
// `mgr` must not be null.
void RunAutosave(std::stop_token ctx, std::shared_ptr<Manager> mgr, AutosaveConfig cfg,
                 SnapshotFunc snapshot);

}  // namespace veltra::savegame
