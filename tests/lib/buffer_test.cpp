// IBuffer: growth, alignment, seeking and the typed reads and writes the value records use.
#include "engine/lib/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"

namespace {

RValue Int64(int64_t i) {
  RValue v;
  v.flags = 0;
  v.v64 = i;
  v.kind = RVK_INT64;
  return v;
}
RValue Real(double d) {
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, d);
  return v;
}

TEST(Buffer, GrowBufferDoublesFromFour) {
  IBuffer b;
  const RValue one = Int64(1);
  ASSERT_EQ(b.Write(buffer_u32, &one), BUFFER_OK);
  EXPECT_EQ(b.size, 4);
  ASSERT_EQ(b.Write(buffer_u32, &one), BUFFER_OK);
  EXPECT_EQ(b.size, 8);
  ASSERT_EQ(b.WriteString("ab"), BUFFER_OK);
  EXPECT_EQ(b.size, 16);
  EXPECT_EQ(b.usedSize, 11);
  EXPECT_EQ(b.position, 11);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data) + 8), "ab");
}

TEST(Buffer, TypedValuesReadBackAsTheirKinds) {
  struct Case {
    const char* name;
    int32_t type;
    RValue in;
    uint32_t kind;
    int64_t bits;
    int32_t bytes;
  };
  double half = 0.5;
  int64_t halfBits;
  memcpy(&halfBits, &half, 8);
  const std::vector<Case> cases = {
      {"u32 max", buffer_u32, Int64(0xFFFFFFFF), RVK_INT64, 4294967295LL, 4},
      {"u32 from a real", buffer_u32, Real(7.9), RVK_INT64, 7, 4},
      {"s32 negative", buffer_s32, Int64(-5), RVK_INT32, 0xFFFFFFFB, 4},
      {"f64", buffer_f64, Real(0.5), RVK_NUMBER, halfBits, 8},
      {"u64", buffer_u64, Int64(INT64_MIN), RVK_INT64, INT64_MIN, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IBuffer b(0, buffer_grow, 1);
    ASSERT_EQ(b.Write(c.type, &c.in), BUFFER_OK);
    EXPECT_EQ(b.usedSize, c.bytes);
    b.Seek(0, 0);
    RValue out = Real(99);
    ASSERT_EQ(b.Read(c.type, &out), BUFFER_OK);
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.kind == RVK_INT32 ? static_cast<uint32_t>(out.v32) : out.v64, c.bits);
    EXPECT_EQ(b.position, c.bytes);
  }
}

TEST(Buffer, StringsCarryTheirZero) {
  const int32_t blocks = MemoryManager_LiveBlocks();
  {
    IBuffer b;
    ASSERT_EQ(b.WriteString("h\xC3\xA9"), BUFFER_OK);
    ASSERT_EQ(b.WriteString(nullptr), BUFFER_OK);  // a missing text is the empty one
    EXPECT_EQ(b.usedSize, 5);
    EXPECT_EQ(b.scratchValue.kind, RVK_UNDEFINED);
    b.Seek(0, 0);
    char* first = b.ReadString();
    char* second = b.ReadString();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "h\xC3\xA9");
    EXPECT_STREQ(second, "");
    MemoryManager_Free(first);
    MemoryManager_Free(second);
    EXPECT_EQ(b.position, 5);
    b.Seek(2, 0);
    EXPECT_EQ(b.ReadString(), nullptr);  // at the end
  }
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks);
}

TEST(Buffer, AStringWithoutItsZeroEndsAtTheSize) {
  char bytes[3] = {'a', 'b', 'c'};
  IBuffer b(bytes, 3, buffer_fixed, 1, false);
  RValue out = Real(0);
  ASSERT_EQ(b.Read(buffer_string, &out), BUFFER_OK);
  EXPECT_STREQ(out.pRefString->text, "abc");
  EXPECT_EQ(b.position, 4);
  RValueDestroy(&out);
}

TEST(Buffer, FixedBuffersRefuseWhatDoesNotFit) {
  IBuffer b(8, buffer_fixed, 4);
  b.Seek(0, 5);
  const RValue one = Int64(1);
  EXPECT_EQ(b.Write(buffer_u32, &one), BUFFER_NO_ROOM);
  EXPECT_EQ(b.position, 8);  // the rounded position stays
  EXPECT_EQ(b.size, 8);
  RValue out = Real(0);
  EXPECT_EQ(b.Read(buffer_u32, &out), BUFFER_FAILED);
  EXPECT_EQ(out.kind, RVK_NUMBER);
  EXPECT_EQ(out.val, -3.0);
  b.Seek(0, 6);
  EXPECT_EQ(b.Read(buffer_u64, &out), BUFFER_FAILED);  // aligned to 8: at the end
  b.Seek(0, 2);
  EXPECT_EQ(b.Read(buffer_u64, &out), BUFFER_FAILED);  // aligned to 4: 4 + 8 > 8
  EXPECT_EQ(out.val, -3.0);
}

TEST(Buffer, WritesAlignToTheBufferAlignment) {
  IBuffer b(16, buffer_fixed, 4);
  b.Seek(0, 1);
  const RValue v = Int64(0x11223344);
  ASSERT_EQ(b.Write(buffer_u32, &v), BUFFER_OK);
  EXPECT_EQ(b.position, 8);
  EXPECT_EQ(b.data[4], 0x44);
  EXPECT_EQ(b.data[7], 0x11);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 4, 0u);
}

TEST(Buffer, DataTypesOutsideTheTableFail) {
  IBuffer b;
  const RValue v = Int64(1);
  for (int32_t type : {0, 14, -1}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(b.Write(type, &v), BUFFER_FAILED);
    RValue out = Real(5);
    EXPECT_EQ(b.Read(type, &out), BUFFER_FAILED);
  }
  EXPECT_EQ(Buffer_TypeSize(buffer_f64), 8);
  EXPECT_EQ(Buffer_TypeSize(buffer_string), 0);
  EXPECT_EQ(Buffer_TypeSize(99), 0);
}

TEST(Buffer, SeekOrigins) {
  IBuffer b(10, buffer_fixed, 1);
  EXPECT_EQ(b.Seek(2, 0), 10);
  EXPECT_EQ(b.Seek(2, 100), 0);
  EXPECT_EQ(b.Seek(0, -5), 0);
  EXPECT_EQ(b.Seek(0, 3), 3);
  EXPECT_EQ(b.Seek(1, -7), 0);
  EXPECT_EQ(b.Seek(1, 25), 25);  // no upper bound
  EXPECT_EQ(b.Seek(7, 1), 25);   // unknown origin: no change
}

TEST(Buffer, GrowingPastASoughtPositionZeroFillsTheGap) {
  IBuffer b(4, buffer_grow, 1);
  b.Seek(0, 10);
  const RValue v = Int64(0xAABBCCDD);
  ASSERT_EQ(b.Write(buffer_u32, &v), BUFFER_OK);
  EXPECT_EQ(b.size, 16);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(b.data[i], 0);
  EXPECT_EQ(b.usedSize, 14);
}

TEST(Buffer, HandedInMemoryIsFreedOnlyWhenOwned) {
  const int32_t blocks = MemoryManager_LiveBlocks();
  {
    uint8_t stack[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    IBuffer borrowed(stack, 8, buffer_fixed, 1, false);
    RValue out = Real(0);
    ASSERT_EQ(borrowed.Read(buffer_s32, &out), BUFFER_OK);
    EXPECT_EQ(out.v32, 1);
    void* block = MemoryManager_Alloc(8, __FILE__, __LINE__, true);
    IBuffer owned(block, 8, buffer_grow, 1, true);
    owned.Resize(32);  // moves into a block of its own and frees the handed-in one
    EXPECT_EQ(owned.size, 32);
  }
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks);
}

}  // namespace
