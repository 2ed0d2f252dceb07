#include "internal/savegame/autosave.h"

#include <condition_variable>
#include <mutex>
#include <string>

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

void RunAutosave(std::stop_token ctx, AutosaveConfig cfg, SaveFunc save) {
  using Clock = std::chrono::steady_clock;
  const bool periodic = cfg.Interval > std::chrono::milliseconds::zero();
  logger::Plain("[AUTOSAVE] Started, interval: " + logger::FormatDuration(cfg.Interval) +
                ", slot: " + cfg.SlotID);

  std::mutex mu;
  std::condition_variable_any wake;  // only the stop request wakes it early
  auto next = Clock::now() + cfg.Interval;
  for (;;) {
    {
      std::unique_lock lock(mu);
      if (periodic) {
        wake.wait_until(lock, ctx, next, [] { return false; });
      } else {
        wake.wait(lock, ctx, [] { return false; });
      }
    }
    if (ctx.stop_requested()) break;
    DoAutosave(cfg, save);
    const auto now = Clock::now();
    while (next <= now) next += cfg.Interval;
  }

  logger::Plain("[AUTOSAVE] Shutting down, performing final save...");
  DoAutosave(cfg, save);
  logger::Plain("[AUTOSAVE] Stopped");
}

}  // namespace veltra::savegame
