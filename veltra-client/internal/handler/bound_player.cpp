#include "internal/handler/bound_player.h"

#include "internal/handler/reply.h"

namespace veltra::handler {

std::shared_ptr<entity::Player> BoundPlayer(protocol::Conn& client, const domain::Store& store,
                                            std::uint32_t replyID) {
  auto player = store.GetPlayer(client.PlayerID());
  if (!player) ReplyFailure(client, replyID, kNotAuthenticated);
  return player;
}

std::optional<PlayerWorld> BoundPlayerWorld(protocol::Conn& client, const domain::Store& store,
                                            std::uint32_t replyID) {
  auto player = BoundPlayer(client, store, replyID);
  if (!player) return std::nullopt;
  auto world = player->GetCurrentWorld();
  if (!world) {
    ReplyFailure(client, replyID, kNoCurrentWorld);
    return std::nullopt;
  }
  return PlayerWorld{std::move(player), std::move(world)};
}

}  // namespace veltra::handler
