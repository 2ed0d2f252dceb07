/*
 * Keeps save files and their index in step under one mutex. Writing stores the slot's file first
 * and then updates the index, while deleting normally goes the other way round, so an interruption
 * tends to leave a file without an entry rather than an entry without a file. The index is read
 * from disk again for each operation and not cached. The public operations take the lock, and the
 * private index helpers rely on it being held.
 */
#include "internal/savegame/manager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "common/json/json.h"
#include "common/platform/atomic_file.h"
#include "common/platform/read_file.h"
#include "internal/savegame/codec.h"
#include "internal/savegame/slot_id.h"

namespace veltra::savegame {
namespace {

std::int64_t NowUnixMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Appends to the file name itself, where the / operator would start a new path component: "a.sav"
// with ".bak" gives "a.sav.bak". The path is taken by value, so the caller's stays unchanged.
std::filesystem::path WithSuffix(std::filesystem::path path, std::string_view suffix) {
  path += suffix;
  return path;
}

}  // namespace

Manager::Manager(std::filesystem::path baseDir) : baseDir(std::move(baseDir)) {}

Result<std::shared_ptr<Manager>> NewManager(const std::filesystem::path& baseDir) {
  std::error_code ec;
  std::filesystem::create_directories(baseDir, ec);
  // The error code decides, not the return value, which is also false when the folder already
  // exists.
  if (ec) return Fail("create saves directory: " + baseDir.string() + ": " + ec.message());
  return std::make_shared<Manager>(baseDir);
}

std::filesystem::path Manager::metadataPath() const { return baseDir / "metadata.json"; }

std::filesystem::path Manager::savePath(std::string_view slotId) const {
  return baseDir / (std::string(slotId) + ".sav");
}

Result<MetadataFile> Manager::LoadMetadata() const {
  auto text = platform::ReadFileIfExists(metadataPath());
  if (!text) return Wrap("read metadata", text.error());
  // The outer result carries a read failure, the inner optional a missing file. Only the missing
  // file counts as a fresh index.
  if (!*text) return MetadataFile{.Version = 1, .Saves = {}};
  auto meta = json::Decode<MetadataFile>(std::string_view(**text));
  if (!meta) return Wrap("parse metadata", meta.error());
  return meta;
}

Result<void> Manager::SaveMetadata(const MetadataFile& meta) const {
  auto text = json::EncodeIndented(meta);
  if (!text) return Wrap("marshal metadata", text.error());
  return platform::WriteFileWithBackup(metadataPath(), *text);
}

Result<std::vector<SaveSlotMeta>> Manager::ListSaves() {
  std::lock_guard lock(mu);
  auto meta = LoadMetadata();
  if (!meta) return std::unexpected(meta.error());
  std::vector<SaveSlotMeta> saves = std::move(meta->Saves);
  // Sorts only the returned list, not the file. Slots with equal times keep their index order:
  // times 5, 9, 5 come out as 9, then the two 5s as they stood.
  std::stable_sort(saves.begin(), saves.end(),
                   [](const SaveSlotMeta& a, const SaveSlotMeta& b) { return a.UpdatedAt > b.UpdatedAt; });
  return saves;
}

Result<void> Manager::WriteSave(std::string_view slotId, std::string_view name, const SavegameData& data,
                                std::int64_t playTime) {
  std::lock_guard lock(mu);
  // Must pass before savePath, which puts the id into a file name unchecked.
  if (auto ok = CheckSlotID(slotId); !ok) return ok;
  auto bytes = Encode(data);
  if (!bytes) return Wrap("encode savegame", bytes.error());
  // A failed write returns here, before the index is touched, so the old entry keeps its time,
  // play time and version.
  if (auto r = platform::WriteFileWithBackup(savePath(slotId), *bytes); !r) {
    return Wrap("write save file", r.error());
  }

  auto meta = LoadMetadata();
  if (!meta) return std::unexpected(meta.error());
  // Read once, so a new entry starts with equal creation and update times.
  const std::int64_t now = NowUnixMillis();
  auto entry = std::find_if(meta->Saves.begin(), meta->Saves.end(),
                            [&](const SaveSlotMeta& s) { return s.ID == slotId; });
  if (entry != meta->Saves.end()) {
    entry->UpdatedAt = now;
    entry->PlayTime = playTime;
    entry->Version = data.Version;
    if (!name.empty()) entry->Name = std::string(name);
  } else {
    meta->Saves.push_back(SaveSlotMeta{
        .ID = std::string(slotId),
        .Name = std::string(name),
        .CreatedAt = now,
        .UpdatedAt = now,
        .PlayTime = playTime,
        .Version = data.Version,
    });
  }
  return SaveMetadata(*meta);
}

Result<SavegameData> Manager::ReadSave(std::string_view slotId) {
  // ReadSaveFile takes and releases mu itself. Locking here as well would lock a non-recursive
  // mutex twice, and decoding would hold up other operations.
  auto bytes = ReadSaveFile(slotId);
  if (!bytes) return std::unexpected(bytes.error());
  return Decode(*bytes);
}

Result<std::string> Manager::ReadSaveFile(std::string_view slotId) {
  std::lock_guard lock(mu);
  if (auto ok = CheckSlotID(slotId); !ok) return std::unexpected(ok.error());
  const std::filesystem::path path = savePath(slotId);
  auto bytes = platform::ReadFileIfExists(path, kMaxSaveFileBytes);
  if (!bytes) return Wrap("read save file", bytes.error());
  // Unlike a missing index, a missing slot file is an error, worded like a failed open.
  if (!*bytes) {
    return Wrap("read save file",
                Error{"open " + path.string() + ": " + std::generic_category().message(ENOENT)});
  }
  return std::move(**bytes);
}

Result<void> Manager::DeleteSave(std::string_view slotId) {
  std::lock_guard lock(mu);
  if (auto ok = CheckSlotID(slotId); !ok) return ok;
  const std::filesystem::path path = savePath(slotId);
  // Removal errors are dropped, so a file or backup that is already absent does not matter.
  auto removeFiles = [&] {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(WithSuffix(path, ".bak"), ignored);
  };

  auto meta = LoadMetadata();
  if (!meta) {
    // With an unreadable index there is no entry to take out first, so the files go anyway and the
    // caller still gets the index error.
    removeFiles();
    return std::unexpected(meta.error());
  }
  auto entry = std::find_if(meta->Saves.begin(), meta->Saves.end(),
                            [&](const SaveSlotMeta& s) { return s.ID == slotId; });
  // For an unknown slot nothing is erased, yet the index is still written and leftover files are
  // removed.
  if (entry != meta->Saves.end()) meta->Saves.erase(entry);
  // The entry goes before the files: a crash or a failed index write in
  // between must not leave the list showing a slot that cannot be loaded.
  if (auto saved = SaveMetadata(*meta); !saved) return saved;
  removeFiles();
  return {};
}

}  // namespace veltra::savegame
