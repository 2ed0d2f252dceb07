#include "internal/store/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace veltra::store {

char* MapHugePages(std::size_t bytes) {
  // One huge page more, then the ends cut off, for an aligned start.
  void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (const std::uintptr_t end = start + bytes + kHugePage; end > aligned + bytes) {
    munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  }
  char* pages = reinterpret_cast<char*>(aligned);
#if defined(MADV_HUGEPAGE)
  madvise(pages, bytes, MADV_HUGEPAGE);  // a hint: without huge pages it is plain memory
#endif
  return pages;
}

void UnmapHugePages(void* p, std::size_t bytes) noexcept { munmap(p, bytes); }

}  // namespace veltra::store
