/*
 * Turns a connection's player id into the stored player, or replies with the lookup's own error
 * text, so a caller that gets null must not reply again.
 */
#include "internal/handler/bound_player.h"

#include <utility>

#include "internal/handler/reply.h"
#include "internal/rules/player_world.h"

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

}  // namespace veltra::handler
