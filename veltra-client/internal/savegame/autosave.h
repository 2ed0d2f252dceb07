#pragma once
// The autosave task: saves the game to one slot at a fixed period and once
// more when it is cancelled.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "internal/savegame/save_result.h"

namespace veltra::savegame {

// One save of the game to the slot under that name. The task only keeps
// time and logs: copying the game and writing it belong to the layer that
// holds the game, above this one.
using SaveFunc = std::function<SaveResult(std::string_view slotId, std::string_view name)>;

struct AutosaveConfig;

// Lets other tasks ask the autosave task for a save now, between its
// periods (when the player's last connection ends). Asking only sets a
// flag and never waits for a save. Requests that come while one is pending
// make one save; one that comes while a save runs makes one more after it.
class AutosaveSignal {
 public:
  void Request();

 private:
  friend void RunAutosave(std::stop_token, AutosaveConfig, SaveFunc);
  std::mutex mu_;
  std::condition_variable_any wake_;
  bool requested_ = false;
};

struct AutosaveConfig {
  std::chrono::milliseconds Interval{0};  // not positive: only the final save
  std::string SlotID;
  std::string SlotName;
  // Asks for a save between the periods; none when null.
  std::shared_ptr<AutosaveSignal> Signal;
};

// Blocks until `ctx` is stopped: the first save comes one Interval after
// the start, then one every Interval (periods missed while a save runs are
// skipped), and one as soon as the Signal asks; on cancellation it makes a
// final save and returns, so joining the task's thread waits for that save
// and no save of the task comes after it. Failures are logged and the task
// goes on. Logs through the plain log with the prefix "[AUTOSAVE]".
void RunAutosave(std::stop_token ctx, AutosaveConfig cfg, SaveFunc save);

}  // namespace veltra::savegame
