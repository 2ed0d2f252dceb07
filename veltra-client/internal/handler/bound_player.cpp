#include "internal/handler/bound_player.h"

#include <utility>

#include "internal/handler/reply.h"

namespace veltra::handler {

std::shared_ptr<entity::Player> BoundPlayer(protocol::Conn& client, const domain::Store& store,
                                            std::uint32_t replyID) {
  auto player = rules::FindPlayer(store, client.PlayerID());
  if (!player) {
    ReplyFailure(client, replyID, player.error().text);
    return nullptr;
  }
  return std::move(*player);
}

std::optional<PlayerWorld> BoundPlayerWorld(protocol::Conn& client, const domain::Store& store,
                                            std::uint32_t replyID) {
  auto bound = rules::FindPlayerWorld(store, client.PlayerID());
  if (!bound) {
    ReplyFailure(client, replyID, bound.error().text);
    return std::nullopt;
  }
  return std::move(*bound);
}

}  // namespace veltra::handler
