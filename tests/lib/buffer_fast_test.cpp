// Buffer_Fast: single bytes at the position, with nothing else accepted.
#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "engine/lib/buffer.h"
#include "tests/lib/buffer_values.h"

namespace {

TEST(BufferFast, BytesOnlyAndNoGrowth) {
  Buffer_Fast b(2, buffer_fast, 4);
  const RValue v = Real(258.9);
  EXPECT_EQ(b.Write(buffer_u16, &v), BUFFER_NOT_ALLOWED);
  ASSERT_EQ(b.Write(buffer_u8, &v), BUFFER_OK);
  ASSERT_EQ(b.Write(buffer_u8, &v), BUFFER_OK);  // no alignment: straight after
  EXPECT_EQ(b.Write(buffer_u8, &v), BUFFER_NO_ROOM);
  EXPECT_EQ(b.size, 2);
  EXPECT_EQ(b.usedSize, 2);
  EXPECT_EQ(b.data[0], 2);
  EXPECT_EQ(b.data[1], 2);
  ScopedString text("x");
  b.Seek(0, 0);
  EXPECT_THROW(b.Write(buffer_u8, &text.v), KXTSLException);
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.data[0], 2);
}

TEST(BufferFast, ReadsGiveRealsWhereStandardBuffersGiveInt32) {
  Buffer_Fast b(2, buffer_fast, 1);
  b.data[0] = 200;
  ScopedValue out;
  EXPECT_EQ(b.Read(buffer_s8, &out.v), BUFFER_NOT_ALLOWED);
  EXPECT_EQ(out.v.kind, RVK_NUMBER);
  EXPECT_EQ(out.v.val, 0.0);
  ASSERT_EQ(b.Read(buffer_u8, &out.v), BUFFER_OK);
  EXPECT_EQ(out.v.kind, RVK_NUMBER);
  EXPECT_EQ(out.v.val, 200.0);
  b.Seek(0, 2);
  EXPECT_EQ(b.Read(buffer_u8, &out.v), BUFFER_NO_ROOM);
  EXPECT_EQ(out.v.val, 0.0);  // not -3

  IBuffer standard(1, buffer_fixed, 1);
  standard.data[0] = 200;
  ASSERT_EQ(standard.Read(buffer_u8, &out.v), BUFFER_OK);
  EXPECT_EQ(out.v.kind, RVK_INT32);
}

TEST(BufferFast, PeekAndPokeInsideOnly) {
  Buffer_Fast b(3, buffer_fast, 1);
  const RValue v = Int32(0x1FF);
  b.Poke(2, buffer_u8, &v);
  b.Poke(3, buffer_u8, &v);
  b.Poke(0, buffer_u16, &v);
  EXPECT_EQ(b.usedSize, 3);
  EXPECT_EQ(b.data[2], 0xFF);
  EXPECT_EQ(b.data[0], 0);
  RValue out = Real(7);
  b.Peek(2, buffer_u8, &out);
  EXPECT_EQ(out.val, 255.0);
  b.Peek(3, buffer_u8, &out);
  EXPECT_EQ(out.val, 0.0);  // out of range still answers 0
  b.Peek(2, buffer_u16, &out);
  EXPECT_EQ(out.val, 0.0);
  EXPECT_EQ(b.position, 0);
}

// What a fast buffer inherits still works on its bytes.
TEST(BufferFast, InheritedByteOperations) {
  Buffer_Fast b(4, buffer_fast, 1);
  const uint8_t bytes[3] = {1, 2, 3};
  ASSERT_EQ(b.WriteArray(buffer_u8, bytes, 3), BUFFER_OK);
  EXPECT_EQ(b.position, 3);
  EXPECT_EQ(b.usedSize, 3);
  EXPECT_EQ(b.WriteArray(buffer_u8, bytes, 3), BUFFER_NO_ROOM);
  IBuffer* base = &b;
  const RValue v = Int32(9);
  EXPECT_EQ(base->Write(buffer_u8, &v), BUFFER_OK);  // dispatches to the byte version
  EXPECT_EQ(base->Write(buffer_u32, &v), BUFFER_NOT_ALLOWED);
  EXPECT_EQ(b.data[3], 9);
}

}  // namespace
