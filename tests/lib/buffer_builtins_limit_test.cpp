// Buffer built-ins at the edge of the 32-bit offsets: positions sought to the limit, writes,
// pokes, fills and copies there, and the one alignment rule for every accepted request.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/lib/buffer_builtin_calls.h"

namespace {

using namespace buffercalls;
using testvalues::I64;
using testvalues::Num;

constexpr double kLimit = 2147483647.0;  // the largest position

struct WriteRow {
  int32_t bufferType;
  int32_t dataType;
  double result;  // what buffer_write answers at the limit
};

// Every buffer type that cannot wrap refuses a write at the limit, whatever the data type:
// nothing is written, nothing grows, and the position stays a valid int32.
const WriteRow kWrites[] = {
    {buffer_fixed, buffer_u8, -2},   {buffer_fixed, buffer_u64, -2}, {buffer_fixed, buffer_string, -2},
    {buffer_fixed, buffer_text, -2}, {buffer_grow, buffer_u8, -2},   {buffer_grow, buffer_u64, -2},
    {buffer_grow, buffer_f16, -2},   {buffer_grow, buffer_string, -2}, {buffer_grow, buffer_text, -2},
    {buffer_fast, buffer_u8, -2},    {buffer_fast, buffer_u32, -4},  {buffer_vbuffer, buffer_u8, -2},
    {buffer_vbuffer, buffer_string, -2},
};

TEST_F(BufferBuiltins, AWriteAfterASeekToTheLimitIsRefused) {
  testvalues::Values values;
  for (const WriteRow& row : kWrites) {
    for (int32_t alignment : {1, 1024}) {
      const int32_t b = Create(16, row.bufferType, alignment);
      EXPECT_EQ(Real("buffer_seek", {Num(b), Num(0), Num(kLimit)}), kLimit);
      const RValue value = row.dataType == buffer_string || row.dataType == buffer_text
                               ? values.Str("abc")
                               : Num(1);
      EXPECT_EQ(Real("buffer_write", {Num(b), Num(row.dataType), value}), row.result)
          << row.bufferType << " " << row.dataType << " " << alignment;
      const IBuffer* buffer = Buffer_Get(b);
      EXPECT_EQ(buffer->size, 16);
      EXPECT_EQ(buffer->usedSize, 0);
      EXPECT_GE(buffer->position, 0);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(buffer->data[i], 0);
      Buffer_DestroyIndex(b);
    }
  }
}

// Relative seeks saturate at the limit instead of wrapping to a negative position.
TEST_F(BufferBuiltins, RelativeSeeksStopAtTheLimit) {
  const int32_t b = Create(16, buffer_grow, 1);
  Real("buffer_seek", {Num(b), Num(0), Num(kLimit - 1)});
  EXPECT_EQ(Real("buffer_seek", {Num(b), Num(1), Num(kLimit)}), kLimit);
  EXPECT_EQ(Real("buffer_seek", {Num(b), Num(1), Num(kLimit)}), kLimit);
  EXPECT_EQ(Real("buffer_write", {Num(b), Num(buffer_u8), Num(1)}), -2);
  EXPECT_EQ(Buffer_Get(b)->size, 16);
}

// A wrap buffer folds a far position back inside itself, so the write lands in range.
TEST_F(BufferBuiltins, AWrapBufferFoldsAPositionAtTheLimitBackInside) {
  const int32_t b = Create(16, buffer_wrap, 1);
  Real("buffer_seek", {Num(b), Num(0), Num(kLimit)});
  EXPECT_EQ(Real("buffer_write", {Num(b), Num(buffer_u32), Num(0x11223344)}), 0);
  const IBuffer* buffer = Buffer_Get(b);
  EXPECT_EQ(buffer->size, 16);
  // 2147483647 mod 16 = 15: one byte at the end, three from the start.
  EXPECT_EQ(buffer->data[15], 0x44);
  EXPECT_EQ(buffer->data[0], 0x33);
  EXPECT_EQ(buffer->data[2], 0x11);
  EXPECT_EQ(Real("buffer_tell", {Num(b)}), 3);
}

// The other offset-taking built-ins do nothing at the limit and never grow a buffer.
TEST_F(BufferBuiltins, PokeFillAndCopyAtTheLimitLeaveTheBuffersAlone) {
  const int32_t b = Create(16, buffer_grow, 1);
  const int32_t src = Create(8, buffer_fixed, 1);
  for (int i = 0; i < 8; ++i) Real("buffer_write", {Num(src), Num(buffer_u8), Num(0xAB)});
  Call("buffer_poke", {Num(b), Num(kLimit), Num(buffer_u8), Num(1)});
  Call("buffer_poke", {Num(b), Num(kLimit - 4), Num(buffer_u64), I64(-1)});
  Call("buffer_fill", {Num(b), Num(kLimit), Num(buffer_u8), Num(1), Num(kLimit)});
  Call("buffer_copy", {Num(src), Num(0), Num(8), Num(b), Num(kLimit)});
  Call("buffer_copy", {Num(src), Num(0), Num(8), Num(b), Num(kLimit - 4)});
  RValue peeked = Call("buffer_peek", {Num(b), Num(kLimit), Num(buffer_u8)});
  EXPECT_EQ(RValueKindOf(&peeked), RVK_UNDEFINED);
  const IBuffer* buffer = Buffer_Get(b);
  EXPECT_EQ(buffer->size, 16);
  EXPECT_EQ(buffer->usedSize, 0);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(buffer->data[i], 0);

  // A fill of the largest count from inside is cut to the buffer, as is a copy's count.
  Call("buffer_fill", {Num(b), Num(0), Num(buffer_u8), Num(5), Num(kLimit)});
  EXPECT_EQ(buffer->data[15], 5);
  EXPECT_EQ(buffer->size, 16);
  Call("buffer_set_used_size", {Num(b), Num(kLimit)});
  EXPECT_EQ(buffer->usedSize, 16);
  const int32_t fixed = Create(4, buffer_fixed, 1);
  Call("buffer_copy", {Num(src), Num(kLimit), Num(kLimit), Num(fixed), Num(0)});
  Call("buffer_copy", {Num(src), Num(0), Num(kLimit), Num(fixed), Num(2)});
  EXPECT_EQ(Buffer_Get(fixed)->data[3], 0xAB);
  EXPECT_EQ(Buffer_Get(fixed)->size, 4);
}

// One rule for every request buffer_create accepts: the smallest power of two at least the
// request, so 512 stays 512 and 513 to 1024 give 1024.
TEST_F(BufferBuiltins, EveryAcceptedAlignmentRoundsUpToAPowerOfTwo) {
  for (int32_t request = 1; request <= 1024; ++request) {
    int32_t expected = 1;
    while (expected < request) expected *= 2;
    const int32_t b = Create(4, buffer_fixed, request);
    ASSERT_EQ(Real("buffer_get_alignment", {Num(b)}), expected) << request;
    RValue address = Call("buffer_get_address", {Num(b)});
    const uintptr_t at = reinterpret_cast<uintptr_t>(address.ptr);
    ASSERT_EQ(at % static_cast<uintptr_t>(expected), 0u) << request;
    Call("buffer_delete", {Num(b)});
  }
}

}  // namespace
