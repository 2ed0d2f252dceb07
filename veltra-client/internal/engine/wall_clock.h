#pragma once
// The wall clock that production and maintenance start times are read from.

#include <cstdint>
#include <functional>

namespace veltra::engine {

// Unix milliseconds.
using WallClock = std::function<std::int64_t()>;

std::int64_t SystemNowMs();

}  // namespace veltra::engine
