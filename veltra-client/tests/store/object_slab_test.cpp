// Objects made in a slab outlive it, go back from any thread, and give
// each chunk back to the system once its last object is gone.

#include "internal/store/object_slab.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace veltra::store {
namespace {

struct Item {
  std::string name;  // longer than the short-string buffer: heap memory the item owns
  std::int64_t value = 0;
};

std::uintptr_t ChunkOf(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) & ~(ObjectSlab::kChunk - 1);
}

// Whether the page holding p is still mapped.
bool Mapped(std::uintptr_t chunk) {
  std::vector<unsigned char> in(1);
  return mincore(reinterpret_cast<void*>(chunk), 4096, in.data()) == 0;
}

std::vector<std::shared_ptr<Item>> Make(ObjectSlab& slab, std::size_t count) {
  std::vector<std::shared_ptr<Item>> items;
  for (std::size_t i = 0; i < count; ++i) {
    items.push_back(std::allocate_shared<Item>(SlabAllocator<Item>(slab),
                                               Item{"an item named " + std::to_string(i) + " at length", std::int64_t(i)}));
  }
  return items;
}

TEST(ObjectSlab, ObjectsOutliveTheSlabAndTheirChunksGoBackWithTheLast) {
  // Enough items for several chunks, reserved ahead or made on demand.
  for (const bool reserve : {true, false}) {
    std::vector<std::shared_ptr<Item>> items;
    {
      ObjectSlab slab;
      if (reserve) {
        EXPECT_TRUE(slab.Reserve(ObjectSlab::kMinReserve));
      }
      items = Make(slab, 100'000);
    }
    std::set<std::uintptr_t> chunks;
    for (std::size_t i = 0; i < items.size(); ++i) {
      ASSERT_EQ(items[i]->value, std::int64_t(i));
      ASSERT_EQ(items[i]->name, "an item named " + std::to_string(i) + " at length");
      chunks.insert(ChunkOf(items[i].get()));
    }
    ASSERT_GE(chunks.size(), 3u) << reserve;
    const std::uintptr_t first = ChunkOf(items.front().get());
    // Half the objects die on another thread: the chunks all still hold some.
    std::thread([&] {
      for (std::size_t i = 0; i < items.size(); i += 2) items[i].reset();
    }).join();
    for (auto chunk : chunks) EXPECT_TRUE(Mapped(chunk)) << reserve;
    // The first chunk's last object gone, that chunk goes back alone.
    for (auto& item : items) {
      if (item && ChunkOf(item.get()) == first) item.reset();
    }
    EXPECT_FALSE(Mapped(first)) << reserve;
    for (auto chunk : chunks) {
      if (chunk != first) {
        EXPECT_TRUE(Mapped(chunk)) << reserve;
      }
    }
    items.clear();
    for (auto chunk : chunks) EXPECT_FALSE(Mapped(chunk)) << reserve;
  }
}

TEST(ObjectSlab, SmallReservationsAndTooBigObjectsAreRefused) {
  ObjectSlab slab;
  EXPECT_FALSE(slab.Reserve(ObjectSlab::kMinReserve - 1));  // too little: nothing reserved
  EXPECT_THROW(slab.Allocate(ObjectSlab::kMaxObject + 1, 8), std::bad_alloc);
  void* p = slab.Allocate(ObjectSlab::kMaxObject, 8);
  EXPECT_FALSE(slab.Reserve(4 * ObjectSlab::kChunk));  // too late once filling
  ObjectSlab::Free(p, ObjectSlab::kMaxObject);
}

}  // namespace
}  // namespace veltra::store
