// Text helpers: bounded lengths, integers in any radix, digits of a base, Unicode white space.
#include "engine/core/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/test_values.h"

namespace {

TEST(TextHelpers, BoundedLength) {
  const char text[8] = {'a', 'b', 'c', '\0', 'x', 'y', 'z', 'w'};
  EXPECT_EQ(Text_BoundedLength(text, 8), 3u);
  EXPECT_EQ(Text_BoundedLength(text, 2), 2u);
  EXPECT_EQ(Text_BoundedLength(text + 4, 4), 4u);  // no zero within n: reads nothing past it
  EXPECT_STREQ(Text_Empty, "");
}

TEST(TextHelpers, IntToString) {
  struct Case {
    int32_t value;
    int radix;
    const char* text;
  };
  const Case cases[] = {
      {0, 10, "0"},           {-42, 10, "-42"},          {INT32_MIN, 10, "-2147483648"},
      {255, 16, "ff"},        {-1, 16, "ffffffff"},      {5, 2, "101"},
      {INT32_MIN, 2, "10000000000000000000000000000000"}, {35, 36, "z"},
      {7, 1, ""},             {7, 37, ""},
  };
  for (const Case& c : cases) {
    char buffer[33];
    EXPECT_EQ(Text_IntToString(c.value, buffer, c.radix), buffer);
    EXPECT_STREQ(buffer, c.text) << c.value << " radix " << c.radix;
  }
}

TEST(TextHelpers, DigitOfBase) {
  EXPECT_TRUE(Text_IsDigitOfBase('7', 8));
  EXPECT_FALSE(Text_IsDigitOfBase('8', 8));
  EXPECT_TRUE(Text_IsDigitOfBase('f', 16));
  EXPECT_TRUE(Text_IsDigitOfBase('F', 16));
  EXPECT_FALSE(Text_IsDigitOfBase('g', 16));
  EXPECT_TRUE(Text_IsDigitOfBase('z', 36));
  EXPECT_TRUE(Text_IsDigitOfBase('Z', 36));
  EXPECT_FALSE(Text_IsDigitOfBase('/', 36));
  EXPECT_FALSE(Text_IsDigitOfBase(':', 36));
  EXPECT_FALSE(Text_IsDigitOfBase('0', 0));
}

TEST(TextHelpers, UnicodeSpace) {
  struct Case {
    uint32_t cp;
    bool space;
  };
  const Case cases[] = {
      {32, true},       {9, true},        {13, true},       {8, false},      {14, false},
      {0x85, false},    {160, true},      {'a', false},     {0x2028, true},  {0x2029, true},
      {0x2000, true},   {0x3000, true},   {0x00AD, true},   {0x200B, true},  {0xFEFF, true},
      {0x0903, true},   {0x0901, false},  {0xD800, true},   {0xE000, true},  {0xF8FF, true},
      {0xF900, false},  {0x10FFFD, true}, {0x10FFFE, false}, {0x110000, false}, {0x4E00, false},
      {0x1D165, true},  {0xE0001, true},  {0xFFFFFFFF, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Unicode_IsSpace(c.cp), c.space) << std::hex << c.cp;
}

TEST(TextHelpers, RaiseTextIsNotAFormat) {
  EXPECT_EQ(testvalues::Raised([] { Error_RaiseText("100% %s %d"); }), "100% %s %d");
}

}  // namespace
