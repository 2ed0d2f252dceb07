#include "internal/savegame/autosave.h"

#include <condition_variable>
#include <mutex>

#include "pkg/logger/logger.h"

namespace veltra::savegame {
namespace {

void DoAutosave(Manager& mgr, const AutosaveConfig& cfg, const SnapshotFunc& snapshot) {
  auto snap = snapshot();
  if (!snap) {
    logger::Plain("[AUTOSAVE] Failed to snapshot: " + snap.error().text);
    return;
  }
  if (auto r = mgr.WriteSave(cfg.SlotID, cfg.SlotName, snap->Data, snap->PlayTime); !r) {
    logger::Plain("[AUTOSAVE] Failed to write: " + r.error().text);
    return;
  }
  logger::Plain("[AUTOSAVE] Saved to slot " + cfg.SlotID + " (playtime: " + std::to_string(snap->PlayTime) +
                "s)");
}

}  // namespace

void RunAutosave(std::stop_token ctx, std::shared_ptr<Manager> mgr, AutosaveConfig cfg,
                 SnapshotFunc snapshot) {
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
    DoAutosave(*mgr, cfg, snapshot);
    const auto now = Clock::now();
    while (next <= now) next += cfg.Interval;
  }

  logger::Plain("[AUTOSAVE] Shutting down, performing final save...");
  DoAutosave(*mgr, cfg, snapshot);
  logger::Plain("[AUTOSAVE] Stopped");
}

}  // namespace veltra::savegame
