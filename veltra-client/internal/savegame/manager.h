#pragma once
// The save slots: one .sav file per slot in the saves folder and the slot
// index metadata.json beside them. Operations run one at a time, so two
// writes never share a temporary file and no index update loses another's.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "internal/savegame/metadata_file.h"
#include "internal/savegame/savegame_data.h"

namespace veltra::savegame {

// A save file holds at most this many bytes; anything larger is not one of ours.
inline constexpr std::size_t kMaxSaveFileBytes = std::size_t{256} << 20;

class Manager {
 public:
  // The folder must exist; NewManager creates it.
  explicit Manager(std::filesystem::path baseDir);
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The index's entries, newest updatedAt first. Index errors unchanged.
  Result<std::vector<SaveSlotMeta>> ListSaves();

  // Writes the slot's file, then creates or updates its index entry; an
  // empty name keeps the name an existing entry has. Errors: the slot-id
  // error, "encode savegame: ...", "write save file: ...", index errors.
  Result<void> WriteSave(std::string_view slotId, std::string_view name, const SavegameData& data,
                         std::int64_t playTime);

  // The decoded record of the slot, not migrated. Errors: the slot-id
  // error, "read save file: ...", the decode errors.
  Result<SavegameData> ReadSave(std::string_view slotId);
  // The slot file's bytes, for a reader that decodes them itself (outside
  // the manager's lock). Errors: the slot-id error, "read save file: ...".
  Result<std::string> ReadSaveFile(std::string_view slotId);

  // Removes the slot's index entry, then its file and backup; when the
  // index cannot be written the files stay. A slot that does not exist is
  // no error.
  Result<void> DeleteSave(std::string_view slotId);

  const std::filesystem::path& BaseDir() const { return baseDir; }
  std::filesystem::path metadataPath() const;
  // For a valid slot id only.
  std::filesystem::path savePath(std::string_view slotId) const;

 private:
  // A missing index is a new empty one (version 1); one that cannot be read
  // or parsed is an error and is never replaced.
  Result<MetadataFile> LoadMetadata() const;
  Result<void> SaveMetadata(const MetadataFile& meta) const;

  const std::filesystem::path baseDir;
  std::mutex mu;
};

// Creates the saves folder and its missing parents.
// Error: "create saves directory: ...".
Result<std::shared_ptr<Manager>> NewManager(const std::filesystem::path& baseDir);

}  // namespace veltra::savegame
