/*
 * Runs the autosave loop: it sleeps until a period ends, a request comes or the task is stopped,
 * then saves through the callback and logs the outcome. Request and the loop share one flag under
 * the signal's mutex.
 */
#include "internal/savegame/autosave.h"

#include <string>
#include <utility>

#include "pkg/logger/logger.h"

namespace veltra::savegame {
namespace {

void DoAutosave(const AutosaveConfig& cfg, const SaveFunc& save) {
  auto saved = save(cfg.SlotID, cfg.SlotName);
  if (!saved) {
    const char* what = saved.error().Step == SaveStep::Snapshot ? "snapshot" : "write";
    logger::Plain(std::string("[AUTOSAVE] Failed to ") + what + ": " + saved.error().Cause.text);
    return;
  }
  logger::Plain("[AUTOSAVE] Saved to slot " + cfg.SlotID + " (playtime: " + std::to_string(*saved) + "s)");
}

}  // namespace

void AutosaveSignal::Request() {
  {
    std::lock_guard lock(mu_);
    requested_ = true;
  }
  wake_.notify_one();
}

void RunAutosave(std::stop_token ctx, AutosaveConfig cfg, SaveFunc save) {
  using Clock = std::chrono::steady_clock;
  const auto signal = cfg.Signal ? cfg.Signal : std::make_shared<AutosaveSignal>();
  const bool periodic = cfg.Interval > std::chrono::milliseconds::zero();
  logger::Plain("[AUTOSAVE] Started, interval: " + logger::FormatDuration(cfg.Interval) +
                ", slot: " + cfg.SlotID);

  auto next = Clock::now() + cfg.Interval;
  for (;;) {
    bool requested = false;
    {
      std::unique_lock lock(signal->mu_);
      auto asked = [&] { return signal->requested_; };
      if (periodic) {
        signal->wake_.wait_until(lock, ctx, next, asked);
      } else {
        signal->wake_.wait(lock, ctx, asked);
      }
      // Cleared before the save starts, so a request made during the save sets the flag again and
      // ends the next wait at once.
      requested = std::exchange(signal->requested_, false);
    }
    // Tested before the request, since the final save below also serves a request taken just now.
    if (ctx.stop_requested()) break;
    const auto now = Clock::now();
    if (!requested && now < next) continue;
    DoAutosave(cfg, save);
    if (periodic) {
      // Deadlines stay on the original grid: with a 60 s interval, a save from 60 s to 190 s moves
      // next to 240 s. A requested save that ends before next leaves it unchanged.
      const auto after = Clock::now();
      while (next <= after) next += cfg.Interval;
    }
  }

  logger::Plain("[AUTOSAVE] Shutting down, performing final save...");
  DoAutosave(cfg, save);
  logger::Plain("[AUTOSAVE] Stopped");
}

}  // namespace veltra::savegame
