// Tests of base64: the standard vectors, sizes, room limits and where decoding stops.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/lib/base64.h"

namespace {

std::string Encode(const std::string& bytes) {
  std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1, '#');
  base64_encode(bytes.data(), int32_t(bytes.size()), out.data(), int32_t(out.size()));
  return std::string(out.data());
}

std::string Decode(const char* text) {
  std::vector<char> out(std::strlen(text) + 4, '#');
  int32_t n = base64_decode(text, int32_t(out.size()), out.data(), false);
  return std::string(out.data(), size_t(n));
}

std::string Message(const KXTSLException& e) {
  EXPECT_EQ(RValueKindOf(&e.value), RVK_STRING);
  return e.value.pRefString && e.value.pRefString->text ? e.value.pRefString->text : "";
}

struct Base64ErrorTest : ::testing::Test {
  void SetUp() override { g_ErrorsSuppressed = g_ErrorOccurred = false; }
  void TearDown() override { g_ErrorsSuppressed = g_ErrorOccurred = false; }
};

}  // namespace

TEST(Base64Test, Rfc4648Vectors) {
  struct Case { const char* plain; const char* encoded; };
  const Case cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.plain), c.encoded) << c.plain;
    EXPECT_EQ(Decode(c.encoded), c.plain) << c.encoded;
    EXPECT_EQ(base64_decoded_size(c.encoded), c.encoded[0] ? int32_t(std::strlen(c.plain)) : -3) << c.encoded;
  }
}

TEST(Base64Test, AllByteValuesRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += char(i);
  for (int i = 255; i >= 0; --i) bytes += char(i);
  for (size_t n : {size_t(1), size_t(2), size_t(3), size_t(64), size_t(100), bytes.size()}) {
    std::string part = bytes.substr(0, n);
    std::string text = Encode(part);
    EXPECT_EQ(text.size(), 4 * ((n + 2) / 3));
    EXPECT_EQ(text.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(base64_decoded_size(text.c_str()), int32_t(n));
    EXPECT_EQ(Decode(text.c_str()), part) << n;
  }
  EXPECT_EQ(Encode("\xFB\xFF"), "+/8=");  // the two last alphabet characters
}

TEST(Base64Test, DecodedSize) {
  struct Case { const char* text; int32_t size; };
  const Case cases[] = {
      {"", -3},          {"QQ==", 1},      {"QUI=", 2},       {"QUJD", 3},  {"QUJDRA==", 4},
      {"QUJDRA", 4},     {"QUJDRA=", 4},   {"QUJDREU", 5},    {"QUJDR", 3}, {"Q", 0},
      {"QUJD!!!!", 3},   {"QUJD\nQUJD", 6},  // only the last group's characters are checked
  };
  for (const Case& c : cases) EXPECT_EQ(base64_decoded_size(c.text), c.size) << c.text;
  EXPECT_EQ(base64_decoded_size(nullptr), -3);
}

// Decoding stops at the first character it does not take; what came before is kept.
TEST(Base64Test, DecodeStopsAtTheFirstForeignCharacter) {
  struct Case { const char* text; const char* bytes; };
  const Case cases[] = {
      {"QUJD\nREVG", "ABC"}, {"QUJD REVG", "ABC"}, {"QUJD!REVG", "ABC"}, {"QUJD=REVG", "ABC"},
      {"QUI", "AB"},         {"QQ", "A"},          {"Q", ""},            {"!QUJD", ""},
      {"QUJDR", "ABC"},      {"QUJD\xC3\xA9", "ABC"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
}

TEST(Base64Test, DecodeKeepsItsRoom) {
  struct Case { int32_t capacity; bool terminate; int32_t written; bool zero; };
  const Case cases[] = {
      {2, false, 2, false}, {2, true, 1, false}, {5, true, 3, true}, {4, true, 3, false},
      {3, false, 3, false}, {0, false, 0, false}, {0, true, 0, false}, {1, true, 0, false},
  };
  for (const Case& c : cases) {
    char out[8];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(base64_decode("QUJD", c.capacity, out, c.terminate), c.written) << c.capacity;
    EXPECT_EQ(std::string(out, size_t(c.written)), std::string("ABC", size_t(c.written))) << c.capacity;
    EXPECT_EQ(out[c.written], c.zero ? '\0' : '#') << c.capacity << " " << c.terminate;
    for (int i = c.written + 1; i < 8; ++i) EXPECT_EQ(out[i], '#') << c.capacity << " at " << i;
  }
  char one = '#';
  EXPECT_EQ(base64_decode("", 2, &one, true), 0);
  EXPECT_EQ(one, '\0');  // nothing decoded: the zero byte alone
  EXPECT_EQ(base64_decode(nullptr, 0, nullptr, true), 0);
}

TEST_F(Base64ErrorTest, EncodeIntoTooSmallARoomRaisesAndWritesNothingPastIt) {
  char out[8];
  std::memset(out, '#', sizeof out);
  try {
    base64_encode("abcd", 4, out, 7);
    FAIL() << "no error raised";
  } catch (const KXTSLException& e) {
    EXPECT_EQ(Message(e),
              "base64_encode:: error too small a buffer passed in to base64_encode, encoded size 8, buffer "
              "size 7\n");
  }
  EXPECT_EQ(out[0], '\0');
  for (int i = 1; i < 8; ++i) EXPECT_EQ(out[i], '#');
  EXPECT_THROW(base64_encode("abcd", 4, nullptr, 0), KXTSLException);
}

TEST_F(Base64ErrorTest, SuppressedErrorLeavesAnEmptyText) {
  g_ErrorsSuppressed = true;
  char out[4] = {'#', '#', '#', '#'};
  base64_encode("abcd", 4, out, 4);
  EXPECT_TRUE(g_ErrorOccurred);
  EXPECT_EQ(std::string(out, 4), std::string("\0###", 4));
}

TEST_F(Base64ErrorTest, EncodeIntoExactlyTheEncodedLengthDropsOnlyTheZero) {
  char out[9];
  std::memset(out, '#', sizeof out);
  base64_encode("abcd", 4, out, 8);
  EXPECT_EQ(std::string(out, 9), "YWJjZA==#");
  base64_encode("", 0, out, 1);
  EXPECT_EQ(out[0], '\0');
  base64_encode("abc", -1, out, 1);  // a negative length encodes nothing
  EXPECT_EQ(out[0], '\0');
  EXPECT_FALSE(g_ErrorOccurred);
}
