#pragma once
// Memory for the many small objects a big load makes (buildings,
// conveyors), taken from the system in 2 MiB chunks that may be backed by
// huge pages. Faulting in a world's fresh memory one 4 KiB page at a time
// is most of a big load's time on a virtual machine, and the allocator's
// own heaps of a thread other than the main one are never huge pages.
//
// An object goes back by its address alone: each chunk counts the objects
// it holds and is returned to the system when the last of them goes, so an
// object may outlive the slab that made it and die on any thread.

#include <atomic>
#include <cstddef>
#include <new>
#include <thread>

#include "internal/store/huge_pages.h"

namespace veltra::store {

class ObjectSlab {
 public:
  ObjectSlab() = default;
  ObjectSlab(const ObjectSlab&) = delete;
  ObjectSlab& operator=(const ObjectSlab&) = delete;
  // Lets go of the chunk being filled and of the room reserved but not
  // used; objects made stay where they are.
  ~ObjectSlab();

  // Maps room for about `bytes` of objects in one go, and faults it in on
  // several threads in the background, a few chunks ahead of the objects
  // being made (so a wrong guess costs at most those few). Once, before
  // the first Allocate; false, reserving nothing, for less than
  // kMinReserve.
  bool Reserve(std::size_t bytes);

  // Room for one object of at most kMaxObject bytes; throws std::bad_alloc.
  // One thread at a time.
  void* Allocate(std::size_t bytes, std::size_t align);
  // Any thread, any time, for memory Allocate gave for `bytes`.
  static void Free(void* p, std::size_t bytes) noexcept;

  static constexpr std::size_t kChunk = kHugePage;
  static constexpr std::size_t kMaxObject = kChunk / 16;
  static constexpr std::size_t kMinReserve = 4 * kChunk;
  // How far ahead of the fill the reserved chunks are faulted in.
  static constexpr std::size_t kAheadChunks = 16;

 private:
  struct Chunk;
  // `count` chunks side by side, aligned to kChunk.
  static char* MapChunks(std::size_t count);
  static Chunk* Take(char* chunk);
  static void Release(Chunk* chunk) noexcept;

  Chunk* chunk_ = nullptr;
  std::size_t used_ = 0;  // bytes of chunk_ handed out, its header included
  // Reserved chunks: [reserved_ + taken_ * kChunk, reserved_ + reservedChunks_ * kChunk) are still free.
  char* reserved_ = nullptr;
  std::size_t reservedChunks_ = 0;
  // Written by the fill alone; the faulting threads wait on it.
  std::atomic<std::size_t> taken_{0};
  std::atomic<bool> stopFaulting_{false};
  std::jthread faulting_;
};

// For std::allocate_shared: the object and its control block in a slab.
// The slab is used only to allocate, so it need outlive only the objects'
// making, not the objects.
template <class T>
struct SlabAllocator {
  using value_type = T;

  explicit SlabAllocator(ObjectSlab& slab) noexcept : slab(&slab) {}
  template <class U>
  SlabAllocator(const SlabAllocator<U>& other) noexcept : slab(other.slab) {}

  T* allocate(std::size_t n) {
    if (n != 1) throw std::bad_alloc();
    return static_cast<T*>(slab->Allocate(sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { ObjectSlab::Free(p, sizeof(T)); }

  template <class U>
  bool operator==(const SlabAllocator<U>&) const noexcept {
    return true;  // memory goes back by its address, whichever slab made it
  }

  ObjectSlab* slab;
};

}  // namespace veltra::store
