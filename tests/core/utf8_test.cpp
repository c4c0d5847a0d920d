// UTF-8 helpers: decoding, encoding, counting, comparing and scanning, truncated texts included.
#include "engine/core/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every text lives in a block of exactly its own size, so any byte read past the
// terminator is caught by the sanitizer.
struct ExactText {
  explicit ExactText(const char* text) : bytes(new char[strlen(text) + 1]) {
    memcpy(bytes, text, strlen(text) + 1);
  }
  ~ExactText() { delete[] bytes; }
  ExactText(const ExactText&) = delete;
  ExactText& operator=(const ExactText&) = delete;
  char* bytes;
};

TEST(Utf8, DecodesByLeadByte) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<uint32_t> codePoints;
  };
  const std::vector<Case> cases = {
      {"ascii", "Az", {'A', 'z'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", {'a', 0xE9, 0x20AC, 0x1F600, 'z'}},
      // Not validated: a lone continuation byte leads a two-byte sequence.
      {"lone continuation", "\x80\x41", {0x01}},
      {"0xF8 leads three bytes", "\xF8\x80\x80", {0x8000}},
      {"surrogate", "\xED\xA0\x80", {0xD800}},
      // Cut short by the terminator: one replacement, and the scan stops there.
      {"truncated two", "a\xC3", {'a', UTF8_REPLACEMENT}},
      {"truncated three", "\xE2\x82", {UTF8_REPLACEMENT}},
      {"truncated four", "\xF0\x9F\x98", {UTF8_REPLACEMENT}},
      {"lead alone", "\xF0", {UTF8_REPLACEMENT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactText t(c.text);
    const char* p = t.bytes;
    for (uint32_t expected : c.codePoints) {
      EXPECT_EQ(UTF8_PeekChar(p), expected);
      EXPECT_EQ(UTF8_DecodeNext(&p), expected);
    }
    EXPECT_EQ(p, t.bytes + strlen(c.text));  // on the terminator, never past it
    EXPECT_EQ(UTF8_DecodeNext(&p), 0u);
  }
}

TEST(Utf8, PutCharWritesOneToFourBytes) {
  struct Case {
    uint32_t codePoint;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePoint);
    char out[8] = {};
    char* w = out;
    UTF8_PutChar(&w, c.codePoint);
    EXPECT_EQ(std::string(out, w), c.bytes);
    const char* r = out;
    EXPECT_EQ(UTF8_DecodeNext(&r), c.codePoint);
  }
}

TEST(Utf8, LengthCountsCodePoints) {
  struct Case {
    std::string text;
    int32_t length;
  };
  std::string long_mixed;
  for (int i = 0; i < 37; ++i) long_mixed += "ab\xE2\x82\xAC\xC3\xA9\xF0\x9F\x98\x80";
  const std::vector<Case> cases = {
      {"", 0},
      {"abcd", 4},
      {"\xE2\x82\xAC", 1},
      {"\xF0\x9F\x98\x80", 1},
      {std::string(100, 'x'), 100},
      {long_mixed, 37 * 5},
      {"\xC3", 1},  // a cut lead still counts once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every starting alignment, so the word scan meets the text at each offset.
    for (size_t shift = 0; shift < 8; ++shift) {
      std::vector<char> block(shift + c.text.size() + 1);
      memcpy(block.data() + shift, c.text.c_str(), c.text.size() + 1);
      EXPECT_EQ(UTF8_Length(block.data() + shift), c.length);
    }
  }
}

TEST(Utf8, CompareNStopsAtTheEndOfEitherText) {
  struct Case {
    const char* a;
    const char* b;
    int32_t n;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"", "", 5, 0},
      {"abc", "abc", 10, 0},
      {"abc", "abd", 10, 'c' - 'd'},
      {"abc", "abd", 2, 0},
      {"ab", "abc", 10, -'c'},
      {"abc", "ab", 10, 'c'},
      {"\xE2\x82\xAC", "\xC3\xA9", 1, 0x20AC - 0xE9},
      {"x\xE2\x82", "x\xE2\x82", 5, 0},  // both cut the same way
      {"abc", "xyz", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    ExactText a(c.a), b(c.b);
    EXPECT_EQ(UTF8_CompareN(a.bytes, b.bytes, c.n), c.result);
  }
}

TEST(Utf8, CompareNoCaseLowersBothSides) {
  struct Case {
    const char* a;
    const char* b;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"ABC", "abc", 0},
      {"ABC", "abd", 'C' - 'd'},
      {"abc", "ab", 'c'},
      {"", "A", -'A'},
      // U+10000 lowers (by its low 16 bits) to the terminator's value; the scan still stops.
      {"", "\xF0\x90\x80\x80", -0x10000},
      {"a\xF0\x90\x80\x80", "a", 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    ExactText a(c.a), b(c.b);
    EXPECT_EQ(UTF8_CompareNoCase(a.bytes, b.bytes), c.result);
  }
}

TEST(Utf8, FindLastOfReturnsTheLaterSeparator) {
  struct Case {
    const char* text;
    long offset;  // -1: not found
  };
  const std::vector<Case> cases = {
      {"dir/sub\\file.txt", 7},
      {"dir\\sub/file.txt", 7},
      {"no separators", -1},
      {"", -1},
      {"/", 0},
      {"\xE2\x82\xAC/\xE2\x82\xAC\xC3\xA9", 3},
      {"\xC3\xA9\x80\x80", -1},  // stray continuation bytes step back to the lead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExactText t(c.text);
    const char* found = UTF8_FindLastOf(t.bytes, '/', '\\');
    if (c.offset < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(found, t.bytes + c.offset);
    }
  }
}

TEST(Utf8, WhitespaceIsJudgedByTheFirstCodePoint) {
  std::vector<uint32_t> yes = {9, 10, 11, 12, 13, 32, 0x85, 0xA0, 0x1680, 0x180E, 0x2028, 0x2029,
                               0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};
  for (uint32_t c = 0x2000; c <= 0x200D; ++c) yes.push_back(c);
  const std::vector<uint32_t> no = {0, 8, 14, 0x0E, 'a', 0x84, 0x86, 0x9F, 0x1FFF, 0x200E, 0x3001, 0xFEFE};
  for (uint32_t c : yes) {
    SCOPED_TRACE(c);
    char text[8] = {};
    char* w = text;
    UTF8_PutChar(&w, c);
    EXPECT_TRUE(UTF8_IsWhitespace(text));
  }
  for (uint32_t c : no) {
    SCOPED_TRACE(c);
    char text[8] = {};
    char* w = text;
    UTF8_PutChar(&w, c);
    EXPECT_FALSE(UTF8_IsWhitespace(text));
  }
  EXPECT_FALSE(UTF8_IsWhitespace("x "));
  ExactText cut("\xC2");
  EXPECT_FALSE(UTF8_IsWhitespace(cut.bytes));
}

}  // namespace
