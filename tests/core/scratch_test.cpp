#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/scratch.h"

TEST(ScratchArena, GrowsWithinAFrameAndKeepsTheLargestNeedAfterReset) {
  ScratchArena_Reset();
  // Blocks from earlier frames stay valid and distinct until the reset.
  auto* a = static_cast<uint8_t*>(ScratchArena_Alloc(100));
  std::memset(a, 0xAA, 100);
  auto* b = static_cast<uint8_t*>(ScratchArena_Alloc(5000));
  std::memset(b, 0xBB, 5000);
  auto* c = static_cast<uint8_t*>(ScratchArena_Alloc(40));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0xAA);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(c[i], 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  size_t grown = ScratchArena_Capacity();
  EXPECT_GE(grown, 5000u);

  ScratchArena_Reset();
  EXPECT_EQ(ScratchArena_Capacity(), grown);
  // A frame of the same need now fits the base block: consecutive allocations are contiguous.
  auto* d = static_cast<uint8_t*>(ScratchArena_Alloc(64));
  auto* e = static_cast<uint8_t*>(ScratchArena_Alloc(64));
  EXPECT_EQ(e, d + 64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(d[i], 0);  // cleared, though it held 0xAA before
  ScratchArena_Reset();
}

// Sizes whose rounding or growth would wrap around are refused as failed allocations.
TEST(ScratchArena, HugeRequestsAreRefusedAndReported) {
  static int reports;
  reports = 0;
  const MemoryOutOfMemoryHandler saved = g_MemoryOutOfMemoryHandler;
  const MemoryOutputFn savedOutput = g_MemoryOutput;
  g_MemoryOutOfMemoryHandler = [](const char*, int) { ++reports; };
  g_MemoryOutput = [](const char*) {};
  ScratchArena_Reset();
  const size_t sizes[] = {SIZE_MAX, SIZE_MAX - 3, SIZE_MAX - 15, SIZE_MAX / 3 * 2, SIZE_MAX / 2};
  for (size_t n : sizes) {
    const int before = reports;
    EXPECT_EQ(ScratchArena_Alloc(n), nullptr) << n;
    EXPECT_EQ(reports, before + 1) << n;
  }
  // The arena still serves ordinary requests afterwards.
  auto* p = static_cast<uint8_t*>(ScratchArena_Alloc(32));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], 0);
  ScratchArena_Reset();
  g_MemoryOutOfMemoryHandler = saved;
  g_MemoryOutput = savedOutput;
}
