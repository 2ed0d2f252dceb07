/*
 * Reads the system clock, which can jump when the machine's time is set.
 */
#include "internal/engine/wall_clock.h"

#include <chrono>

namespace veltra::engine {

std::int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace veltra::engine
