/*
 * Runs the start-up in dependency order: logging, then the resource folder, then the mods folder,
 * and last the server, whose arguments come from both folders. The folder and the server's handle
 * go into the shared state for the commands and the exit handler. A logging failure is returned to
 * the framework, while a later failure that stops the start-up goes through Fatal.
 */
#include "desktop/src/app/setup_app.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "common/platform/executable_path.h"
#include "common/platform/known_folders.h"
#include "common/platform/parent_watch.h"
#include "desktop/src/app/default_mods.h"
#include "desktop/src/app/log.h"
#include "desktop/src/app/logging_setup.h"
#include "desktop/src/app/resource_dir.h"
#include "desktop/src/app/sidecar.h"
#include "desktop/src/app/text.h"

namespace veltra::app {
namespace fs = std::filesystem;

namespace {

void LogFolder(std::string_view label, const fs::path& folder) {
  LogInfo(fmt::format("{}{} (exists: {})", label, PathText(folder), PathExists(folder)));
}

}  // namespace

std::expected<void, std::string> setup_app(framework::AppHandle app, std::shared_ptr<ShellState> state,
                                           const framework::Identity& identity) {
  // First, because the steps below log their results and Fatal writes to the log only once it is
  // configured.
  if (auto logging = SetUpLogging(framework::DefaultLogger(), identity, platform::RoamingAppDataDir(),
                                  platform::LocalAppDataDir());
      !logging)
    return std::unexpected(logging.error().text);

  const auto raw = app.ResourceDir();
  if (!raw) Fatal("failed to get resource dir");
  // The prefix goes before any folder is joined or compared; the raw form is kept only for the
  // log.
  const fs::path r = strip_verbatim_prefix(*raw);
  const auto exe = platform::ExecutablePath();
  const std::optional<fs::path> exePath = exe ? std::optional(*exe) : std::nullopt;
  const fs::path e = EffectiveResourceDir(r, exePath);
  // Pages load media and previews from E; it may lie outside R (rule three).
  app.AllowAssetFolder(r);
  // With the data in R/resources/Data, E is R/resources and both folders are allowed; with R/Data,
  // E equals R and one call is enough.
  if (e != r) app.AllowAssetFolder(e);
  (void)state->resourceDir.With([&](std::optional<std::string>& dir) { dir = PathText(e); });

  // Must come before SidecarArgs, which passes the mods folder only if it exists at that moment.
  const fs::path mods = ResolveModsDir(e / "Mods", platform::RoamingAppDataDir());

  LogInfo("resource dir (raw): " + PathText(*raw));
  LogInfo("resource dir (effective): " + PathText(e));
  LogFolder("data dir: ", e / "Data");
  LogFolder("mods dir: ", mods);
  LogFolder("assets dir: ", e / "Assets");
  if (exePath) LogInfo("exe path: " + PathText(*exePath));

  auto command = framework::SidecarCommand("veltra-client");
  if (!command) Fatal("failed to create sidecar command: " + command.error().text);
  command->args = SidecarArgs(e, mods);
  // The server ends with this program, also when it ends without stopping the server.
  command->env = platform::EnvironmentWith(platform::kParentPidVariable, std::to_string(::getpid()));
  auto spawned = framework::Spawn(*command);
  if (!spawned) Fatal("failed to spawn sidecar: " + spawned.error().text);

  // An unusable state drops the handle here: the server runs on unwatched by the exit handler.
  (void)state->sidecarChild.With(
      [&](std::optional<framework::ChildProcess>& child) { child.emplace(std::move(spawned->process)); });
  // Starting the watcher's thread can throw std::system_error, at a point where the server is
  // already running.
  try {
    watch_sidecar(std::move(spawned->events), app, state);
  } catch (const std::system_error& err) {
    // Fatal sends no exit event, so the exit handler would not run; stopping the server here gives
    // it its grace period first.
    StopSidecar(state->sidecarChild, kSidecarStopGrace);
    Fatal(std::string("failed to watch sidecar: ") + err.what());
  }
  return {};
}

}  // namespace veltra::app
