#pragma once
// The player a request acts for: the one bound to the asking connection,
// and for most requests that player's current world.

#include <cstdint>
#include <memory>
#include <optional>

#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"
#include "internal/domain/store.h"
#include "internal/protocol/conn.h"

namespace veltra::handler {

inline constexpr const char* kNotAuthenticated = "not authenticated";
inline constexpr const char* kNoCurrentWorld = "no current world";

struct PlayerWorld {
  std::shared_ptr<entity::Player> player;
  std::shared_ptr<entity::World> world;
};

// The stored player bound to the connection; null after replying "not
// authenticated" under `replyID` (an unbound connection finds none).
std::shared_ptr<entity::Player> BoundPlayer(protocol::Conn& client, const domain::Store& store,
                                            std::uint32_t replyID);

// The bound player and its current world; nullopt after replying "not
// authenticated" or "no current world" under `replyID`. Takes the player's
// read lock; the caller holds no model lock.
std::optional<PlayerWorld> BoundPlayerWorld(protocol::Conn& client, const domain::Store& store,
                                            std::uint32_t replyID);

}  // namespace veltra::handler
