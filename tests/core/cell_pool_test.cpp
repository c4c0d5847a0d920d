// Value cells with the pools on: released cells are handed out first and counted as free.
#include "engine/core/cell_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"

namespace {

class CellPool : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager_EnablePools();
    ASSERT_TRUE(MemoryManager_PoolsEnabled()) << "this test runs with VN_ALLOCATOR=pools";
  }
};

TEST_F(CellPool, ReleasedCellsAreUsedFirst) {
  RValue* a = ValueCell_Alloc();
  RValue* b = ValueCell_Alloc();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  const int64_t released = ValueCell_ReleasedCount();
  ValueCell_Release(a);
  ValueCell_Release(b);
  EXPECT_EQ(ValueCell_ReleasedCount(), released + 2);
  EXPECT_EQ(ValueCell_Alloc(), b);
  EXPECT_EQ(ValueCell_Alloc(), a);
  EXPECT_EQ(ValueCell_ReleasedCount(), released);
  ValueCell_Release(a);
  ValueCell_Release(b);
}

TEST_F(CellPool, AChainIsSplicedInFront) {
  RValue* cells[3];
  for (RValue*& c : cells) c = ValueCell_Alloc();
  ValueCell_Next(cells[0]) = cells[1];
  ValueCell_Next(cells[1]) = cells[2];
  const int64_t released = ValueCell_ReleasedCount();
  ValueCell_ReleaseChain(cells[0], cells[2]);
  EXPECT_EQ(ValueCell_ReleasedCount(), released + 3);
  for (RValue* c : cells) EXPECT_EQ(ValueCell_Alloc(), c);
  for (RValue* c : cells) ValueCell_Release(c);
}

TEST_F(CellPool, ManyCellsSpanPagesWithoutOverlap) {
  std::set<RValue*> seen;
  for (int i = 0; i < 70000; ++i) {  // more than one 1 MiB page holds
    RValue* c = ValueCell_Alloc();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(seen.insert(c).second);
    c->kind = RVK_UNDEFINED;
  }
  int64_t total = 0, free = 0, peak = 0;
  Memory_GetUsage(&total, &free, &peak);
  for (RValue* c : seen) ValueCell_Release(c);
  int64_t freeAfter = 0;
  Memory_GetUsage(&total, &freeAfter, &peak);
  EXPECT_GE(freeAfter - free, 70000 * 16) << "released cells count as free memory";
}

}  // namespace
