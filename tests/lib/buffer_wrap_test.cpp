// Wrap buffers: streams that continue at offset 0 with their alignment grid kept in phase.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/lib/buffer.h"
#include "tests/lib/buffer_values.h"

namespace {

TEST(BufferWrap, TheGridFollowsTheStreamAcrossAWrap) {
  IBuffer b(6, buffer_wrap, 4);
  const RValue v = Int32(0x0201);
  b.Seek(0, 5);
  ASSERT_EQ(b.Write(buffer_u8, &v), BUFFER_OK);  // stream offset 8 is ring offset 2
  EXPECT_EQ(b.wrapPhase, 2);
  EXPECT_EQ(b.data[2], 0x01);
  EXPECT_EQ(b.position, 3);
  b.Seek(1, -3);  // back to 0, same lap: the phase stays
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.wrapPhase, 2);
  ASSERT_EQ(b.Write(buffer_u16, &v), BUFFER_OK);
  EXPECT_EQ(b.data[2], 0x01);
  EXPECT_EQ(b.data[3], 0x02);
  EXPECT_EQ(b.position, 4);
}

// Every value of a stream lands on the grid of the stream's own offsets, wherever the ring
// has folded it: value k of a run of u16 values at alignment 4 sits at stream offset 4k.
TEST(BufferWrap, ARunOfValuesKeepsItsSpacingThroughManyLaps) {
  for (int32_t size : {5, 6, 7, 9, 12}) {
    SCOPED_TRACE(size);
    IBuffer b(size, buffer_wrap, 4);
    for (int32_t k = 0; k < 40; ++k) {
      const RValue v = Int32(0x100 + k);
      ASSERT_EQ(b.Write(buffer_u16, &v), BUFFER_OK);
      const int64_t at = 4 * k;
      EXPECT_EQ(b.data[at % size], (0x100 + k) & 0xFF) << k;
      EXPECT_EQ(b.data[(at + 1) % size], 0x01) << k;
      ASSERT_LT(b.position, size);
      ASSERT_GE(b.wrapPhase, 0);
      ASSERT_LT(b.wrapPhase, 4);
      // The ring position and the phase together still name the stream offset.
      EXPECT_EQ(b.position, (at + 2) % size);
      EXPECT_EQ((b.position + b.wrapPhase) % 4, (at + 2) % 4);
    }
  }
}

TEST(BufferWrap, ValuesSplitAcrossTheEndReadBackWhole) {
  IBuffer b(6, buffer_wrap, 1);
  b.Seek(0, 4);
  const RValue v = Int64(0x04030201);
  ASSERT_EQ(b.Write(buffer_u32, &v), BUFFER_OK);
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 6), (std::vector<uint8_t>{3, 4, 0, 0, 1, 2}));
  EXPECT_EQ(b.position, 2);
  EXPECT_EQ(b.usedSize, 6);
  b.Seek(0, 5);
  ScopedValue out;
  ASSERT_EQ(b.Read(buffer_u16, &out.v), BUFFER_OK);
  EXPECT_EQ(out.v.v32, 0x0302);
  EXPECT_EQ(b.position, 1);
  ASSERT_EQ(b.Read(buffer_u32, &out.v), BUFFER_OK);
  EXPECT_EQ(out.v.v64, 0x01000004);
  EXPECT_EQ(b.position, 5);
  b.Peek(5, buffer_u16, &out.v);
  EXPECT_EQ(out.v.v32, 0x0302);
  b.Peek(11, buffer_u8, &out.v);  // offsets fold into the ring
  EXPECT_EQ(out.v.v32, 2);
  EXPECT_EQ(b.position, 5);
}

TEST(BufferWrap, AValueLongerThanTheRingKeepsItsTail) {
  IBuffer b(6, buffer_wrap, 1);
  b.Seek(0, 4);
  const RValue v = Int64(0x0807060504030201);
  ASSERT_EQ(b.Write(buffer_u64, &v), BUFFER_OK);
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 6), (std::vector<uint8_t>{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(b.position, 0);  // 4 + 8 reaches the end a second time
}

TEST(BufferWrap, PokesFoldAndWrapWithoutMovingTheStream) {
  IBuffer b(4, buffer_wrap, 2);
  b.Seek(0, 1);
  const RValue v = Int64(0x44332211);
  b.Poke(6, buffer_u32, &v);  // folds to 2, then 2 3 0 1
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 4), (std::vector<uint8_t>{0x33, 0x44, 0x11, 0x22}));
  EXPECT_EQ(b.usedSize, 4);
  EXPECT_EQ(b.position, 1);
  EXPECT_EQ(b.wrapPhase, 0);
}

// After a relative seek the ring position and the phase still name the stream offset, however
// many laps the seek crossed.
TEST(BufferWrap, RelativeSeeksCountTheLapsTheyCross) {
  struct Case {
    int32_t size, alignment, start, offset;
  } cases[] = {{6, 4, 0, 13}, {6, 4, 5, -20}, {7, 8, 3, -1000}, {7, 8, 3, 1000}, {10, 512, 9, 1},
               {3, 2, 0, INT32_MAX}, {3, 2, 2, INT32_MIN}, {1000, 1024, 999, INT32_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    IBuffer b(c.size, buffer_wrap, c.alignment);
    b.Seek(0, c.start);
    b.Seek(1, c.offset);
    const int64_t stream = static_cast<int64_t>(c.start) + c.offset;
    const int64_t s = c.size, a = b.alignment;
    EXPECT_EQ(b.position, ((stream % s) + s) % s);
    EXPECT_EQ(b.wrapPhase, (((stream - b.position) % a) + a) % a);
  }
}

TEST(BufferWrap, AFarPositionFoldsInOneStep) {
  IBuffer b(3, buffer_wrap, 4);
  b.Seek(0, INT32_MAX);
  const RValue v = Int32(5);
  ASSERT_EQ(b.Write(buffer_u8, &v), BUFFER_OK);
  // INT32_MAX aligns up to 2^31, which is 2 mod 3; the byte takes the stream to 2^31 + 1,
  // ring offset 0 with the grid shifted by 1.
  EXPECT_EQ(b.data[2], 5);
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.wrapPhase, 1);
}

TEST(BufferWrap, AnEmptyWrapBufferHoldsNothing) {
  IBuffer b(0, buffer_wrap, 4);
  const RValue v = Int32(1);
  EXPECT_EQ(b.Write(buffer_u8, &v), BUFFER_NO_ROOM);
  ScopedValue out;
  EXPECT_EQ(b.Read(buffer_u8, &out.v), BUFFER_FAILED);
  EXPECT_EQ(out.v.val, -3.0);
  b.Seek(0, 7);
  EXPECT_EQ(b.Seek(1, 3), 0);
  out.v.val = 9;
  b.Peek(0, buffer_u8, &out.v);
  EXPECT_EQ(out.v.val, 9.0);
  b.Poke(0, buffer_u8, &v);
  uint8_t bytes[2] = {1, 2};
  EXPECT_EQ(b.WriteBytes(bytes, 1, 2), 0);
  EXPECT_EQ(b.ReadBytes(bytes, 1, 2), 0);
  b.Fill(0, -1, buffer_u8, &v, 0, true);
  EXPECT_EQ(b.usedSize, 0);
}

TEST(BufferWrap, TextsAreWrittenRoundButReadOnlyToTheEnd) {
  IBuffer b(4, buffer_wrap, 1);
  b.Seek(0, 2);
  ASSERT_EQ(b.WriteString("abcd"), BUFFER_OK);  // a b | c d \0
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 4), (std::vector<uint8_t>{'c', 'd', 0, 'b'}));
  EXPECT_EQ(b.position, 3);
  b.Seek(0, 3);
  ScopedValue out;
  ASSERT_EQ(b.Read(buffer_string, &out.v), BUFFER_OK);
  EXPECT_STREQ(out.Text(), "b");
  EXPECT_EQ(b.position, 5);  // one past the end: the next access folds it
}

TEST(BufferWrap, ByteCopiesContinueFromTheStart) {
  IBuffer b(4, buffer_wrap, 1);
  b.Seek(0, 3);
  const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(b.WriteBytes(in, 1, 6), 6);
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 4), (std::vector<uint8_t>{6, 3, 4, 5}));
  EXPECT_EQ(b.position, 1);
  EXPECT_EQ(b.usedSize, 4);
  b.Seek(0, 7);  // folds to 3
  uint8_t out[5] = {};
  EXPECT_EQ(b.ReadBytes(out, 1, 5), 5);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{5, 6, 3, 4, 5}));
  EXPECT_EQ(b.position, 4);  // where the last piece ended
}

}  // namespace
