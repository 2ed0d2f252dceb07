/*
 * Deletes backup files depth first: CleanFolder lists one folder completely, sorts the names, then
 * unlinks files and calls itself for subfolders. Listing first keeps deletions from disturbing the
 * iteration.
 */
#include "updater/bak_files.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace veltra::updater {
namespace {

void CleanFolder(Log& log, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<std::filesystem::path> entries;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    entries.push_back(it->path());
  }
  std::ranges::sort(entries, {}, [](const std::filesystem::path& p) { return p.filename().string(); });

  for (const auto& entry : entries) {
    // The status of the link itself: a link to a folder is not entered, so the walk stays below
    // the root, and a link named "x.bak" is removed without touching its target.
    const auto status = std::filesystem::symlink_status(entry, ec);
    if (ec) continue;
    if (std::filesystem::is_directory(status)) {
      CleanFolder(log, entry);
      continue;
    }
    if (!entry.filename().string().ends_with(".bak")) continue;
    // unlink never removes a folder, even one that took the file's place meanwhile.
    if (::unlink(entry.c_str()) == 0) log.logMsg("  removed: {}", entry.string());
  }
}

}  // namespace

void cleanBakFiles(Log& log, const std::filesystem::path& root) {
  log.logMsg("Cleaning .bak files...");
  CleanFolder(log, root);
}

}  // namespace veltra::updater
