/*
 * Supplies random walk starts; copies of one source share its generator, without a lock.
 */
#include "internal/engine/walk_order.h"

#include <memory>
#include <random>

namespace veltra::engine {

RandomSource NewRandomSource() {
  auto gen = std::make_shared<std::mt19937_64>(std::random_device{}());
  return [gen](std::size_t n) { return static_cast<std::size_t>((*gen)() % n); };
}

}  // namespace veltra::engine
