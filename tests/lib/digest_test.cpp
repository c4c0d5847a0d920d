// Tests of the MD5 and SHA-1 digests: the published vectors, piecewise updates and SHA-1's states.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/lib/digest.h"

namespace {

std::string Md5Hex(const std::string& s) {
  char out[33];
  Md5_HexOf(s.data(), s.size(), out);
  return out;
}

std::string Sha1Hex(const std::string& s) {
  char out[41];
  Sha1_HexOf(s.data(), s.size(), out);
  return out;
}

const std::string kMillionA(1000000, 'a');

std::string Repeat(const std::string& s, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) r += s;
  return r;
}

}  // namespace

TEST(DigestTest, Md5Rfc1321Suite) {
  struct Case { std::string text; const char* hex; };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {Repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
      {kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.text), c.hex) << c.text.size();
}

TEST(DigestTest, Sha1Fips180Vectors) {
  struct Case { std::string text; const char* hex; };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {Repeat("01234567", 80), "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sha1Hex(c.text), c.hex) << c.text.size();
}

// Every split of a message that crosses block and padding boundaries gives the one-call digest.
TEST(DigestTest, PiecewiseUpdatesMatchOneCall) {
  std::string msg;
  for (int i = 0; i < 130; ++i) msg += char(i * 7 + 3);
  for (size_t len : {size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(119), size_t(130)}) {
    std::string m = msg.substr(0, len);
    std::string md5 = Md5Hex(m), sha1 = Sha1Hex(m);
    for (size_t cut = 0; cut <= len; cut += 9) {
      Md5Context a;
      Md5_Init(&a);
      Md5_Update(&a, m.data(), cut);
      Md5_Update(&a, m.data() + cut, len - cut);
      Md5_Final(&a);
      char ha[33];
      Md5_DigestText(a.digest, ha);
      EXPECT_EQ(ha, md5) << len << "/" << cut;

      Sha1Context b;
      Sha1_Init(&b);
      Sha1_Update(&b, m.data(), cut);
      Sha1_Update(&b, m.data() + cut, len - cut);
      ASSERT_TRUE(Sha1_Final(&b));
      char hb[41];
      Sha1_DigestText(b.hash, hb);
      EXPECT_EQ(hb, sha1) << len << "/" << cut;
    }
  }
}

TEST(DigestTest, DigestTextOrder) {
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(i * 17);
  char md5[33];
  Md5_DigestText(bytes, md5);
  EXPECT_STREQ(md5, "00112233445566778899aabbccddeeff");
  const uint32_t words[5] = {0x01234567, 0x89ABCDEF, 0, 0xFFFFFFFF, 0x0000000A};
  char sha1[41];
  Sha1_DigestText(words, sha1);
  EXPECT_STREQ(sha1, "0123456789abcdef00000000ffffffff0000000a");
}

TEST(DigestTest, Sha1FinalTwiceKeepsTheDigest) {
  Sha1Context ctx;
  Sha1_Init(&ctx);
  Sha1_Update(&ctx, "abc", 3);
  ASSERT_TRUE(Sha1_Final(&ctx));
  ASSERT_TRUE(Sha1_Final(&ctx));
  char hex[41];
  Sha1_DigestText(ctx.hash, hex);
  EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(DigestTest, Sha1UpdateAfterFinalCorrupts) {
  Sha1Context ctx;
  Sha1_Init(&ctx);
  Sha1_Update(&ctx, "abc", 3);
  ASSERT_TRUE(Sha1_Final(&ctx));
  Sha1_Update(&ctx, "", 0);  // nothing to add: no harm
  EXPECT_FALSE(ctx.corrupted);
  Sha1_Update(&ctx, "d", 1);
  EXPECT_TRUE(ctx.corrupted);
  EXPECT_FALSE(Sha1_Final(&ctx));
}

// A message length past 2^64 bits cannot be encoded: the byte that wraps it corrupts the context.
TEST(DigestTest, Sha1LengthOverflowCorrupts) {
  Sha1Context ctx;
  Sha1_Init(&ctx);
  ctx.lengthHigh = 0xFFFFFFFFu;
  ctx.lengthLow = 0xFFFFFFE8u;  // three bytes short of wrapping
  Sha1_Update(&ctx, "ab", 2);
  EXPECT_FALSE(ctx.corrupted);
  EXPECT_EQ(ctx.lengthLow, 0xFFFFFFF8u);
  Sha1_Update(&ctx, "cdef", 4);
  EXPECT_TRUE(ctx.corrupted);
  EXPECT_EQ(ctx.blockIndex, 3);  // the wrapping byte is taken, the rest are not
  EXPECT_EQ(ctx.lengthHigh, 0u);
  EXPECT_EQ(ctx.lengthLow, 0u);
  EXPECT_FALSE(Sha1_Final(&ctx));
}
