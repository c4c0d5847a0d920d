#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "engine/core/bucket.h"
#include "engine/core/memory_manager.h"

namespace {

// Pool blocks answer false to IsOwnBlock; tracked blocks true.
bool IsTracked(void* p) { return MemoryManager_IsOwnBlock(p); }

struct MemoryTest : ::testing::Test {
  void SetUp() override {
    MemoryManager_EnablePools();
    ASSERT_TRUE(MemoryManager_PoolsEnabled()) << "the allocator's tests need VN_ALLOCATOR unset or =pools";
    bytes0 = MemoryManager_TrackedBytes();
    blocks0 = MemoryManager_LiveBlocks();
  }
  // Pool pages stay once made, so only count after every size class has a page.
  static void WarmPools() {
    for (size_t s : {8, 16, 32, 64, 128, 256, 512, 16384}) MemoryManager_Free(VN_ALLOC(s));
  }
  void ExpectCountersBack() {
    EXPECT_EQ(MemoryManager_TrackedBytes(), bytes0);
    EXPECT_EQ(MemoryManager_LiveBlocks(), blocks0);
  }
  int64_t bytes0 = 0;
  int32_t blocks0 = 0;
};

}  // namespace

// Runs first in this binary: nothing has switched the pools on yet.
TEST(MemoryStartUp, SmallBlocksAreTrackedUntilThePoolsAreOn) {
  ASSERT_FALSE(MemoryManager_PoolsEnabled());
  void* before = VN_ALLOC(8);
  EXPECT_TRUE(MemoryManager_IsOwnBlock(before));
  MemoryManager_EnablePools();
  void* after = VN_ALLOC(8);
  EXPECT_FALSE(MemoryManager_IsOwnBlock(after));
  MemoryManager_Free(before);
  MemoryManager_Free(after);
}

TEST_F(MemoryTest, SizeClasses) {
  WarmPools();
  SetUp();
  struct Case { size_t size; bool tracked; uintptr_t alignTo; };
  const Case cases[] = {
      {1, false, 8},      {8, false, 8},       {9, false, 16},    {16, false, 16},
      {17, false, 32},    {33, false, 64},     {65, false, 128},  {129, false, 256},
      {257, false, 512},  {512, false, 512},   {513, true, 16},   {16383, true, 16},
      {16384, false, 16384}, {16385, true, 16}, {100000, true, 16},
  };
  for (const Case& c : cases) {
    void* p = VN_ALLOC(c.size);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(IsTracked(p), c.tracked) << c.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignTo, 0u) << c.size;
    std::memset(p, 0xAB, c.size);  // the whole block is usable
    MemoryManager_Free(p);
  }
  ExpectCountersBack();
}

TEST_F(MemoryTest, ZeroSizeGivesNullAndNullFreeIsIgnored) {
  EXPECT_EQ(VN_ALLOC(0), nullptr);
  MemoryManager_Free(nullptr);
  ExpectCountersBack();
}

TEST_F(MemoryTest, ClearZeroesReusedPoolBlocks) {
  auto* p = static_cast<uint8_t*>(VN_ALLOC(48));
  std::memset(p, 0xCD, 48);
  MemoryManager_Free(p);
  auto* q = static_cast<uint8_t*>(VN_ALLOC_CLEAR(48));
  EXPECT_EQ(q, p);  // last freed is first reused
  for (int i = 0; i < 48; ++i) ASSERT_EQ(q[i], 0) << i;
  MemoryManager_Free(q);
}

TEST_F(MemoryTest, TrackedCountersFollowAllocations) {
  void* a = VN_ALLOC(1000);
  void* b = VN_ALLOC(70000);
  EXPECT_EQ(MemoryManager_TrackedBytes(), bytes0 + 71000);
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks0 + 2);
  EXPECT_GE(MemoryManager_PeakBytes(), bytes0 + 71000);
  MemoryManager_Free(a);
  MemoryManager_Free(b);
  ExpectCountersBack();
}

TEST_F(MemoryTest, Realloc) {
  WarmPools();
  SetUp();
  // Same class size keeps the pointer; any other size moves, copies and zero-fills growth.
  auto* p = static_cast<uint8_t*>(VN_ALLOC(16));
  for (int i = 0; i < 16; ++i) p[i] = uint8_t(i + 1);
  EXPECT_EQ(VN_REALLOC(p, 16), p);

  auto* q = static_cast<uint8_t*>(VN_REALLOC(p, 12));
  ASSERT_NE(q, p);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(q[i], i + 1);

  auto* r = static_cast<uint8_t*>(VN_REALLOC(q, 2000));
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r[i], i + 1);
  for (int i = 12; i < 2000; ++i) ASSERT_EQ(r[i], 0) << i;  // the pool block's tail past 12 included

  EXPECT_EQ(VN_REALLOC(r, 2000), r);  // tracked, same size
  std::memset(r, 0x55, 2000);
  auto* s = static_cast<uint8_t*>(VN_REALLOC(r, 5000));
  for (int i = 2000; i < 5000; ++i) ASSERT_EQ(s[i], 0) << i;
  EXPECT_EQ(s[1999], 0x55);

  EXPECT_EQ(VN_REALLOC(s, 0), nullptr);  // size 0 frees

  auto* n = static_cast<uint8_t*>(VN_REALLOC(nullptr, 700));  // null allocates cleared
  ASSERT_NE(n, nullptr);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(n[i], 0);
  void* inPlace = n;
  MemoryManager_ReallocInPlace(&inPlace, 900, __FILE__, __LINE__);
  EXPECT_NE(inPlace, nullptr);
  MemoryManager_Free(inPlace);
  ExpectCountersBack();
}

// Tracked blocks are resized by the C heap: the same contents, zeroes past the old end only,
// the counters and the registry following the block wherever it lands.
TEST_F(MemoryTest, TrackedBlocksGrowAndShrinkKeepingContents) {
  WarmPools();
  SetUp();
  size_t size = 1000;
  auto* p = static_cast<uint8_t*>(VN_ALLOC(size));
  for (size_t i = 0; i < size; ++i) p[i] = uint8_t(i * 7 + 1);
  for (size_t next : {size_t(600), size_t(4000), size_t(1) << 20, size_t(3) << 20, size_t(700), size_t(16) << 20}) {
    SCOPED_TRACE(next);
    auto* q = static_cast<uint8_t*>(VN_REALLOC(p, next));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(IsTracked(q));
    const size_t kept = next < size ? next : size;
    for (size_t i = 0; i < kept; ++i) ASSERT_EQ(q[i], uint8_t(i * 7 + 1)) << i;
    for (size_t i = kept; i < next; ++i) ASSERT_EQ(q[i], 0) << i;
    for (size_t i = kept; i < next; ++i) q[i] = uint8_t(i * 7 + 1);
    EXPECT_EQ(MemoryManager_TrackedBytes(), bytes0 + int64_t(next));
    EXPECT_EQ(MemoryManager_LiveBlocks(), blocks0 + 1);
    p = q;
    size = next;
  }
  // Down into a pool class: a pool block with the first bytes, the rest of its class cleared.
  auto* small = static_cast<uint8_t*>(VN_REALLOC(p, 100));
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(IsTracked(small));
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(small[i], uint8_t(i * 7 + 1)) << i;
  for (size_t i = 100; i < 128; ++i) ASSERT_EQ(small[i], 0) << i;
  MemoryManager_Free(small);
  ExpectCountersBack();
}

TEST_F(MemoryTest, AlignedBlocks) {
  for (size_t align : {16, 64, 128, 4096}) {
    auto* p = static_cast<uint8_t*>(MemoryManager_AllocAligned(1000, align, __FILE__, __LINE__, true));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0);
    EXPECT_TRUE(MemoryManager_IsOwnBlock(p)) << align;
    MemoryManager_Free(p);
  }
  // Small aligned requests fit a pool class and come back already aligned.
  void* small = MemoryManager_AllocAligned(24, 32, __FILE__, __LINE__, false);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 32, 0u);
  EXPECT_FALSE(MemoryManager_IsOwnBlock(small));
  MemoryManager_Free(small);
  EXPECT_EQ(MemoryManager_AllocAligned(10, 3, __FILE__, __LINE__, false), nullptr);  // not a power of two
  ExpectCountersBack();
}

TEST_F(MemoryTest, OwnBlockAndGuardWords) {
  void* tracked = VN_ALLOC(600);
  void* pooled = VN_ALLOC(24);
  int onStack = 0;
  EXPECT_TRUE(MemoryManager_IsOwnBlock(tracked));
  EXPECT_FALSE(MemoryManager_IsOwnBlock(pooled));
  EXPECT_FALSE(MemoryManager_IsOwnBlock(nullptr));
  EXPECT_FALSE(MemoryManager_IsOwnBlock(&onStack));  // never reads the bytes before a foreign pointer

  // Damaged guard words: the block is no longer vouched for, yet still freed whole, with a report.
  std::string out;
  static std::string* sink;
  sink = &out;
  MemoryOutputFn saved = g_MemoryOutput;
  g_MemoryOutput = [](const char* t) { *sink += t; };
  auto* guard = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(tracked) - 20);
  uint32_t keep = *guard;
  *guard = 0;
  EXPECT_FALSE(MemoryManager_IsOwnBlock(tracked));
  *guard = keep;
  EXPECT_TRUE(MemoryManager_IsOwnBlock(tracked));
  guard[1] = 0x12345678;
  MemoryManager_Free(tracked);
  g_MemoryOutput = saved;
  EXPECT_NE(out.find("guard words"), std::string::npos) << out;
  MemoryManager_Free(pooled);
  ExpectCountersBack();
}

TEST_F(MemoryTest, ForeignHeapPointerGoesToTheCRuntime) {
  void* foreign = std::calloc(1, 40);
  EXPECT_FALSE(MemoryManager_IsOwnBlock(foreign));
  MemoryManager_Free(foreign);  // freed by the C heap; a sanitizer would flag a wrong free
  ExpectCountersBack();
}

TEST_F(MemoryTest, OutOfMemoryCallsTheHandler) {
  static std::string message;
  static int code;
  message.clear();
  g_MemoryOutOfMemoryHandler = [](const char* m, int c) {
    message = m;
    code = c;
  };
  MemoryOutputFn saved = g_MemoryOutput;
  g_MemoryOutput = [](const char*) {};
  EXPECT_EQ(VN_ALLOC(SIZE_MAX - 8), nullptr);  // header would overflow
  g_MemoryOutput = saved;
  g_MemoryOutOfMemoryHandler = nullptr;
  EXPECT_EQ(message, "Memory allocation failed: Attempting to allocate " + std::to_string(SIZE_MAX - 8) + " bytes\n");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(VN_ALLOC(SIZE_MAX - 8), nullptr);  // without a handler: just null
  ExpectCountersBack();
}

TEST_F(MemoryTest, SizesOfFourGiBAndMoreAreKeptWhole) {
  // Only the header matters here; the block is never touched beyond its first page.
  const size_t big = (size_t(1) << 32) + 4096;
  void* p = VN_ALLOC(big);
  if (!p) GTEST_SKIP() << "the machine would not lend 4 GiB of address space";
  EXPECT_EQ(MemoryManager_TrackedBytes(), bytes0 + int64_t(big));
  MemoryManager_Free(p);
  ExpectCountersBack();
}

TEST_F(MemoryTest, PoolBytesCountFreeBlocks) {
  WarmPools();
  int64_t before = MemoryManager_PoolBytes();
  void* p = VN_ALLOC(256);
  EXPECT_EQ(MemoryManager_PoolBytes(), before - 256);
  MemoryManager_Free(p);
  EXPECT_EQ(MemoryManager_PoolBytes(), before);
  int64_t total, freeBytes, peak;
  Memory_GetUsage(&total, &freeBytes, &peak);
  EXPECT_EQ(freeBytes, before);
  EXPECT_GT(peak, 0);
}

TEST_F(MemoryTest, StatsReportThroughTheCallback) {
  static int calls;
  calls = 0;
  MemoryManager_GetStats([](void*, const char* name, int64_t v) {
    EXPECT_TRUE(!std::strcmp(name, "totalUsed") || !std::strcmp(name, "free") || !std::strcmp(name, "peakUsage"));
    EXPECT_NE(v, 0);
    ++calls;
  }, nullptr, true);
  EXPECT_GE(calls, 2);
}

TEST_F(MemoryTest, PrivatePageCheckedBucket) {
  static CBucket<16, 0x100000, true> cells;
  cells.Init();
  void* a = cells.Take();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cells.m_Used, 1);
  int local;
  EXPECT_FALSE(cells.Free(&local));  // not one of its pages
  EXPECT_TRUE(cells.Free(a));
  EXPECT_EQ(cells.m_Used, 0);
  EXPECT_EQ(cells.m_FreeCount, 0x100000 / 16 - 1);
}

// Blocks are carved from a page as they are taken: every block of a page once, aligned and
// filled with 0x78, before a second page is made; freed blocks are reused first.
TEST_F(MemoryTest, PagesAreCarvedBlockByBlock) {
  static CBucket<64, 0x1000, true> bucket;
  bucket.Init();
  constexpr int kPerPage = 0x1000 / 64 - 1;
  std::set<uintptr_t> seen;
  for (int i = 0; i < kPerPage; ++i) {
    auto* b = static_cast<uint8_t*>(bucket.Take());
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(bucket.Owns(b));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(b[k], 0x78) << i << " " << k;
    std::memset(b, 0xAB, 64);  // a neighbour written over would show in the next block's fill
    EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(b)).second);
    EXPECT_EQ(bucket.m_FreeCount, kPerPage - 1 - i);
  }
  EXPECT_EQ(static_cast<PoolPageHeader*>(bucket.m_pPages)->next, nullptr) << "one page so far";
  void* second = bucket.Take();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(seen.count(reinterpret_cast<uintptr_t>(second)), 0u);
  ASSERT_NE(static_cast<PoolPageHeader*>(bucket.m_pPages)->next, nullptr) << "a second page";
  EXPECT_EQ(bucket.m_FreeCount, kPerPage - 1);
  void* freed = reinterpret_cast<void*>(*seen.begin());
  EXPECT_TRUE(bucket.Free(freed));
  EXPECT_EQ(bucket.Take(), freed);
  EXPECT_EQ(bucket.m_Used, kPerPage + 1);
}

TEST_F(MemoryTest, StaticTextRange) {
  static const char image[] = "image bytes";
  MemoryManager_SetStaticRange(image, image + sizeof image - 1);
  EXPECT_TRUE(IsStaticText(image));
  EXPECT_TRUE(IsStaticText(image + sizeof image - 1));
  EXPECT_FALSE(IsStaticText(image + sizeof image));
  MemoryManager_SetStaticRange(nullptr, nullptr);
  EXPECT_FALSE(IsStaticText(image));
}
