#include "common/platform/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace veltra::platform {
namespace {

// The size of a huge page on x86-64 and arm64 with 4 KiB base pages;
// smaller buffers gain nothing from the advice.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void ReserveLarge(std::string& text, std::size_t bytes) {
  text.reserve(bytes);
  if (text.capacity() < 2 * kHugePage) return;
  // Only the whole huge pages inside the buffer: nothing else shares them.
  const auto start = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + text.capacity()) & ~(kHugePage - 1);
  // A refusal (no transparent huge pages here) leaves ordinary pages.
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace veltra::platform
