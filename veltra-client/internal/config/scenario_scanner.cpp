/*
 * Turns the subfolders of the data and mods folders into scenario records. ScanScenarios calls
 * scanDir once per folder; scanDir takes the sorted names from ListFolders and hands each to
 * ReadScenario, which yields a record or nothing. A scenario that cannot be read is logged and
 * dropped, so one broken folder does not hide the others. Nothing is kept between calls:
 * FindScenario searches the list its caller holds.
 */
#include "internal/config/scenario_scanner.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "internal/config/scenario_about.h"
#include "internal/config/text_file.h"
#include "pkg/logger/logger.h"

namespace veltra::config {
namespace fs = std::filesystem;
namespace {

// The folder name reaches the interface inside PreviewPath, which is resolved
// against the resource folder; a backslash would act as a separator there.
bool IsPlainFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// Only real folders count: a symbolic link is skipped like a file, so a
// scenario's DirPath always lies inside the scanned folder.
Result<std::vector<std::string>> ListFolders(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Fail("open " + dir.string() + ": " + ec.message());
  std::vector<std::string> names;
  // A failed increment sets ec and turns the iterator into the end iterator, so the loop may
  // simply stop; the check after it tells a failure from a finished listing, and the names
  // gathered so far are then discarded.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    // An entry whose type cannot be queried does not compare equal to directory, so it is passed
    // over without failing the listing.
    if (it->symlink_status(type_ec).type() == fs::file_type::directory) {
      names.push_back(it->path().filename().string());
    }
  }
  if (ec) return Fail("readdirent " + dir.string() + ": " + ec.message());
  // Directory iteration has no defined order; sorting makes the result, and so the winner among
  // equal IDs, repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<ScenarioInfo> ReadScenario(const fs::path& dir, const std::string& name,
                                         std::string_view source) {
  if (!IsPlainFolderName(name)) {
    logger::Plain(fmt::format("[SCANNER] Warning: skip {} (unsafe folder name)", name));
    return std::nullopt;
  }
  const fs::path folder = dir / name;
  const fs::path about_dir = folder / "About";
  auto text = ReadTextFile(about_dir / "About.yaml");
  if (!text) {
    logger::Plain(
        fmt::format("[SCANNER] Warning: skip {} (no About.yaml): {}", name, text.error().text));
    return std::nullopt;
  }
  auto info = ParseAbout(*text);
  if (!info) {
    logger::Plain(
        fmt::format("[SCANNER] Warning: parse About.yaml in {}: {}", name, info.error().text));
    return std::nullopt;
  }
  // Set after the parse, so these two come from the scan whatever About.yaml holds.
  info->Source = source;
  info->DirPath = folder.string();
  std::error_code ec;
  if (fs::exists(about_dir / "Preview.png", ec)) {
    // Built from the source tag, not from dir: folder "Iron" with source "mods" gives
    // "Mods/Iron/About/Preview.png", and any other source gives "Data/".
    info->PreviewPath = (source == "mods" ? "Mods/" : "Data/") + name + "/About/Preview.png";
  }
  logger::Plain(fmt::format("[SCANNER] Found scenario: {} ({}) from {}", info->Name, info->ID,
                            info->Source));
  return std::move(*info);
}

}  // namespace

Result<std::vector<ScenarioInfo>> scanDir(std::string_view dir, std::string_view source) {
  const fs::path root(dir);
  auto names = ListFolders(root);
  if (!names) return Wrap("read dir " + root.string(), names.error());
  std::vector<ScenarioInfo> scenarios;
  for (const std::string& name : *names) {
    if (auto info = ReadScenario(root, name, source)) scenarios.push_back(std::move(*info));
  }
  return scenarios;
}

std::vector<ScenarioInfo> ScanScenarios(std::string_view dataDir, std::string_view modsDir) {
  std::vector<ScenarioInfo> all;
  const auto scan = [&all](std::string_view dir, std::string_view source) {
    if (dir.empty()) return;
    auto found = scanDir(dir, source);
    if (!found) {
      logger::Plain(fmt::format("[SCANNER] Warning: scan {} dir {}: {}", source, dir,
                                found.error().text));
      return;
    }
    std::move(found->begin(), found->end(), std::back_inserter(all));
  };
  // Data goes before mods and duplicate IDs are kept, so FindScenario, which stops at the first
  // match, prefers the data scenario to a mod with the same ID.
  scan(dataDir, "data");
  scan(modsDir, "mods");
  return all;
}

std::optional<ScenarioInfo> FindScenario(const std::vector<ScenarioInfo>& scenarios,
                                         std::string_view id) {
  for (const ScenarioInfo& s : scenarios) {
    if (s.ID == id) return s;
  }
  return std::nullopt;
}

std::string GetBaseConfigDir(std::string_view dataDir) {
  return (fs::path(dataDir) / "Base" / "Configs").string();
}

}  // namespace veltra::config
