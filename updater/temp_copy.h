#pragma once
// The updater's copy of itself in the temporary folder, which runs the update
// so that no file of the game root is the running program while git rewrites it.

#include <filesystem>

#include "common/error.h"

namespace veltra::updater {

// Copies source to destination, which must not exist yet: it is created
// exclusively, owner-only and executable, so no link planted in its place is
// followed. A partial copy is removed.
Result<void> copyFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// Copies the program into a new private folder "veltra-updater-XXXXXX" of
// tempDir and returns the copy's path.
Result<std::filesystem::path> MakePrivateCopy(const std::filesystem::path& program,
                                              const std::filesystem::path& tempDir);

// Removes the copies earlier updates left in tempDir (folders of this user
// holding nothing but the copy), except the folder of keep.
void RemoveOldCopies(const std::filesystem::path& tempDir, const std::filesystem::path& keep);

}  // namespace veltra::updater
