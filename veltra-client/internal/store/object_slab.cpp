#include "internal/store/object_slab.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "internal/store/huge_pages.h"
#include "internal/store/parallel.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace veltra::store {

// At the start of each chunk, which is aligned to its size, so an object's
// chunk is its address rounded down.
struct ObjectSlab::Chunk {
  // The objects in the chunk, plus one while a slab is filling it.
  std::atomic<std::size_t> holds{1};
};

namespace {

constexpr std::size_t kHeader = 64;  // the header, padded to a cache line

#if defined(MADV_POPULATE_WRITE)
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14; older kernels refuse it
#endif

}  // namespace

char* ObjectSlab::MapChunks(std::size_t count) { return MapHugePages(count * kChunk); }

ObjectSlab::Chunk* ObjectSlab::Take(char* chunk) {
#if defined(__SANITIZE_ADDRESS__)
  // The objects hold the only pointers to their strings' heap memory.
  __lsan_register_root_region(chunk, kChunk);
#endif
  return new (chunk) Chunk();
}

void ObjectSlab::Release(Chunk* chunk) noexcept {
  if (chunk->holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
#if defined(__SANITIZE_ADDRESS__)
  __lsan_unregister_root_region(chunk, kChunk);
  __asan_unpoison_memory_region(chunk, kChunk);  // whatever is mapped here next starts clean
#endif
  UnmapHugePages(chunk, kChunk);
}

ObjectSlab::~ObjectSlab() {
  const std::size_t taken = taken_.load();
  if (faulting_.joinable()) {
    stopFaulting_ = true;
    taken_.store(reservedChunks_ + kAheadChunks);  // lets every waiting thread past its chunk
    taken_.notify_all();
    faulting_.join();
  }
  if (taken < reservedChunks_) UnmapHugePages(reserved_ + taken * kChunk, (reservedChunks_ - taken) * kChunk);
  if (chunk_) Release(chunk_);
}

bool ObjectSlab::Reserve(std::size_t bytes) {
  if (reserved_ || chunk_ || bytes < kMinReserve) return false;
  const std::size_t count = bytes / kChunk;
  reserved_ = MapChunks(count);
  reservedChunks_ = count;
  // The fill faults in whatever chunk these threads have not reached yet,
  // so they touch nothing: they only ask the system to populate.
  faulting_ = std::jthread([this, count] {
    ParallelFor(count, LoadThreads(), [this](std::size_t i) {
      for (std::size_t taken; i >= (taken = taken_.load()) + kAheadChunks;) taken_.wait(taken);
      if (!stopFaulting_.load()) madvise(reserved_ + i * kChunk, kChunk, kPopulateWrite);
    });
  });
  return true;
}

void* ObjectSlab::Allocate(std::size_t bytes, std::size_t align) {
  if (bytes > kMaxObject || align > kHeader) throw std::bad_alloc();
  std::size_t at = (used_ + align - 1) & ~(align - 1);
  if (!chunk_ || at + bytes > kChunk) {
    char* next = nullptr;
    if (const std::size_t taken = taken_.load(std::memory_order_relaxed); taken < reservedChunks_) {
      next = reserved_ + taken * kChunk;
      taken_.store(taken + 1);
      taken_.notify_all();
    } else {
      next = MapChunks(1);
    }
    Chunk* fresh = Take(next);
    if (chunk_) Release(chunk_);
    chunk_ = fresh;
    at = kHeader;
  }
  chunk_->holds.fetch_add(1, std::memory_order_relaxed);
  used_ = at + bytes;
  return reinterpret_cast<char*>(chunk_) + at;
}

void ObjectSlab::Free(void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  __asan_poison_memory_region(p, bytes);  // a use after the object's end is reported
#endif
  Release(reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunk - 1)));
}

}  // namespace veltra::store
