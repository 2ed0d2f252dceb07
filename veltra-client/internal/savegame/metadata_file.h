#pragma once
// The slot index, metadata.json in the saves folder.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"

namespace veltra::savegame {

struct SaveSlotMeta {
  std::string ID;  // the slot id; its file is ID + ".sav"
  std::string Name;
  std::int64_t CreatedAt = 0;  // Unix milliseconds of the first write
  std::int64_t UpdatedAt = 0;  // Unix milliseconds of the last write
  std::int64_t PlayTime = 0;   // seconds, as passed with the last write
  std::int64_t Version = 0;    // version of the record last written

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"id", &SaveSlotMeta::ID},
        json::Field{"name", &SaveSlotMeta::Name},
        json::Field{"createdAt", &SaveSlotMeta::CreatedAt},
        json::Field{"updatedAt", &SaveSlotMeta::UpdatedAt},
        json::Field{"playTime", &SaveSlotMeta::PlayTime},
        json::Field{"version", &SaveSlotMeta::Version},
    };
  }
};

// An index read from a file without "version" keeps 0 and is written back so.
struct MetadataFile {
  std::int64_t Version = 0;
  std::vector<SaveSlotMeta> Saves;  // in the order the slots were first written

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"version", &MetadataFile::Version},
        json::Field{"saves", &MetadataFile::Saves},
    };
  }
};

}  // namespace veltra::savegame
