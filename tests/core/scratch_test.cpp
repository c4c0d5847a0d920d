#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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
