/*
 * Builds an identifier by writing time, counter and random bits as fixed-width hex into one preset
 * string. With the time in front, identifiers sort as text by creation millisecond while the clock
 * moves forward.
 */
#include "pkg/utils/generate_id.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace veltra::utils {
namespace {

std::atomic<std::uint64_t> counter{0};

// Fills buf from getrandom(2), retrying interrupted calls and short reads.
// There is no fallback: a failing secure source ends the process.
void SecureRandom(unsigned char* buf, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const ssize_t n = getrandom(buf + done, len - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "generate id: secure random source failed: %s\n", std::strerror(errno));
      std::abort();
    }
  }
}

// Fills from the last digit backwards, four bits at a time: 0x2f in 4 digits gives "002f". Bits
// beyond the width are dropped.
void PutHex(char* out, std::uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kHex[value & 0xf];
    value >>= 4;
  }
}

}  // namespace

std::string GenerateID() {
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  // fetch_add returns the old value, hence the added one. Relaxed order is enough, since the
  // counter publishes no other data.
  const std::uint64_t seq = counter.fetch_add(1, std::memory_order_relaxed) + 1;
  unsigned char random[4];
  SecureRandom(random, sizeof random);

  std::string id(24, '0');
  PutHex(id.data(), static_cast<std::uint64_t>(ms) & 0xffff'ffff'ffffULL, 12);
  PutHex(id.data() + 12, seq & 0xffff, 4);
  // Widening each byte first keeps the shift by 24 out of int's sign bit.
  const std::uint64_t r = (std::uint64_t{random[0]} << 24) | (std::uint64_t{random[1]} << 16) |
                          (std::uint64_t{random[2]} << 8) | std::uint64_t{random[3]};
  PutHex(id.data() + 16, r, 8);
  return id;
}

}  // namespace veltra::utils
