#pragma once
// Memory mapped in whole 2 MiB pieces aligned to their size and advised for
// huge pages. Fresh memory faulted in one 4 KiB page at a time costs more
// than writing it on a virtual machine; a huge page is one fault.

#include <cstddef>
#include <memory>
#include <new>

namespace veltra::store {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// `bytes` (a multiple of kHugePage) of zeroed memory aligned to kHugePage;
// throws std::bad_alloc. Without huge pages it is plain memory.
char* MapHugePages(std::size_t bytes);
// Gives back what MapHugePages mapped, or any whole huge pages of it.
void UnmapHugePages(void* p, std::size_t bytes) noexcept;

// For the long lists a load keeps only while it runs: a list of a megabyte
// or more lives in huge pages of its own and goes back to the system when
// it is freed or outgrown; a shorter one is on the heap as usual. Under
// AddressSanitizer everything is on the heap, where it is checked.
template <class T>
struct LoadListAllocator {
  using value_type = T;

  LoadListAllocator() = default;
  template <class U>
  LoadListAllocator(const LoadListAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (const std::size_t bytes = Mapped(n)) return reinterpret_cast<T*>(MapHugePages(bytes));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (const std::size_t bytes = Mapped(n)) return UnmapHugePages(p, bytes);
    std::allocator<T>().deallocate(p, n);
  }

  template <class U>
  bool operator==(const LoadListAllocator<U>&) const noexcept {
    return true;
  }

 private:
  // The bytes mapped for n elements; 0: the heap.
  static std::size_t Mapped(std::size_t n) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    (void)n;
    return 0;
#else
    static_assert(alignof(T) <= kHugePage);
    if (n > (std::size_t{1} << 40) / sizeof(T) || n * sizeof(T) < kHugePage / 2) return 0;
    return (n * sizeof(T) + kHugePage - 1) & ~(kHugePage - 1);
#endif
  }
};

}  // namespace veltra::store
