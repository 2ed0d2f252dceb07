#pragma once
// The requests the fault tests play with, over one game connection. A
// request that gets no reply (the server died) or a failure code is an error.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json/json.h"
#include "tests/support/game_session.h"

namespace veltra::faults {

using test_support::Code;
using test_support::GameSession;
using test_support::Text;

// The reply payload when its code is 0.
inline Result<json::Object> AskOk(GameSession& game, std::uint32_t msgId, std::string_view payload = "{}") {
  auto reply = game.Ask(msgId, payload);
  if (!reply) return reply;
  if (Code(*reply) != 0) return Fail(std::to_string(msgId) + ": " + Text(*reply, "message"));
  return reply;
}

inline std::string SlotPayload(std::string_view saveId) { return R"({"saveId":")" + std::string(saveId) + R"("})"; }

// The request for a passive building at (x, 0) in the current world.
inline std::string PlacePayload(std::int64_t x) {
  return R"({"buildingId":"仓库","position":{"x":)" + std::to_string(x) + R"(,"y":0}})";
}

// Places that building; its id.
inline Result<std::string> PlaceAt(GameSession& game, std::int64_t x) {
  auto reply = AskOk(game, 2001, PlacePayload(x));
  if (!reply) return std::unexpected(reply.error());
  return Text(*reply, "buildingId");
}

// What the full sync shows of the current world: its building ids, oldest
// position first, and the greatest x among them.
struct SeenWorld {
  std::vector<std::string> buildingIds;
  std::optional<double> newestX;
};

inline Result<SeenWorld> LookAtWorld(GameSession& game) {
  auto sync = game.Ask(4001);
  if (!sync) return std::unexpected(sync.error());
  std::vector<std::pair<double, std::string>> byX;
  for (const auto& b : sync->at("buildings").as_array()) {
    const auto& o = b.as_object();
    byX.emplace_back(o.at("position").as_object().at("x").to_number<double>(), Text(o, "id"));
  }
  std::sort(byX.begin(), byX.end());
  SeenWorld seen;
  for (auto& [x, id] : byX) seen.buildingIds.push_back(std::move(id));
  if (!byX.empty()) seen.newestX = byX.back().first;
  return seen;
}

}  // namespace veltra::faults
