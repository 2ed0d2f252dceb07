/*
 * Reads and writes whole text files through the platform layer, turning a missing file into an
 * error and creating the target folder first.
 */
#include "internal/config/text_file.h"

#include <cerrno>
#include <system_error>

#include "common/platform/atomic_file.h"
#include "common/platform/read_file.h"

namespace veltra::config {

Result<std::string> ReadTextFile(const std::filesystem::path& path) {
  auto text = platform::ReadFileIfExists(path);
  if (!text) return std::unexpected(text.error());
  // The read succeeded but holds no text: the file does not exist.
  if (!*text) return Fail("open " + path.string() + ": " + std::generic_category().message(ENOENT));
  return std::move(**text);
}

Result<void> WriteTextFile(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path dir = path.parent_path();
  // A bare file name has no parent to create.
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Fail("mkdir " + dir.string() + ": " + ec.message());
  }
  return platform::WriteFileAtomic(path, text);
}

}  // namespace veltra::config
