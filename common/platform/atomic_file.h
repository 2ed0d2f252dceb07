#pragma once
// Writing a file so that a crash never leaves it truncated or missing.
//
// Both forms write the new content to "<path>.tmp", force it to disk and
// rename it onto the path, so the path always holds either the old or the
// new content in full; a failed write leaves the old file as it was.
// Errors: "write tmp: ...", "rename tmp to final: ...", "sync folder: ...".

#include <filesystem>
#include <string_view>

#include "common/error.h"

namespace veltra::platform {

// For files without a previous generation (settings, mods list).
Result<void> WriteFileAtomic(const std::filesystem::path& path, std::string_view data);

// Also keeps the previous content as "<path>.bak" (one generation). The old
// content is linked (or copied) there before the rename, never moved, so the
// path exists at every instant.
Result<void> WriteFileWithBackup(const std::filesystem::path& path, std::string_view data);

}  // namespace veltra::platform
