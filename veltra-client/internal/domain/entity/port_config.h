#pragma once

#include <string>
#include <tuple>

#include "common/json/fields.h"

namespace veltra::entity {

// One port of a world gate. Ports come in mirrored pairs: an input port on
// one gate and an output port with the same resource on the other, each
// naming the other in MirrorPortID.
struct PortConfig {
  std::string PortID;
  std::string ResourceID;
  std::string MirrorPortID;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"portId", &PortConfig::PortID},
                      json::Field{"resourceId", &PortConfig::ResourceID},
                      json::Field{"mirrorPortId", &PortConfig::MirrorPortID}};
  }

  friend bool operator==(const PortConfig&, const PortConfig&) = default;
};

}  // namespace veltra::entity
