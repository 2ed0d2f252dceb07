#pragma once
// A saves folder read straight from disk, as a freshly started server would
// find it: the slot index and every slot file, decoded.

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json/json.h"
#include "common/platform/read_file.h"
#include "internal/savegame/codec.h"
#include "internal/savegame/manager.h"
#include "internal/savegame/metadata_file.h"
#include "internal/savegame/migrate.h"
#include "internal/savegame/savegame_data.h"

namespace veltra::faults {

// The greatest x of any building in any world of the save: the tests place
// each building at a new, greater x, so this tells how new a save is.
inline std::optional<double> NewestX(const savegame::SavegameData& data) {
  std::optional<double> newest;
  for (const auto& [worldKey, world] : data.Player.Worlds) {
    for (const auto& [buildingKey, building] : world.Workflow.Buildings) {
      newest = std::max(newest.value_or(building.X), building.X);
    }
  }
  return newest;
}

struct SlotFile {
  std::string bytes;
  std::optional<double> newestX;
  std::string error;  // empty when the file decodes to a current record
};

struct SavesOnDisk {
  // Empty, version 1, when the folder has no index yet.
  savegame::MetadataFile index{.Version = 1, .Saves = {}};
  std::string indexText;                  // the index file as it stands; empty when there is none
  std::string indexError;                 // empty when the index reads and parses
  std::map<std::string, SlotFile> files;  // every *.sav file, by slot id
  // Left by writes that were cut short; nothing reads them.
  std::vector<std::filesystem::path> tmpFiles;

  const savegame::SaveSlotMeta* Entry(const std::string& id) const {
    auto it = std::find_if(index.Saves.begin(), index.Saves.end(),
                           [&](const savegame::SaveSlotMeta& s) { return s.ID == id; });
    return it == index.Saves.end() ? nullptr : &*it;
  }
};

inline SlotFile ReadSlotFile(const std::filesystem::path& path) {
  SlotFile slot;
  auto bytes = platform::ReadFileIfExists(path, savegame::kMaxSaveFileBytes);
  if (!bytes) {
    slot.error = bytes.error().text;
    return slot;
  }
  if (!*bytes) {
    slot.error = "missing";
    return slot;
  }
  slot.bytes = std::move(**bytes);
  auto data = savegame::Decode(slot.bytes);
  if (!data) {
    slot.error = data.error().text;
    return slot;
  }
  // What a load does after the decode.
  if (auto migrated = savegame::Migrate(*data); !migrated) {
    slot.error = migrated.error().text;
    return slot;
  }
  slot.newestX = NewestX(*data);
  return slot;
}

inline SavesOnDisk ReadSavesOnDisk(const std::filesystem::path& dir) {
  SavesOnDisk disk;
  if (auto text = platform::ReadFileIfExists(dir / "metadata.json"); !text) {
    disk.indexError = text.error().text;
  } else if (*text) {
    disk.indexText = **text;
    auto index = json::Decode<savegame::MetadataFile>(std::string_view(disk.indexText));
    if (index) {
      disk.index = std::move(*index);
    } else {
      disk.indexError = index.error().text;
    }
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const auto& path = entry.path();
    if (path.extension() == ".tmp") disk.tmpFiles.push_back(path);
    if (path.extension() == ".sav") disk.files[path.stem().string()] = ReadSlotFile(path);
  }
  return disk;
}

}  // namespace veltra::faults
