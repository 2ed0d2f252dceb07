/*
 * Derives folder paths from environment variables at each call, without creating the folders or
 * checking that they exist.
 */
#include "common/platform/known_folders.h"

#include <cstdlib>
#include <string>

namespace veltra::platform {
namespace {

Result<std::filesystem::path> XdgDir(const char* variable, const char* belowHome) {
  // A relative value is ignored and falls through to $HOME, as if unset.
  if (const char* dir = std::getenv(variable); dir != nullptr && dir[0] == '/') {
    return std::filesystem::path(dir);
  }
  // An empty HOME counts as missing; joined, it would give a path relative to the working folder.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / belowHome;
  }
  return Fail(std::string("neither $") + variable + " nor $HOME are defined");
}

}  // namespace

Result<std::filesystem::path> RoamingAppDataDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> LocalAppDataDir() { return XdgDir("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path TempDir() {
  if (const char* dir = std::getenv("TMPDIR"); dir != nullptr && dir[0] != '\0') {
    return std::filesystem::path(dir);
  }
  return "/tmp";
}

}  // namespace veltra::platform
