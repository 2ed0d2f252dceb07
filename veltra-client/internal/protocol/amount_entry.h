#pragma once
// An amount of one resource as replies list it: {resourceId, amount}.

#include <cstdint>
#include <string>
#include <tuple>

#include "common/json/json.h"

namespace veltra::protocol {

struct AmountEntry {
  std::string resourceId;
  std::int64_t amount = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"resourceId", &AmountEntry::resourceId}, json::Field{"amount", &AmountEntry::amount}};
  }
};

}  // namespace veltra::protocol
