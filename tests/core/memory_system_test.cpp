#include <gtest/gtest.h>

#include "engine/core/memory_manager.h"

// With the pools switched off at start-up every block is its own C-heap block.
TEST(MemorySystemMode, PoolsStayOffAndEveryBlockIsTracked) {
  MemoryManager_EnablePools();
  EXPECT_FALSE(MemoryManager_PoolsEnabled());
  int32_t blocks = MemoryManager_LiveBlocks();
  void* p = VN_ALLOC(8);
  EXPECT_TRUE(MemoryManager_IsOwnBlock(p));
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks + 1);
  MemoryManager_Free(p);
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks);
}
