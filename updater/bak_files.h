#pragma once
// Removal of the backup files (".bak") anywhere below the game root.

#include <filesystem>

#include "updater/log.h"

namespace veltra::updater {

// Walks the tree in lexical order without following links and deletes every
// entry that is not a folder and whose name ends in ".bak" (exact bytes),
// logging each one removed. What cannot be read or deleted is passed over.
void cleanBakFiles(Log& log, const std::filesystem::path& root);

}  // namespace veltra::updater
