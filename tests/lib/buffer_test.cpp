// IBuffer: growth, alignment, seeking, resizing and the typed reads and writes.
#include "engine/lib/buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "tests/lib/buffer_values.h"

namespace {

std::vector<uint8_t> Bytes(const IBuffer& b, int32_t from, int32_t n) {
  return std::vector<uint8_t>(b.data + from, b.data + from + n);
}

TEST(Buffer, GrowBufferDoublesFromFour) {
  IBuffer b;
  const RValue one = Int64(1);
  ASSERT_EQ(b.Write(buffer_u32, &one), BUFFER_OK);
  EXPECT_EQ(b.size, 4);
  ASSERT_EQ(b.Write(buffer_u32, &one), BUFFER_OK);
  EXPECT_EQ(b.size, 8);
  ASSERT_EQ(b.Write(buffer_u8, &one), BUFFER_OK);
  EXPECT_EQ(b.size, 16);
  EXPECT_EQ(b.usedSize, 9);
  EXPECT_EQ(b.position, 9);
  ASSERT_EQ(b.WriteString("ab"), BUFFER_OK);
  EXPECT_EQ(b.size, 16);
  EXPECT_EQ(b.usedSize, 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data) + 9), "ab");
}

// What each data type writes and what reading it back gives.
struct TypeCase {
  const char* name;
  int32_t type;
  RValue in;
  std::vector<uint8_t> bytes;
  uint32_t kind;  // of the value read back
  double number;  // the value read back, whatever its kind
};

double NumberOf(const RValue& v) {
  switch (RValueKindOf(&v)) {
    case RVK_INT32: return v.v32;
    case RVK_INT64: return static_cast<double>(v.v64);
    default: return v.val;
  }
}

TEST(Buffer, EveryDataTypeWritesAndReadsBack) {
  const double nan = std::nan("");
  const std::vector<TypeCase> cases = {
      {"u8 keeps the low bits", buffer_u8, Real(300.7), {44}, RVK_INT32, 44},
      {"u8 of a negative", buffer_u8, Int32(-1), {0xFF}, RVK_INT32, 255},
      {"s8 sign-extends", buffer_s8, Real(-2.9), {0xFE}, RVK_INT32, -2},
      {"u16 of -1", buffer_u16, Real(-1), {0xFF, 0xFF}, RVK_INT32, 65535},
      {"s16 sign-extends", buffer_s16, Int64(0x18000), {0x00, 0x80}, RVK_INT32, -32768},
      {"u32 max reads as int64", buffer_u32, Int64(0xFFFFFFFF), {0xFF, 0xFF, 0xFF, 0xFF}, RVK_INT64,
       4294967295.0},
      {"u32 of a negative real wraps", buffer_u32, Real(-2), {0xFE, 0xFF, 0xFF, 0xFF}, RVK_INT64,
       4294967294.0},
      {"u32 of NaN", buffer_u32, Real(nan), {0, 0, 0, 0}, RVK_INT64, 0},
      {"s32", buffer_s32, Int32(-5), {0xFB, 0xFF, 0xFF, 0xFF}, RVK_INT32, -5},
      {"s32 of a bool", buffer_s32, Bool(true), {1, 0, 0, 0}, RVK_INT32, 1},
      {"f16 of one", buffer_f16, Real(1.0), {0x00, 0x3C}, RVK_NUMBER, 1.0},
      {"f16 of an int32", buffer_f16, Int32(-2), {0x00, 0xC0}, RVK_NUMBER, -2.0},
      {"f32 rounds to single", buffer_f32, Real(0.1), {0xCD, 0xCC, 0xCC, 0x3D}, RVK_NUMBER,
       static_cast<double>(0.1f)},
      {"f64", buffer_f64, Real(0.5), {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, RVK_NUMBER, 0.5},
      {"f64 of an int64", buffer_f64, Int64(-3), {0, 0, 0, 0, 0, 0, 0x08, 0xC0}, RVK_NUMBER, -3.0},
      {"bool of 0.6 reads as int32", buffer_bool, Real(0.6), {1}, RVK_INT32, 1},
      {"bool of 0.5 is false", buffer_bool, Real(0.5), {0}, RVK_INT32, 0},
      {"bool of undefined is false", buffer_bool, Undefined(), {0}, RVK_INT32, 0},
      {"bool of a positive int64", buffer_bool, Int64(7), {1}, RVK_INT32, 1},
      {"u64 of infinity", buffer_u64, Real(HUGE_VAL), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       RVK_INT64, 9223372036854775807.0},
      {"u64 of a negative", buffer_u64, Real(-1e30), {0, 0, 0, 0, 0, 0, 0, 0x80}, RVK_INT64,
       -9223372036854775808.0},
      {"u64 of an int32", buffer_u64, Int32(-2), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       RVK_INT64, -2.0},
      {"u64 of NaN", buffer_u64, Real(nan), {0, 0, 0, 0, 0, 0, 0, 0}, RVK_INT64, 0},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    IBuffer b(0, buffer_grow, 1);
    ASSERT_EQ(b.Write(c.type, &c.in), BUFFER_OK);
    ASSERT_EQ(b.usedSize, static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(Bytes(b, 0, b.usedSize), c.bytes);
    EXPECT_EQ(Buffer_TypeSize(c.type), b.usedSize);
    b.Seek(0, 0);
    ScopedValue out;
    ASSERT_EQ(b.Read(c.type, &out.v), BUFFER_OK);
    EXPECT_EQ(RValueKindOf(&out.v), c.kind);
    EXPECT_EQ(NumberOf(out.v), c.number);
    EXPECT_EQ(b.position, b.usedSize);
  }
}

TEST(Buffer, BoolReadsAnyNonZeroByteAsOne) {
  uint8_t bytes[2] = {2, 0};
  IBuffer b(bytes, 2, buffer_fixed, 1, false);
  ScopedValue out;
  ASSERT_EQ(b.Read(buffer_bool, &out.v), BUFFER_OK);
  EXPECT_EQ(RValueKindOf(&out.v), RVK_INT32);
  EXPECT_EQ(out.v.v32, 1);
}

TEST(Buffer, TextsWithAndWithoutTheirZero) {
  ScopedString ab("ab");
  IBuffer b;
  ASSERT_EQ(b.Write(buffer_string, &ab.v), BUFFER_OK);
  EXPECT_EQ(b.position, 3);
  ASSERT_EQ(b.Write(buffer_text, &ab.v), BUFFER_OK);
  EXPECT_EQ(b.position, 5);
  EXPECT_EQ(Bytes(b, 0, 5), (std::vector<uint8_t>{'a', 'b', 0, 'a', 'b'}));
  b.Seek(0, 0);
  ScopedValue out;
  ASSERT_EQ(b.Read(buffer_text, &out.v), BUFFER_OK);  // texts read like strings
  EXPECT_STREQ(out.Text(), "ab");
  EXPECT_EQ(b.position, 3);
}

// Values are read as a built-in reads its arguments: digit texts count as numbers, numbers
// print as texts, and a kind with no reading is reported.
TEST(Buffer, ValuesConvertAsArgumentsDo) {
  ScopedString digits("12");
  const RValue number = Real(1);
  IBuffer b;
  ASSERT_EQ(b.Write(buffer_u32, &digits.v), BUFFER_OK);
  ASSERT_EQ(b.Write(buffer_text, &number), BUFFER_OK);
  EXPECT_EQ(Bytes(b, 0, b.usedSize), (std::vector<uint8_t>{12, 0, 0, 0, '1'}));
  EXPECT_EQ(b.Write(buffer_u8, nullptr), BUFFER_FAILED);

  const RValue undefined = Undefined();
  try {
    b.Write(buffer_f64, &undefined);
    ADD_FAILURE() << "no report";
  } catch (const KXTSLException& e) {
    ASSERT_EQ(RValueKindOf(&e.value), RVK_STRING);
    EXPECT_NE(std::string(e.value.pRefString->text).find("incorrect type (undefined)"), std::string::npos);
  }
  EXPECT_EQ(b.usedSize, 5);  // nothing written
  g_ErrorsSuppressed = true;
  EXPECT_EQ(b.Write(buffer_f64, &undefined), BUFFER_OK);  // when the report returns: 0
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
  EXPECT_EQ(b.usedSize, 13);
  EXPECT_EQ(Bytes(b, 5, 8), std::vector<uint8_t>(8, 0));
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
  ScopedValue out;
  ASSERT_EQ(b.Read(buffer_string, &out.v), BUFFER_OK);
  EXPECT_STREQ(out.Text(), "abc");
  EXPECT_EQ(b.position, 4);
}

TEST(Buffer, FixedBuffersRefuseWhatDoesNotFit) {
  IBuffer b(8, buffer_fixed, 4);
  b.Seek(0, 5);
  const RValue one = Int64(1);
  EXPECT_EQ(b.Write(buffer_u32, &one), BUFFER_NO_ROOM);
  EXPECT_EQ(b.position, 8);  // the rounded position stays
  EXPECT_EQ(b.size, 8);
  ScopedValue out;
  EXPECT_EQ(b.Read(buffer_u32, &out.v), BUFFER_FAILED);
  EXPECT_EQ(out.v.kind, RVK_NUMBER);
  EXPECT_EQ(out.v.val, -3.0);
  b.Seek(0, 6);
  EXPECT_EQ(b.Read(buffer_u64, &out.v), BUFFER_FAILED);  // aligned to 8: at the end
  b.Seek(0, 2);
  EXPECT_EQ(b.Read(buffer_u64, &out.v), BUFFER_FAILED);  // aligned to 4: 4 + 8 > 8
  EXPECT_EQ(out.v.val, -3.0);
  EXPECT_EQ(b.usedSize, 0);
}

TEST(Buffer, VertexBuffersBehaveAsFixed) {
  IBuffer b(4, buffer_vbuffer, 1);
  const RValue v = Int64(1);
  EXPECT_EQ(b.Write(buffer_u32, &v), BUFFER_OK);
  EXPECT_EQ(b.Write(buffer_u8, &v), BUFFER_NO_ROOM);
  EXPECT_EQ(b.size, 4);
}

TEST(Buffer, WritesAlignToTheBufferAlignment) {
  IBuffer b(16, buffer_fixed, 4);
  b.Seek(0, 1);
  const RValue v = Int64(0x11223344);
  ASSERT_EQ(b.Write(buffer_u8, &v), BUFFER_OK);
  EXPECT_EQ(b.position, 5);
  EXPECT_EQ(b.data[4], 0x44);
  ASSERT_EQ(b.Write(buffer_u32, &v), BUFFER_OK);
  EXPECT_EQ(b.position, 12);
  EXPECT_EQ(b.data[8], 0x44);
  EXPECT_EQ(b.data[11], 0x11);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 4, 0u);
}

// One rule for every request: the smallest power of two at least the request, at most 1024.
TEST(Buffer, EveryAlignmentRequestUpTo1024IsHonoured) {
  for (int32_t request = 1; request <= 1024; ++request) {
    const int32_t a = Buffer_EffectiveAlignment(request);
    ASSERT_EQ(a & (a - 1), 0) << request;
    ASSERT_GE(a, request);
    ASSERT_LT(a / 2, request);
  }
  struct Case {
    int32_t request, alignment;
  } cases[] = {{-7, 1}, {0, 1}, {3, 4}, {512, 512}, {513, 1024}, {600, 1024}, {1024, 1024}, {5000, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    IBuffer b(1, buffer_grow, c.request);
    EXPECT_EQ(b.alignment, c.alignment);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % static_cast<uintptr_t>(c.alignment), 0u);
    b.Seek(0, 1);
    const RValue v = Int32(9);
    ASSERT_EQ(b.Write(buffer_u8, &v), BUFFER_OK);
    const int32_t at = c.alignment == 1 ? 1 : c.alignment;
    EXPECT_EQ(b.data[at], 9);
    EXPECT_EQ(b.position, at + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % static_cast<uintptr_t>(c.alignment), 0u);
  }
}

TEST(Buffer, DataTypesOutsideTheTableFail) {
  IBuffer b;
  const RValue v = Int64(1);
  for (int32_t type : {0, 14, -1}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(b.Write(type, &v), BUFFER_FAILED);
    ScopedValue out;
    out.v.val = 5;
    EXPECT_EQ(b.Read(type, &out.v), BUFFER_FAILED);
  }
  IBuffer full(8, buffer_fixed, 1);
  ScopedValue out;
  out.v.val = 5;
  EXPECT_EQ(full.Read(20, &out.v), BUFFER_FAILED);
  EXPECT_EQ(out.v.val, 0.0);  // not -3: the read was inside the buffer
  EXPECT_EQ(Buffer_TypeSize(buffer_f64), 8);
  EXPECT_EQ(Buffer_TypeSize(buffer_string), 0);
  EXPECT_EQ(Buffer_TypeSize(99), 0);
}

TEST(Buffer, SeekOrigins) {
  IBuffer b(10, buffer_fixed, 1);
  EXPECT_EQ(b.Seek(2, 0), 10);
  EXPECT_EQ(b.Seek(2, 100), 0);
  EXPECT_EQ(b.Seek(2, -4), 10);
  EXPECT_EQ(b.Seek(0, -5), 0);
  EXPECT_EQ(b.Seek(0, 3), 3);
  EXPECT_EQ(b.Seek(1, -7), 0);
  EXPECT_EQ(b.Seek(1, 25), 25);  // no upper bound
  EXPECT_EQ(b.Seek(7, 1), 25);   // unknown origin: no change
}

TEST(Buffer, GrowingPastASoughtPositionZeroFillsTheGap) {
  IBuffer b(4, buffer_grow, 1);
  b.data[3] = 0x5A;
  b.Seek(0, 10);
  const RValue v = Int64(0xAA);
  ASSERT_EQ(b.Write(buffer_u8, &v), BUFFER_OK);
  EXPECT_EQ(b.size, 16);
  EXPECT_EQ(b.data[3], 0x5A);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(b.data[i], 0);
  EXPECT_EQ(b.data[10], 0xAA);
  EXPECT_EQ(b.usedSize, 11);
}

// Positions are int32 fields; nothing may wrap them negative or grow a buffer without end.
TEST(Buffer, WritesAtThePositionLimitAreRefused) {
  const RValue v = Int32(1);
  for (int32_t type : {buffer_grow, buffer_fixed}) {
    for (int32_t alignment : {1, 8, 1024}) {
      SCOPED_TRACE(type * 10000 + alignment);
      IBuffer b(4, type, alignment);
      ASSERT_EQ(b.Seek(0, INT32_MAX), INT32_MAX);
      EXPECT_EQ(b.Write(buffer_u8, &v), BUFFER_NO_ROOM);
      EXPECT_EQ(b.Write(buffer_f64, &v), BUFFER_NO_ROOM);
      EXPECT_EQ(b.WriteString("x"), BUFFER_NO_ROOM);
      const uint8_t bytes[2] = {1, 2};
      b.Seek(0, INT32_MAX);
      EXPECT_EQ(b.WriteArray(buffer_u8, bytes, 2), BUFFER_NO_ROOM);
      EXPECT_EQ(b.WriteBytes(bytes, 1, 2), 0);
      EXPECT_EQ(b.Seek(1, INT32_MAX), INT32_MAX);  // relative seeks stop at the limit
      b.Seek(0, static_cast<int32_t>(b.MaxSize()));
      EXPECT_EQ(b.Write(buffer_u8, &v), BUFFER_NO_ROOM);  // one past the largest buffer
      ScopedValue out;
      b.Seek(0, INT32_MAX);
      EXPECT_EQ(b.Read(buffer_u32, &out.v), BUFFER_FAILED);
      EXPECT_EQ(out.v.val, -3.0);
      b.Peek(INT32_MAX, buffer_u8, &out.v);
      EXPECT_EQ(out.v.val, -3.0);  // untouched
      b.Poke(INT32_MAX - 1, buffer_u16, &v);
      EXPECT_EQ(b.size, 4);
      EXPECT_EQ(b.usedSize, 0);
    }
  }
}

TEST(Buffer, ResizeRefusesSizesNoBufferCanHave) {
  IBuffer b(8, buffer_grow, 4);
  const RValue v = Int32(7);
  ASSERT_EQ(b.Write(buffer_u32, &v), BUFFER_OK);
  uint8_t* before = b.data;
  for (int64_t bad : {int64_t{-1}, int64_t{INT32_MIN}, b.MaxSize() + 1, int64_t{1} << 40}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(b.Resize(bad));
    EXPECT_EQ(b.size, 8);
    EXPECT_EQ(b.data, before);
    EXPECT_EQ(b.data[0], 7);
  }
  IBuffer empty(-5, buffer_fixed, 1);
  EXPECT_EQ(empty.size, 0);
}

TEST(Buffer, ResizeKeepsBytesAndClampsThePosition) {
  IBuffer b(8, buffer_fixed, 1);
  const RValue v = Int64(0x0807060504030201);
  ASSERT_EQ(b.Write(buffer_u64, &v), BUFFER_OK);
  ASSERT_TRUE(b.Resize(12));
  EXPECT_EQ(b.position, 8);
  EXPECT_EQ(b.usedSize, 8);
  EXPECT_EQ(Bytes(b, 0, 12), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));
  ASSERT_TRUE(b.Resize(3));
  EXPECT_EQ(b.position, 0);  // the old position is gone
  EXPECT_EQ(b.usedSize, 3);
  EXPECT_EQ(Bytes(b, 0, 3), (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_TRUE(b.Resize(0));
  EXPECT_EQ(b.size, 0);
  EXPECT_EQ(b.usedSize, 0);
}

TEST(Buffer, HandedInMemoryIsFreedOnlyWhenOwned) {
  const int32_t blocks = MemoryManager_LiveBlocks();
  {
    uint8_t stack[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    IBuffer borrowed(stack, 8, buffer_fixed, 1, false);
    ScopedValue out;
    ASSERT_EQ(borrowed.Read(buffer_s32, &out.v), BUFFER_OK);
    EXPECT_EQ(out.v.v32, 1);
    void* block = MemoryManager_Alloc(8, __FILE__, __LINE__, true);
    IBuffer owned(block, 8, buffer_grow, 1, true);
    owned.Resize(32);  // moves into a block of its own and frees the handed-in one
    EXPECT_EQ(owned.size, 32);
    EXPECT_TRUE(owned.ownsMemory);
  }
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks);
}

TEST(Buffer, PeekAndPokeLeaveThePositionAlone) {
  IBuffer b(8, buffer_fixed, 4);
  b.Seek(0, 3);
  const RValue v = Int32(-2);
  b.Poke(1, buffer_s16, &v);  // unaligned: alignment is for streams only
  EXPECT_EQ(b.usedSize, 3);
  EXPECT_EQ(b.position, 3);
  ScopedValue out;
  b.Peek(1, buffer_s16, &out.v);
  EXPECT_EQ(RValueKindOf(&out.v), RVK_INT32);
  EXPECT_EQ(out.v.v32, -2);
  b.Poke(7, buffer_u16, &v);  // would pass the end
  b.Poke(8, buffer_u8, &v);
  b.Poke(-1, buffer_u8, &v);
  b.Poke(0, 99, &v);
  EXPECT_EQ(b.usedSize, 3);
  EXPECT_EQ(Bytes(b, 0, 8), (std::vector<uint8_t>{0, 0xFE, 0xFF, 0, 0, 0, 0, 0}));
  RValue untouched = Real(42);
  b.Peek(7, buffer_u16, &untouched);
  b.Peek(-1, buffer_u8, &untouched);
  EXPECT_EQ(untouched.val, 42.0);
  b.Peek(0, 99, &untouched);
  EXPECT_EQ(untouched.val, 0.0);  // in range, no such type
  EXPECT_EQ(b.position, 3);
}

TEST(Buffer, PeekedTextsStopAtTheEnd) {
  const char bytes[5] = {'h', 'i', 0, 'y', 'o'};
  IBuffer b(const_cast<char*>(bytes), 5, buffer_fixed, 1, false);
  ScopedValue out;
  b.Peek(0, buffer_string, &out.v);
  EXPECT_STREQ(out.Text(), "hi");
  b.Peek(3, buffer_text, &out.v);
  EXPECT_STREQ(out.Text(), "yo");
  b.Peek(5, buffer_string, &out.v);
  EXPECT_STREQ(out.Text(), "");
  EXPECT_EQ(b.position, 0);
}

TEST(Buffer, WriteArrayTakesBytesOnly) {
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  IBuffer grow(4, buffer_grow, 8);
  grow.Seek(0, 1);
  EXPECT_EQ(grow.WriteArray(buffer_s8, bytes, 5), BUFFER_NOT_ALLOWED);
  ASSERT_EQ(grow.WriteArray(buffer_u8, bytes, 5), BUFFER_OK);  // no alignment
  EXPECT_EQ(grow.size, 8);  // twice the size covers 6
  EXPECT_EQ(grow.position, 6);
  EXPECT_EQ(grow.usedSize, 6);
  ASSERT_EQ(grow.WriteArray(buffer_u8, bytes, 5), BUFFER_OK);
  EXPECT_EQ(grow.size, 16);
  EXPECT_EQ(Bytes(grow, 0, 11), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
  EXPECT_EQ(grow.WriteArray(buffer_u8, bytes, -1), BUFFER_FAILED);
  for (int32_t type : {buffer_fixed, buffer_wrap}) {
    IBuffer b(4, type, 1);
    EXPECT_EQ(b.WriteArray(buffer_u8, bytes, 5), BUFFER_NO_ROOM);
    EXPECT_EQ(b.position, 0);
  }
}

TEST(Buffer, ByteReadsAndWritesActLikeFiles) {
  IBuffer grow;
  const uint32_t words[2] = {0x04030201, 0x08070605};
  EXPECT_EQ(grow.WriteBytes(words, 4, 2), 8);
  EXPECT_EQ(grow.size, 8);  // exactly what is needed
  EXPECT_EQ(grow.position, 8);
  EXPECT_EQ(grow.WriteBytes(words, 4, 0), 0);
  grow.Seek(0, 2);
  uint8_t got[8] = {};
  EXPECT_EQ(grow.ReadBytes(got, 2, 4), 6);  // cut at the end
  EXPECT_EQ(grow.position, 8);
  EXPECT_EQ(got[0], 3);
  EXPECT_EQ(got[5], 8);
  EXPECT_EQ(grow.ReadBytes(got, 1, 1), 0);
  EXPECT_EQ(grow.ReadBytes(got, INT64_MAX, 2), 0);  // a size that overflows

  IBuffer fixed(4, buffer_fixed, 1);
  fixed.Seek(0, 2);
  EXPECT_EQ(fixed.WriteBytes(words, 1, 8), 2);
  EXPECT_EQ(fixed.position, 4);
  EXPECT_EQ(fixed.usedSize, 4);
  EXPECT_EQ(fixed.WriteBytes(words, 1, 1), 0);
  EXPECT_EQ(Bytes(fixed, 0, 4), (std::vector<uint8_t>{0, 0, 1, 2}));
}

TEST(Buffer, AByteCopyFromItsOwnBytesSurvivesGrowth) {
  IBuffer b(4, buffer_grow, 1);
  for (int i = 0; i < 4; ++i) b.data[i] = static_cast<uint8_t>(i + 1);
  b.Seek(0, 4);
  EXPECT_EQ(b.WriteBytes(b.data, 1, 4), 4);  // the block moves while the source is read
  EXPECT_EQ(Bytes(b, 0, 8), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(b.WriteArray(buffer_u8, b.data, 8), BUFFER_OK);
  EXPECT_EQ(Bytes(b, 8, 8), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
}

}  // namespace
