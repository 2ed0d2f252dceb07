/*
 * Defines the records for saving, listing, loading and deleting save slots, with saveId as the key
 * that names a slot in the requests. List entries reuse savegame::SaveSlotMeta, so changing that
 * type's JSON fields also changes the list reply.
 */
#pragma once
// The save-slot requests (6001-6007) and their replies.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"
#include "internal/protocol/status_reply.h"
#include "internal/savegame/metadata_file.h"

namespace veltra::protocol {

// Both members are plain texts, so an absent saveId or name cannot be told from an empty one.
struct SaveGameRequest {
  std::string saveId;
  std::string name;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"saveId", &SaveGameRequest::saveId}, json::Field{"name", &SaveGameRequest::name}};
  }
};

// The load (6005) and delete (6007) requests.
struct SlotRequest {
  std::string saveId;

  static constexpr auto JsonFields() { return std::tuple{json::Field{"saveId", &SlotRequest::saveId}}; }
};

// Has no message member, unlike the save and load replies, so a failure shows only in code.
struct ListSavesReply {
  std::int64_t code = kCodeOK;
  std::vector<savegame::SaveSlotMeta> saves;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &ListSavesReply::code}, json::Field{"saves", &ListSavesReply::saves}};
  }
};

struct SaveGameReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string saveId;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &SaveGameReply::code}, json::Field{"message", &SaveGameReply::message},
                      json::Field{"saveId", &SaveGameReply::saveId}};
  }
};

// All four keys are written on failure too, so readers must check code before using playerId.
struct LoadGameReply {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string playerId;
  std::string username;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"code", &LoadGameReply::code}, json::Field{"message", &LoadGameReply::message},
                      json::Field{"playerId", &LoadGameReply::playerId},
                      json::Field{"username", &LoadGameReply::username}};
  }
};

}  // namespace veltra::protocol
