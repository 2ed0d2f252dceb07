/*
 * Reads the /proc/self/exe link, then canonicalizes its target, which must still exist: a program
 * file deleted since the start gives an error.
 */
#include "common/platform/executable_path.h"

#include <system_error>

namespace veltra::platform {

Result<std::filesystem::path> ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail("read /proc/self/exe: " + ec.message());
  auto resolved = std::filesystem::canonical(path, ec);
  if (ec) return Fail("resolve " + path.string() + ": " + ec.message());
  return resolved;
}

}  // namespace veltra::platform
