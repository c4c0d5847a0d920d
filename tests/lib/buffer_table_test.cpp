// Buffer table: slot order and reuse, growth by doubling, reserved slots, creation by type,
// buffers over handed-in bytes, and slots taken on several threads at once.
#include "engine/lib/buffer_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/lib/buffer.h"
#include "engine/platform/mutex.h"
#include "tests/core/test_values.h"

namespace {

using testvalues::Raised;

int32_t Capacity() {
  int32_t last = 0, capacity = 0;
  Buffer_CountInUse(&last, &capacity);
  return capacity;
}

class BufferTable : public ::testing::Test {
 protected:
  void SetUp() override { Buffer_FreeTable(); }
  void TearDown() override { Buffer_FreeTable(); }
};

TEST_F(BufferTable, StartsEmptyAndMakes32SlotsOnTheFirstRequest) {
  EXPECT_EQ(Capacity(), 0);
  EXPECT_EQ(Buffer_Get(0), nullptr);
  EXPECT_EQ(Buffer_Create(8, buffer_fixed, 1), 0);
  EXPECT_EQ(Capacity(), 32);
  Buffer_DestroyIndex(0);
  EXPECT_EQ(Buffer_Create(8, buffer_fixed, 1), 0);  // the index of a deleted buffer comes back
}

TEST_F(BufferTable, The33rdLiveBufferDoublesTheTableAndLaterOnesKeepDoubling) {
  for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(Buffer_Create(1, buffer_grow, 1), i);
  EXPECT_EQ(Capacity(), 32);
  EXPECT_EQ(Buffer_Create(1, buffer_grow, 1), 32);
  EXPECT_EQ(Capacity(), 64);
  for (int32_t i = 33; i < 64; ++i) ASSERT_EQ(Buffer_Create(1, buffer_grow, 1), i);
  EXPECT_EQ(Capacity(), 64);
  EXPECT_EQ(Buffer_Create(1, buffer_grow, 1), 64);
  EXPECT_EQ(Capacity(), 128);
  // Every buffer is still found at its index after the table grew twice.
  for (int32_t i = 0; i <= 64; ++i) {
    IBuffer* b = Buffer_Get(i);
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(b->size, 1);
  }
  EXPECT_EQ(Buffer_Get(65), nullptr);
  EXPECT_EQ(Buffer_Get(128), nullptr);
  EXPECT_EQ(Buffer_Get(-1), nullptr);
}

TEST_F(BufferTable, TheLowestEmptySlotIsTakenFirst) {
  for (int32_t i = 0; i < 40; ++i) ASSERT_EQ(Buffer_Create(1, buffer_fixed, 1), i);
  Buffer_DestroyIndex(35);
  Buffer_DestroyIndex(5);
  Buffer_DestroyIndex(17);
  EXPECT_EQ(Buffer_Get(17), nullptr);
  EXPECT_EQ(Buffer_Create(1, buffer_fixed, 1), 5);
  EXPECT_EQ(Buffer_Create(1, buffer_fixed, 1), 17);
  EXPECT_EQ(Buffer_Create(1, buffer_fixed, 1), 35);
  EXPECT_EQ(Buffer_Create(1, buffer_fixed, 1), 40);
  EXPECT_EQ(Capacity(), 64);
}

TEST_F(BufferTable, AReservedSlotIsInUseButHoldsNoBufferUntilGivenBack) {
  const int32_t reserved = Buffer_AllocSlot();
  EXPECT_EQ(reserved, 0);
  EXPECT_EQ(Buffer_Get(reserved), nullptr);
  EXPECT_EQ(Buffer_Create(4, buffer_fixed, 1), 1);
  int32_t last = 0, capacity = 0;
  EXPECT_EQ(Buffer_CountInUse(&last, &capacity), 2);
  EXPECT_EQ(last, 1);
  Buffer_DestroyIndex(reserved);
  EXPECT_EQ(Buffer_CountInUse(&last, &capacity), 1);
  EXPECT_EQ(Buffer_Create(4, buffer_fixed, 1), 0);
}

TEST_F(BufferTable, CountInUseGivesTheHighestIndexAndTheCapacity) {
  int32_t last = 7, capacity = 7;
  EXPECT_EQ(Buffer_CountInUse(&last, &capacity), 0);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(capacity, 0);
  for (int i = 0; i < 3; ++i) Buffer_Create(2, buffer_grow, 1);
  Buffer_DestroyIndex(1);
  EXPECT_EQ(Buffer_CountInUse(&last, &capacity), 2);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(capacity, 32);
}

TEST_F(BufferTable, EachTypeMakesItsClassAndAnUnknownTypeTakesNoSlot) {
  struct Row {
    int32_t type;
    bool fast;
  };
  const Row rows[] = {{buffer_fixed, false}, {buffer_grow, false}, {buffer_wrap, false},
                      {buffer_fast, true}, {buffer_vbuffer, false}};
  for (const Row& r : rows) {
    const int32_t index = Buffer_Create(16, r.type, 4);
    IBuffer* b = Buffer_Get(index);
    ASSERT_NE(b, nullptr) << r.type;
    EXPECT_EQ(b->type, r.type);
    EXPECT_EQ(b->size, 16);
    EXPECT_EQ(b->alignment, 4);
    EXPECT_EQ(dynamic_cast<Buffer_Fast*>(b) != nullptr, r.fast) << r.type;
    EXPECT_EQ(dynamic_cast<Buffer_Standard*>(b) != nullptr, !r.fast) << r.type;
  }
  const char* unknown =
      "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
      "buffer_vbuffer";
  for (int32_t type : {-1, 5, 7}) EXPECT_EQ(Raised([&] { Buffer_Create(16, type, 1); }), unknown);
  // When the runtime goes on after the report, the result is -1 and the slot stays free.
  g_ErrorsSuppressed = true;
  EXPECT_EQ(Buffer_Create(16, 7, 1), -1);
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
  EXPECT_EQ(Buffer_Create(1, buffer_fixed, 1), 5);
}

TEST_F(BufferTable, AFastBufferFromDataCopiesTheBytesAndEndsAtTheirEnd) {
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  IBuffer* b = Buffer_Get(Buffer_CreateFromData(const_cast<uint8_t*>(bytes), 5, false, buffer_fast, 1));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->data, bytes);
  EXPECT_EQ(std::memcmp(b->data, bytes, 5), 0);
  EXPECT_EQ(b->position, 5);
  EXPECT_EQ(b->usedSize, 5);
  EXPECT_NE(dynamic_cast<Buffer_Fast*>(b), nullptr);
}

TEST_F(BufferTable, OtherBuffersFromDataStandOverTheMemoryItself) {
  // Owned: the buffer frees the block (the leak checker sees it if not).
  auto* owned = static_cast<uint8_t*>(VN_ALLOC(6));
  std::memcpy(owned, "abcdef", 6);
  const int32_t index = Buffer_CreateFromData(owned, 6, true, buffer_grow, 8);
  IBuffer* b = Buffer_Get(index);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->data, owned);
  EXPECT_EQ(b->position, 0);
  EXPECT_EQ(b->usedSize, 6);
  EXPECT_EQ(b->alignment, 8);
  EXPECT_TRUE(b->ownsMemory);
  Buffer_DestroyIndex(index);

  // Not owned: the block outlives the buffer.
  uint8_t kept[4] = {9, 8, 7, 6};
  b = Buffer_Get(Buffer_CreateFromData(kept, 4, false, buffer_fixed, 1));
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->ownsMemory);
  EXPECT_EQ(b->data, kept);
  Buffer_DestroyAll();
  EXPECT_EQ(kept[0], 9);
}

TEST_F(BufferTable, WritesByIndexRaiseForAnIndexWithoutABuffer) {
  const int32_t index = Buffer_Create(4, buffer_fixed, 1);
  RValue value = testvalues::Num(300);
  EXPECT_EQ(Buffer_WriteValue(index, buffer_u16, &value), BUFFER_OK);
  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(Buffer_WriteBytesU8(index, bytes, 3), BUFFER_NO_ROOM);  // 2 + 3 > 4
  EXPECT_EQ(Buffer_WriteBytesU8(index, bytes, 2), BUFFER_OK);
  IBuffer* b = Buffer_Get(index);
  EXPECT_EQ(b->data[0], 44);
  EXPECT_EQ(b->data[1], 1);
  EXPECT_EQ(b->data[3], 2);

  EXPECT_EQ(Raised([&] { Buffer_WriteValue(9, buffer_u8, &value); }), "Illegal Buffer Index 9");
  EXPECT_EQ(Raised([&] { Buffer_WriteBytesU8(-2, bytes, 1); }), "Illegal Buffer Index -2");
  g_ErrorsSuppressed = true;
  EXPECT_EQ(Buffer_WriteValue(9, buffer_u8, &value), -1);
  EXPECT_EQ(Buffer_WriteBytesU8(9, bytes, 1), -1);
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
}

TEST_F(BufferTable, DestroyAllEmptiesEverySlotAndKeepsTheSlots) {
  for (int i = 0; i < 40; ++i) Buffer_Create(3, buffer_grow, 1);
  Buffer_AllocSlot();
  Buffer_DestroyAll();
  int32_t last = 0, capacity = 0;
  EXPECT_EQ(Buffer_CountInUse(&last, &capacity), 0);
  EXPECT_EQ(capacity, 64);
  EXPECT_EQ(Buffer_Create(3, buffer_grow, 1), 0);
}

TEST_F(BufferTable, TheFamilyLocksAreNamedOnceAndRecursive) {
  Mutex* alloc = Buffer_GetAllocMutex();
  EXPECT_EQ(alloc, Buffer_GetAllocMutex());
  EXPECT_NE(Buffer_GetMutex(), alloc);
  // A thread that holds the frame lock may still take slots.
  MutexLock held(Buffer_GetMutex());
  MutexLock again(alloc);
  EXPECT_EQ(Buffer_AllocSlot(), 0);
}

// Slots taken on several threads while the main thread reads the table: every thread gets
// its own slots, and a buffer stored before never disappears from its index.
TEST_F(BufferTable, SlotsTakenOnSeveralThreadsAreDistinct) {
  const int32_t kept = Buffer_Create(4, buffer_fixed, 1);
  IBuffer* keptBuffer = Buffer_Get(kept);
  constexpr int kThreads = 4, kEach = 100;
  std::vector<std::vector<int32_t>> got(kThreads);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) EXPECT_EQ(Buffer_Get(kept), keptBuffer);
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(Buffer_Create(1, buffer_grow, 1));
    });
  }
  for (std::thread& w : workers) w.join();
  done = true;
  reader.join();
  std::vector<int32_t> all;
  for (const auto& g : got) all.insert(all.end(), g.begin(), g.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), size_t{kThreads * kEach});
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], static_cast<int32_t>(i) + 1);
  EXPECT_EQ(Capacity(), 512);
}

}  // namespace
