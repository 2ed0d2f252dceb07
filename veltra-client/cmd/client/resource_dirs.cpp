/*
 * Fills in empty folder paths by looking around the executable, data folder first, because the
 * mods folder is then sought beside it. Paths given on the command line are kept as they are.
 */
#include "cmd/client/resource_dirs.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/platform/executable_path.h"

namespace veltra::cmd {
namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw, so a path that cannot be examined counts as no folder.
bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

std::string discoverResourceDir() {
  auto exe = platform::ExecutablePath();
  if (!exe) return "";
  const fs::path dir = exe->parent_path();
  // For /opt/v/bin/server these are /opt/v/resources, /opt/v/bin and /opt/v/bin/resources, tried
  // in that order.
  const fs::path candidates[] = {(dir.parent_path() / "resources").lexically_normal(), dir,
                                 dir / "resources"};
  for (const auto& candidate : candidates) {
    if (!IsFolder(candidate / "Data")) continue;
    std::error_code ec;
    auto absolute = fs::absolute(candidate, ec);
    return ec ? candidate.string() : absolute.string();
  }
  return "";
}

void ResolveFolders(const logger::Logger& log, CommandLine& folders) {
  if (folders.dataDir.empty()) {
    log.Info("No --data-dir flag, attempting auto-discovery...");
    const std::string found = discoverResourceDir();
    log.Info("discoverResourceDir result:", found);
    if (!found.empty()) {
      const std::string candidate = (fs::path(found) / "Data").string();
      std::error_code ec;
      const auto status = fs::status(candidate, ec);
      if (!ec && fs::is_directory(status)) {
        folders.dataDir = candidate;
        log.Info("Auto-discovered Data dir:", candidate);
      } else {
        std::optional<Error> err;
        if (ec) err = Error{"stat " + candidate + ": " + ec.message()};
        log.Warn("Data dir not found at:", candidate, "err:", err);
      }
    }
  }
  // Applies to a data folder from the flag as well as to a discovered one.
  if (folders.modsDir.empty() && !folders.dataDir.empty()) {
    fs::path data = fs::path(folders.dataDir).lexically_normal();
    // Without this step, "x/Data/" would have x/Data as its parent and the search would look for
    // x/Data/Mods instead of x/Mods.
    if (!data.has_filename()) data = data.parent_path();  // "x/Data/" names x/Data
    const std::string mods = (data.parent_path() / "Mods").string();
    if (IsFolder(mods)) {
      folders.modsDir = mods;
      log.Info("Auto-discovered Mods dir:", mods);
    }
  }
}

}  // namespace veltra::cmd
