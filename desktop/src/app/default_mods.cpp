/*
 * Chooses the folder mods are loaded from and, when the player has none yet, fills it from the
 * shipped one. ResolveModsDir falls back to the shipped folder whenever the roaming path is
 * unavailable or the copy fails, so its caller gets a path and not an error.
 */
#include "desktop/src/app/default_mods.h"

#include <system_error>

#include "desktop/src/app/log.h"
#include "desktop/src/app/resource_dir.h"
#include "desktop/src/app/text.h"

namespace veltra::app {
namespace fs = std::filesystem;

namespace {

std::unexpected<Error> FsFail(std::string_view step, const fs::path& path, const std::error_code& ec) {
  return Fail(std::string(step) + " " + PathText(path) + ": " + ec.message());
}

}  // namespace

// Stops at the first error and leaves what was already copied. Files of the same name are
// overwritten; others in the destination stay.
Result<void> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return FsFail("create folder", destination, ec);
  fs::directory_iterator it(source, ec);
  if (ec) return FsFail("list folder", source, ec);
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::path from = it->path();
    const fs::path to = destination / from.filename();
    // Does not follow links, so symbolic links match neither branch and are skipped.
    const auto type = it->symlink_status(ec).type();
    if (ec) return FsFail("read entry", from, ec);
    if (type == fs::file_type::directory) {
      if (auto copied = copy_dir_recursive(from, to); !copied) return copied;
    } else if (type == fs::file_type::regular) {
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
      if (ec) return Fail("copy " + PathText(from) + " to " + PathText(to) + ": " + ec.message());
    }
  }
  // A failed increment turns the iterator into the end one, so that error shows up only here.
  if (ec) return FsFail("list folder", source, ec);
  return {};
}

fs::path ResolveModsDir(const fs::path& shippedMods, const Result<fs::path>& roaming) {
  if (!roaming) return shippedMods;
  const fs::path playerMods = *roaming / "veltra-client" / "Mods";
  if (!PathExists(playerMods) && PathExists(shippedMods)) {
    if (auto copied = copy_dir_recursive(shippedMods, playerMods); !copied) {
      LogWarn("failed to copy default mods to AppData: " + copied.error().text);
      return shippedMods;
    }
    LogInfo("copied default mods to: " + PathText(playerMods));
  }
  return PathExists(playerMods) ? playerMods : shippedMods;
}

}  // namespace veltra::app
