// TextBuffer: growing by half again, keeping the text, and printing values into it.
#include "engine/core/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"
#include "tests/core/operand_values.h"

namespace {

using namespace operands;

// Pretends n bytes of c were written at the reserved position.
void Write(TextBuffer* b, int32_t n, char c) {
  char* at = TextBuffer_Reserve(b, n);
  ASSERT_NE(at, nullptr);
  std::memset(at, c, static_cast<size_t>(n));
  b->length += n;
  b->data[b->length] = '\0';
}

TEST(TextBuffer, GrowsByHalfAgainOrToHalfAgainOfTheNeed) {
  TextBuffer b{};
  const struct {
    int32_t write;
    int32_t capacity;  // after the write
  } steps[] = {
      {10, 15},  // empty: half again of the request
      {3, 15},   // 15 - 10 - 1 = 4 bytes were still free
      {5, 22},   // half again of the old capacity is enough
      {30, 72},  // it is not: half again of length + n (18 + 30)
  };
  std::string expected;
  char c = 'a';
  for (const auto& s : steps) {
    Write(&b, s.write, c);
    expected.append(static_cast<size_t>(s.write), c);
    ++c;
    EXPECT_EQ(b.capacity, s.capacity) << "after writing " << s.write;
    EXPECT_EQ(b.length, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::string(b.data), expected);
  }
  TextBuffer_Free(&b);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.capacity, 0);
  EXPECT_EQ(b.length, 0);
}

TEST(TextBuffer, ASmallFirstRequestStillFitsItsTerminator) {
  TextBuffer b{};
  Write(&b, 1, 'x');
  EXPECT_GE(b.capacity, 2);
  EXPECT_STREQ(b.data, "x");
  TextBuffer_Free(&b);
}

TEST(TextBuffer, RefusesARequestBeyondTheInt32Range) {
  TextBuffer b{};
  Write(&b, 4, 'x');
  EXPECT_EQ(TextBuffer_Reserve(&b, INT32_MAX - 2), nullptr);
  EXPECT_EQ(TextBuffer_Reserve(&b, -1), nullptr);
  EXPECT_STREQ(b.data, "xxxx");
  TextBuffer_Free(&b);
}

TEST(TextBuffer, AppendsPrintedValues) {
  TextBuffer b{};
  const V values[] = {N(3), S("ab"), N(2.5), I(-4), U(), S(nullptr), B(1)};
  for (const V& v : values) {
    Held value(v);
    TextBuffer_AppendValue(&b, &value.value);
  }
  EXPECT_STREQ(b.data, "3ab2.50-4undefined1");
  EXPECT_EQ(b.length, static_cast<int32_t>(std::strlen(b.data)));
  TextBuffer_Free(&b);
}

TEST(TextBuffer, AppendingFreesItsPrintBlock) {
  TextBuffer b{};
  Held value(S("some text"));
  TextBuffer_AppendValue(&b, &value.value);
  const int32_t blocks = MemoryManager_LiveBlocks();
  TextBuffer_AppendValue(&b, &value.value);  // fits: no new block stays behind
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks);
  EXPECT_STREQ(b.data, "some textsome text");
  TextBuffer_Free(&b);
}

}  // namespace
