#pragma once
// The autosave task: saves the game to one slot at a fixed period and once
// more when it is cancelled.

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "internal/savegame/save_result.h"

namespace veltra::savegame {

struct AutosaveConfig {
  std::chrono::milliseconds Interval{0};  // not positive: only the final save
  std::string SlotID;
  std::string SlotName;
};

// One save of the game to the slot under that name. The task only keeps
// time and logs: copying the game and writing it belong to the layer that
// holds the game, above this one.
using SaveFunc = std::function<SaveResult(std::string_view slotId, std::string_view name)>;

// Blocks until `ctx` is stopped: the first save comes one Interval after
// the start, then one every Interval (periods missed while a save runs are
// skipped); on cancellation it makes a final save and returns, so joining
// the task's thread waits for that save. Failures are logged and the task
// goes on. Logs through the plain log with the prefix "[AUTOSAVE]".
void RunAutosave(std::stop_token ctx, AutosaveConfig cfg, SaveFunc save);

}  // namespace veltra::savegame
