#pragma once
// A canvas position as requests give it.

#include <tuple>

#include "common/json/json.h"

namespace veltra::protocol {

struct Position {
  double x = 0;
  double y = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"x", &Position::x}, json::Field{"y", &Position::y}};
  }
};

}  // namespace veltra::protocol
