#pragma once
// The player a request acts for: the one bound to the asking connection,
// and for most requests that player's current world.

#include <cstdint>
#include <memory>
#include <optional>

#include "internal/domain/entity/player.h"
#include "internal/domain/store.h"
#include "internal/protocol/conn.h"
#include "internal/rules/player_world.h"
#include "internal/rules/rules.h"

namespace veltra::handler {

using rules::kNoCurrentWorld;
using rules::kNotAuthenticated;
using rules::PlayerWorld;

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
