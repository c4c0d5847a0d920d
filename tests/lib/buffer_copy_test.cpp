// Buffer ranges: copies between buffers and memory, wrapping at either end, and fills.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/error.h"
#include "engine/lib/buffer.h"
#include "tests/lib/buffer_values.h"

namespace {

using ByteList = std::vector<uint8_t>;

ByteList Contents(const IBuffer& b) { return ByteList(b.data, b.data + b.size); }

// A buffer whose bytes are all 0xEE, so that zeroed and untouched bytes tell apart.
void Mark(IBuffer* b) { memset(b->data, 0xEE, static_cast<size_t>(b->size)); }

struct FillCase {
  const char* name;
  int32_t size, alignment, offset, count, stride;
  bool zeroGaps;
  ByteList expect;
  int32_t used;
};

TEST(BufferFill, ValuesInSlotsAndGapsBetween) {
  const uint8_t E = 0xEE;
  const std::vector<FillCase> cases = {
      {"alignment 1", 10, 1, 0, -1, -1, true, {7, 0, 0, 0, 7, 0, 0, 0, 0, 0}, 10},
      {"alignment 8", 10, 8, 0, -1, -1, true, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10},
      {"stride 6", 10, 1, 0, -1, 6, true, {7, 0, 0, 0, 0, 0, 7, 0, 0, 0}, 10},
      {"gaps only marked", 10, 1, 0, -1, 6, false, {7, 0, 0, 0, E, E, 7, 0, 0, 0}, 10},
      {"slots from the grid, not the offset", 12, 4, 3, 5, 0, true,
       {E, E, E, 0, 7, 0, 0, 0, E, E, E, E}, 8},
      {"stride counts from the offset", 12, 4, 3, 8, 5, true, {E, E, E, 7, 0, 0, 0, 0, 0, 0, 0, E},
       11},
      {"a stride shorter than the value cuts it", 8, 1, 0, 8, 2, true, {7, 0, 7, 0, 7, 0, 7, 0}, 8},
      {"count cut at the end", 6, 1, 2, 100, 4, true, {E, E, 7, 0, 0, 0}, 6},
      {"offset past the end", 6, 1, 6, 2, 4, true, {E, E, E, E, E, E}, 0},
      {"negative offset", 6, 1, -1, 2, 4, true, {E, E, E, E, E, E}, 0},
  };
  const RValue seven = Int32(7);
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    IBuffer b(c.size, buffer_fixed, c.alignment);
    Mark(&b);
    b.Seek(0, 1);
    b.Fill(c.offset, c.count, buffer_u32, &seven, c.stride, c.zeroGaps);
    EXPECT_EQ(Contents(b), c.expect);
    EXPECT_EQ(b.usedSize, c.used);
    EXPECT_EQ(b.position, 1);
  }
}

TEST(BufferFill, WrapBuffersFillRoundTheEnd) {
  IBuffer b(6, buffer_wrap, 1);
  Mark(&b);
  const RValue v = Int32(0x0201);
  b.Fill(-2, 5, buffer_u16, &v, -1, true);  // from 4: 4 5 | 0 1, then one gap byte at 2
  EXPECT_EQ(Contents(b), (ByteList{1, 2, 0, 0xEE, 1, 2}));
  EXPECT_EQ(b.usedSize, 6);
}

TEST(BufferFill, TextValuesAndBadTypes) {
  IBuffer b(7, buffer_fixed, 1);
  Mark(&b);
  ScopedString ab("ab");
  b.Fill(0, -1, buffer_string, &ab.v, 4, true);
  EXPECT_EQ(Contents(b), (ByteList{'a', 'b', 0, 0, 'a', 'b', 0}));
  ScopedString empty("");
  Mark(&b);
  b.Fill(1, 3, buffer_text, &empty.v, -1, true);  // no bytes to place: all gap
  EXPECT_EQ(Contents(b), (ByteList{0xEE, 0, 0, 0, 0xEE, 0xEE, 0xEE}));
  Mark(&b);
  const RValue v = Int32(1);
  b.Fill(0, -1, 0, &v, -1, true);
  EXPECT_THROW(b.Fill(0, -1, buffer_u8, &ab.v, -1, true), KXTSLException);  // no number in "ab"
  EXPECT_EQ(Contents(b), ByteList(7, 0xEE));
}

// Fills read both 32-bit types as signed: a negative beyond int32 keeps its low bits, where a
// u32 write clamps it first.
TEST(BufferFill, UnsignedTypesReadTheValueAsSigned) {
  const RValue v = Real(-3e9);
  IBuffer filled(4, buffer_fixed, 1);
  filled.Fill(0, 4, buffer_u32, &v, -1, true);
  IBuffer written(4, buffer_fixed, 1);
  ASSERT_EQ(written.Write(buffer_u32, &v), BUFFER_OK);
  EXPECT_EQ(Contents(filled), (ByteList{0x00, 0xA2, 0x2F, 0x4D}));
  EXPECT_EQ(Contents(written), (ByteList{0x00, 0x00, 0x00, 0x80}));
}

TEST(BufferCopy, CopyToTakesTheSourceSizeNotItsUsedPart) {
  IBuffer src(8, buffer_fixed, 1);
  for (int i = 0; i < 8; ++i) src.data[i] = static_cast<uint8_t>(i + 1);
  src.usedSize = 6;
  IBuffer dest(10, buffer_fixed, 1);
  src.CopyTo(0, -1, &dest, 2);
  EXPECT_EQ(Contents(dest), (ByteList{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(dest.usedSize, 10);
  EXPECT_EQ(dest.position, 0);

  IBuffer untouched(4, buffer_fixed, 1);
  src.CopyTo(6, 2, &untouched, 0);  // nothing used from 6 on
  src.CopyTo(0, 0, &untouched, 0);
  src.CopyTo(0, 4, nullptr, 0);
  src.CopyTo(0, 4, &untouched, 4);  // past the end of a fixed destination
  EXPECT_EQ(untouched.usedSize, 0);
  IBuffer emptyFixed(0, buffer_fixed, 1);
  src.CopyTo(0, 4, &emptyFixed, 0);
  EXPECT_EQ(emptyFixed.size, 0);
}

TEST(BufferCopy, GrowDestinationsTakeTheRangeWhole) {
  IBuffer src(6, buffer_fixed, 1);
  for (int i = 0; i < 6; ++i) src.data[i] = static_cast<uint8_t>(10 + i);
  src.usedSize = 6;
  IBuffer dest(2, buffer_grow, 1);
  src.CopyTo(-3, 4, &dest, 3);  // a negative offset starts at 0
  EXPECT_EQ(dest.size, 7);      // exactly offset + count
  EXPECT_EQ(Contents(dest), (ByteList{0, 0, 0, 10, 11, 12, 13}));
  EXPECT_EQ(dest.usedSize, 7);
}

TEST(BufferCopy, WrapSourcesAndDestinations) {
  IBuffer src(4, buffer_wrap, 1);
  for (int i = 0; i < 4; ++i) src.data[i] = static_cast<uint8_t>(i + 1);
  src.usedSize = 4;
  IBuffer dest(5, buffer_wrap, 1);
  // Source from 2: 3 4 1 2 3 4; destination 3 4 0 1 2 3, so offset 3 is written twice.
  src.CopyTo(2, 6, &dest, -2);
  EXPECT_EQ(Contents(dest), (ByteList{1, 2, 3, 4, 4}));
  EXPECT_EQ(dest.usedSize, 5);
  EXPECT_EQ(Buffer_CopyBytesIn(&dest, src.data, 4, 2, 6, 3, false, true, true), 4);
  IBuffer unused(5, buffer_wrap, 1);
  src.CopyTo(4, 6, &unused, 0);  // nothing of the source is used from 4 on
  EXPECT_EQ(unused.usedSize, 0);

  uint8_t out[5] = {};
  EXPECT_EQ(Buffer_CopyBytesOut(out, 5, src.data, 4, 3, 5, 4, true, true), 4);
  EXPECT_EQ(ByteList(out, out + 5), (ByteList{1, 2, 3, 4, 4}));
  memset(out, 0, sizeof out);
  EXPECT_EQ(Buffer_CopyBytesOut(out, 5, src.data, 4, 1, -1, 1, false, false), 4);
  EXPECT_EQ(ByteList(out, out + 5), (ByteList{0, 2, 3, 4, 0}));
  EXPECT_EQ(Buffer_CopyBytesOut(out, 5, src.data, 4, 0, 4, 5, false, false), -1);
  EXPECT_EQ(Buffer_CopyBytesOut(out, 0, src.data, 4, 0, 4, 0, false, false), -1);
  EXPECT_EQ(Buffer_CopyBytesOut(nullptr, 5, src.data, 4, 0, 4, 0, false, false), -1);
}

TEST(BufferCopy, CopyBytesInRefusals) {
  IBuffer dest(4, buffer_fixed, 1);
  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(Buffer_CopyBytesIn(nullptr, bytes, 3, 0, 3, 0, false, false, false), -1);
  EXPECT_EQ(Buffer_CopyBytesIn(&dest, nullptr, 3, 0, 3, 0, false, false, false), -1);
  EXPECT_EQ(Buffer_CopyBytesIn(&dest, bytes, 0, 0, 3, 0, false, false, false), -1);
  EXPECT_EQ(Buffer_CopyBytesIn(&dest, bytes, 3, 0, 3, 4, false, false, false), -1);
  EXPECT_EQ(dest.usedSize, 0);
  // The source offset is clamped to the last byte and the count to what follows.
  EXPECT_EQ(Buffer_CopyBytesIn(&dest, bytes, 3, 9, 3, 1, false, false, false), 2);
  EXPECT_EQ(Contents(dest), (ByteList{0, 3, 0, 0}));
  EXPECT_EQ(dest.usedSize, 2);
  IBuffer grow(0, buffer_grow, 1);
  EXPECT_EQ(Buffer_CopyBytesIn(&grow, bytes, 3, 0, -1, INT32_MAX - 1, true, false, false), -1);
  EXPECT_EQ(grow.size, 0);
}

TEST(BufferCopy, ABufferMayCopyIntoItselfWhileGrowing) {
  IBuffer b(4, buffer_grow, 1);
  for (int i = 0; i < 4; ++i) b.data[i] = static_cast<uint8_t>(i + 1);
  b.usedSize = 4;
  b.CopyTo(0, 4, &b, 2);  // the block moves during the copy; overlapping ranges
  EXPECT_EQ(b.size, 6);
  EXPECT_EQ(Contents(b), (ByteList{1, 2, 1, 2, 3, 4}));
}

}  // namespace
