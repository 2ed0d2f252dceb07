#pragma once
// The player a request acts for: the one bound to the asking connection.

#include <cstdint>
#include <memory>

#include "internal/domain/entity/player.h"
#include "internal/domain/store.h"
#include "internal/protocol/conn.h"

namespace veltra::handler {

// The stored player bound to the connection; null after replying "not
// authenticated" under `replyID` (an unbound connection finds none).
std::shared_ptr<entity::Player> BoundPlayer(protocol::Conn& client, const domain::Store& store,
                                            std::uint32_t replyID);

}  // namespace veltra::handler
