// Digest and encoding built-ins: text digests over bytes and 16-bit units, file digests from
// the bundle and the save area, and base64 of texts.
#include "engine/io/digest_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/lib/digest.h"
#include "tests/core/test_values.h"
#include "tests/io/file_roots.h"

namespace {

using testvalues::Make;

std::string CallText(const char* name, const RValue& arg) {
  static const bool registered = (Digest_RegisterBuiltins(), true);
  (void)registered;
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  if (index < 0) return "<missing>";
  RValue args[1] = {arg};
  RValue result = Make(RVK_UNDEFINED);
  Function_CallByIndex(index, result, nullptr, nullptr, 1, args);
  std::string s = RValueKindOf(&result) == RVK_STRING && result.pRefString && result.pRefString->text
                      ? result.pRefString->text
                      : "<not a text>";
  RValueDestroy(&result);
  return s;
}

std::string CallText(const char* name, const char* text) {
  RValue v = Make(RVK_UNDEFINED);
  RValueSetString(&v, text);
  std::string s = CallText(name, v);
  RValueDestroy(&v);
  return s;
}

struct TextCase {
  const char* name;
  std::string input;
  const char* expected;
};

TEST(DigestBuiltinsTest, TextDigestsAndBase64MatchTheStandardVectors) {
  const TextCase cases[] = {
      {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"md5_string_utf8", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"md5_string_utf8", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1_string_utf8", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"sha1_string_utf8", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"base64_encode", "", ""},
      {"base64_encode", "f", "Zg=="},
      {"base64_encode", "fo", "Zm8="},
      {"base64_encode", "foo", "Zm9v"},
      {"base64_encode", "foobar", "Zm9vYmFy"},
      {"base64_decode", "Zm9vYmFy", "foobar"},
      {"base64_decode", "Zm9vYg==", "foob"},
      {"base64_decode", "Zg", "f"},       // two characters: one byte
      {"base64_decode", "Zm9", "fo"},     // three: two bytes
      {"base64_decode", "Z", ""},         // one: nothing
      {"base64_decode", "Zm9v!YmFy", "foo"},  // stops outside the alphabet
      {"base64_decode", "YQBi", "a"},     // "a\0b": the text ends at the zero byte
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(CallText(c.name, c.input.c_str()), c.expected) << c.name << "(" << c.input.substr(0, 20) << ")";
}

TEST(DigestBuiltinsTest, NumbersAreDigestedAsTheirPrintedText) {
  RValue five = testvalues::Num(5);
  EXPECT_EQ(CallText("md5_string_utf8", five), CallText("md5_string_utf8", "5"));
}

TEST(DigestBuiltinsTest, UnicodeDigestsRunOverSixteenBitUnits) {
  struct UnitCase {
    const char* text;
    std::vector<uint8_t> units;
  };
  const UnitCase cases[] = {
      {"", {}},
      {"A", {0x41, 0}},
      {"\xC3\xA9", {0xE9, 0}},                      // U+00E9
      {"\xE2\x82\xAC", {0xAC, 0x20}},               // U+20AC
      {"\xF0\x9F\x98\x80", {0x00, 0xF6, 0x01, 0x00}},  // U+1F600: low half, then high half
      {"a\xC0\x80z", {0x61, 0}},                    // a code point of 0 ends the text
      {"a\xE2\x82", {0x61, 0}},                     // cut short by the terminator
      {"\xF0\x9F", {}},
      {"\xC3", {}},
  };
  for (const UnitCase& c : cases) EXPECT_EQ(Digest_TextUnits(c.text), c.units) << c.text;

  // The digests run over exactly those bytes.
  const uint8_t emoji[] = {0x00, 0xF6, 0x01, 0x00};
  char md5[33], sha1[41];
  Md5_HexOf(emoji, sizeof emoji, md5);
  Sha1_HexOf(emoji, sizeof emoji, sha1);
  EXPECT_EQ(CallText("md5_string_unicode", "\xF0\x9F\x98\x80"), md5);
  EXPECT_EQ(CallText("sha1_string_unicode", "\xF0\x9F\x98\x80"), sha1);
  EXPECT_EQ(CallText("sha1_string_unicode", "").size(), 40u);
  EXPECT_EQ(CallText("sha1_string_unicode", ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

using DigestFileTest = FileRootsTest;

TEST_F(DigestFileTest, FilesComeFromTheSaveAreaFirstThenTheBundle) {
  WriteFile(program + "only_bundle.txt", "abc");
  WriteFile(program + "both.txt", "bundle");
  WriteFile(save + "both.txt", "abc");
  // Longer than one read piece, so the save-area file is digested in several.
  WriteFile(save + "big.bin", std::string(5000, 'a'));
  EXPECT_EQ(CallText("md5_file", "only_bundle.txt"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(CallText("sha1_file", "only_bundle.txt"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(CallText("md5_file", "both.txt"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(CallText("sha1_file", "big.bin"), CallText("sha1_string_utf8", std::string(5000, 'a').c_str()));
  EXPECT_EQ(CallText("md5_file", "nowhere.txt"), "");
  EXPECT_EQ(CallText("sha1_file", "nowhere.txt"), "");
}

}  // namespace
