#pragma once
// Which resource a new conveyor carries, and whether both of its ends can
// handle it. The caller holds the workflow lock of the buildings' world
// (reading is enough) and no world or player lock.

#include <cstdint>
#include <string>

#include "common/error.h"
#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "pkg/logger/logger.h"

namespace veltra::rules {

// The resource leaving b at output port `port`: the bound recipe's output,
// then b's ResourceType, then a gate's output port or the producer block's
// output; empty when none can be inferred.
std::string inferOutputResource(const config::GameConfig& cfg, const entity::Building& b, std::int64_t port);

// The resource b takes at input port `port`: a research building's active
// technology cost, a gate's input port, else the bound recipe's or the
// producer block's input; empty when none can be inferred. Takes the
// player's read lock for the active research.
std::string inferInputResource(const config::GameConfig& cfg, const entity::Player& p, const entity::Building& b,
                               std::int64_t port);

// No error when the source can output `resource` at port `sourcePort` and
// the target accept it at port `targetPort`; otherwise an error whose text
// is sent to the interface.
Result<void> validateResourceMatching(const config::GameConfig& cfg, const entity::Building& source,
                                      const entity::Building& target, const std::string& resource,
                                      std::int64_t sourcePort, std::int64_t targetPort, const logger::Logger& log);

}  // namespace veltra::rules
