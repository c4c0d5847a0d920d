// Whole-range buffer operations: digests and CRC over plain and wrapping ranges, base64,
// compression and inflation with its limit, and files in the save area and the bundle.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/io/buffer_async.h"
#include "engine/lib/buffer.h"
#include "tests/core/test_values.h"
#include "tests/io/file_roots.h"

namespace {

// A buffer of a type holding the bytes, all of them used.
Buffer_Standard* Holding(const std::string& bytes, int32_t type, int32_t size = -1) {
  auto* b = new Buffer_Standard(size < 0 ? static_cast<int32_t>(bytes.size()) : size, type, 1);
  std::memcpy(b->data, bytes.data(), bytes.size());
  b->MarkUsed(static_cast<int64_t>(bytes.size()));
  return b;
}

std::string Text(const RValue& v) {
  if (RValueKindOf(&v) != RVK_STRING || !v.pRefString || !v.pRefString->text) return "<no text>";
  return v.pRefString->text;
}

struct DigestRow {
  std::string bytes;
  int32_t type;
  int32_t offset, count;
  const char* md5;
  const char* sha1;
  double crc;  // the register, never inverted
};

TEST(BufferWholeTest, DigestsAndCrcMatchTheStandardVectorsOverPlainAndWrappingRanges) {
  const DigestRow rows[] = {
      {"abc", buffer_fixed, 0, -1, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d", 3403398717.0},  // ~0x352441C2
      {"123456789", buffer_grow, 0, -1, "25f9e794323b453885f5181f1b624d0b",
       "f7c3bc1d808e04732adf679965ccc34ca7ae3441", 873187033.0},  // ~0xCBF43926
      {"The quick brown fox jumps over the lazy dog", buffer_fixed, 0, 1000,
       "9e107d9d372bb6826bd81d3542a419d6", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", 3199229126.0},
      // Plain buffers clamp: an offset past the end reads the last byte, a negative one from 0.
      {"abcd", buffer_fixed, -5, -1, "e2fc714c4727ee9395f324cd2e7f331f",
       "81fe8bfe87576c3ecb22426f8e57847382917acf", 310194926.0},
      {"abcd", buffer_fixed, 1, 2, "5360af35bde9ebd8f01f492dc059593c",
       "5b2505039ac5af9e197f5dad04113906a9cf9a2a", 1029100743.0},
      // Wrapping: bytes 2, 3, 0, 1, 2, 3; an offset of -2 lands on the same byte; nine bytes
      // from 1 pass the end twice.
      {"abcd", buffer_wrap, 2, 6, "6f92a4db06ae93387eedb3c8e67f0c3b",
       "26634f6c3d60c224c1f7d66c731d716a05526e57", 1613357096.0},
      {"abcd", buffer_wrap, -2, 6, "6f92a4db06ae93387eedb3c8e67f0c3b",
       "26634f6c3d60c224c1f7d66c731d716a05526e57", 1613357096.0},
      {"abcd", buffer_wrap, 1, 9, "b9103e40be3cdc52152087e3925a86a4",
       "a625bf14dc61162d18fdd432e008e44336e123aa", 3551728780.0},
  };
  for (const DigestRow& r : rows) {
    Buffer_Standard* b = Holding(r.bytes, r.type);
    RValue md5 = testvalues::Make(RVK_UNDEFINED), sha1 = md5, crc = md5;
    b->Md5(&md5, r.offset, r.count);
    b->Sha1(&sha1, r.offset, r.count);
    b->Crc32(&crc, r.offset, r.count);
    const std::string where = r.bytes.substr(0, 12) + " " + std::to_string(r.offset) + "," +
                              std::to_string(r.count);
    EXPECT_EQ(Text(md5), r.md5) << where;
    EXPECT_EQ(Text(sha1), r.sha1) << where;
    EXPECT_EQ(RValueKindOf(&crc), RVK_NUMBER) << where;
    EXPECT_EQ(crc.val, r.crc) << where;
    RValueDestroy(&md5);
    RValueDestroy(&sha1);
    delete b;
  }
}

TEST(BufferWholeTest, ASizeZeroBufferLeavesDigestsUntouchedAndHasTheCrcOfNoBytes) {
  for (int32_t type : {buffer_fixed, buffer_wrap, buffer_grow}) {
    Buffer_Standard b(0, type, 1);
    RValue out = testvalues::Num(7);
    b.Md5(&out, 0, -1);
    b.Sha1(&out, 0, -1);
    EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER);
    EXPECT_EQ(out.val, 7);
    b.Crc32(&out, 0, -1);
    EXPECT_EQ(out.val, 4294967295.0);
  }
}

TEST(BufferWholeTest, Base64EncodesTheUsedPartAndDecodesIntoEveryBufferType) {
  Buffer_Standard* b = Holding("foobar", buffer_fixed, 16);  // 10 bytes beyond the used part
  RValue out = testvalues::Make(RVK_UNDEFINED);
  b->Base64Encode(&out, 0, -1);
  EXPECT_EQ(Text(out), "Zm9vYmFy");
  b->Base64Encode(&out, 3, 100);  // cut to the used part
  EXPECT_EQ(Text(out), "YmFy");
  b->Base64Encode(&out, 99, -1);  // clamped onto the last used byte
  EXPECT_EQ(Text(out), "cg==");
  RValueDestroy(&out);
  delete b;

  Buffer_Standard empty(0, buffer_grow, 1);
  RValue none = testvalues::Make(RVK_UNDEFINED);
  empty.Base64Encode(&none, 0, -1);
  EXPECT_EQ(Text(none), "");
  RValueDestroy(&none);

  Buffer_Standard grow;  // empty: sized by the text
  EXPECT_EQ(grow.Base64Decode("Zm9vYmFy", 2, -1), 1);
  ASSERT_EQ(grow.size, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(grow.data) + 2, 6), "foobar");
  EXPECT_EQ(grow.usedSize, 8);
  EXPECT_EQ(grow.position, 0);

  Buffer_Standard fixed(4, buffer_fixed, 1);
  EXPECT_EQ(fixed.Base64Decode("Zm9vYmFy", 1, -1), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed.data), 4), std::string("\0foo", 4));

  Buffer_Standard wrap(4, buffer_wrap, 1);
  EXPECT_EQ(wrap.Base64Decode("Zm9vYmFy", 3, -1), 1);  // f at 3, then on from 0
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.data), 4), "roba");

  Buffer_Standard untouched(4, buffer_fixed, 1);
  EXPECT_EQ(untouched.Base64Decode("", 0, -1), 0);
  EXPECT_EQ(untouched.usedSize, 0);
}

std::string Inflated(const uint8_t* block, int32_t n) {
  return std::string(reinterpret_cast<const char*>(block), static_cast<size_t>(n));
}

TEST(BufferWholeTest, CompressAndDecompressRoundTrip) {
  std::string data;
  for (int i = 0; i < 50000; ++i) data += static_cast<char>((i * 7919) % 251);
  Buffer_Standard* b = Holding(data, buffer_grow);
  int32_t packedLength = 0;
  uint8_t* packed = b->Compress(0, -1, &packedLength);
  ASSERT_NE(packed, nullptr);
  ASSERT_GT(packedLength, 0);
  EXPECT_EQ(packed[0], 0x78);  // a zlib header

  // Anyone's inflater reads it.
  std::vector<uint8_t> check(data.size());
  uLongf checkLength = static_cast<uLongf>(check.size());
  ASSERT_EQ(uncompress(check.data(), &checkLength, packed, static_cast<uLong>(packedLength)), Z_OK);
  EXPECT_EQ(Inflated(check.data(), static_cast<int32_t>(checkLength)), data);

  // And ours inflates it, growing its block several times over.
  Buffer_Standard* p = new Buffer_Standard(packed, packedLength, buffer_grow, 1, true);
  p->usedSize = packedLength;
  int32_t n = 0;
  uint8_t* back = p->Decompress(&n);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Inflated(back, n), data);
  VN_FREE(back);
  delete p;

  // A range of the used part.
  packed = b->Compress(10, 5, &packedLength);
  ASSERT_NE(packed, nullptr);
  back = Buffer_Inflate(packed, packedLength, 1 << 20, &n);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Inflated(back, n), data.substr(10, 5));
  VN_FREE(back);
  VN_FREE(packed);
  delete b;

  Buffer_Standard empty(32, buffer_fixed, 1);  // nothing used
  packedLength = 99;
  EXPECT_EQ(empty.Compress(0, -1, &packedLength), nullptr);
  EXPECT_EQ(packedLength, 0);
  EXPECT_EQ(empty.Decompress(&packedLength), nullptr);
}

// A zlib stream of n zero bytes.
std::vector<uint8_t> Zeros(size_t n) {
  std::vector<uint8_t> zeros(n, 0);
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(n)));
  uLongf length = static_cast<uLongf>(packed.size());
  EXPECT_EQ(compress(packed.data(), &length, zeros.data(), static_cast<uLong>(n)), Z_OK);
  packed.resize(length);
  return packed;
}

TEST(BufferWholeTest, InflatingGarbageCutOrOversizedStreamsFailsWithAConsoleLine) {
  ConsoleCapture debug{&g_DebugConsole};
  int32_t n = 5;

  Buffer_Standard* garbage = Holding("this is not a zlib stream", buffer_grow);
  EXPECT_EQ(garbage->Decompress(&n), nullptr);
  EXPECT_EQ(n, 0);
  delete garbage;
  ASSERT_EQ(debug.lines().size(), 1u);
  EXPECT_EQ(debug.lines()[0], "inflate failed with error:-3 incorrect header check\n");

  // Cut short: the stream never ends.
  const std::vector<uint8_t> whole = Zeros(100000);
  EXPECT_EQ(Buffer_Inflate(whole.data(), static_cast<int32_t>(whole.size()) - 4, 1 << 20, &n),
            nullptr);
  ASSERT_EQ(debug.lines().size(), 2u);
  EXPECT_EQ(debug.lines()[1], "inflate failed with error:-5 \n");

  // A stream that inflates past the limit stops there; one just within it inflates whole.
  EXPECT_EQ(Buffer_Inflate(whole.data(), static_cast<int32_t>(whole.size()), 99999, &n), nullptr);
  ASSERT_EQ(debug.lines().size(), 3u);
  EXPECT_EQ(debug.lines()[2], "inflate failed with error:-5 output larger than the largest buffer\n");
  uint8_t* fits = Buffer_Inflate(whole.data(), static_cast<int32_t>(whole.size()), 100000, &n);
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(n, 100000);
  VN_FREE(fits);
  EXPECT_EQ(debug.lines().size(), 3u);
}

class BufferFileTest : public FileRootsTest {
 protected:
  BufferFileTest() { BufferFiles_Install(); }
};

TEST_F(BufferFileTest, SaveWritesTheUsedRangeIntoTheSaveArea) {
  Buffer_Standard* b = Holding("0123456789", buffer_fixed, 32);
  EXPECT_EQ(b->Save("all.bin", 0, -1), 1);
  EXPECT_EQ(ReadFile(save + "all.bin"), "0123456789");
  EXPECT_EQ(b->Save("part.bin", 4, 3), 1);
  EXPECT_EQ(ReadFile(save + "part.bin"), "456");
  EXPECT_EQ(b->Save("sub/cut.bin", 8, 100), 1);  // cut to the used part; folders made
  EXPECT_EQ(ReadFile(save + "sub/cut.bin"), "89");
  delete b;

  Buffer_Standard empty(16, buffer_fixed, 1);
  EXPECT_EQ(empty.Save("empty.bin", 0, -1), 1);
  EXPECT_TRUE(std::filesystem::exists(save + "empty.bin"));
  EXPECT_EQ(ReadFile(save + "empty.bin"), "");

  EXPECT_EQ(empty.Save("/elsewhere/refused.bin", 0, -1), 0);  // outside every area
}

TEST_F(BufferFileTest, LoadCopiesFromTheSaveAreaFirstThenTheBundle) {
  WriteFile(program + "ten.bin", "0123456789");
  WriteFile(program + "both.bin", "bundle");
  WriteFile(save + "both.bin", "saved");

  Buffer_Standard fixed(4, buffer_fixed, 1);
  EXPECT_EQ(fixed.Load("ten.bin", 0, -1, 2), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed.data), 4), std::string("\0\0" "01", 4));
  EXPECT_EQ(fixed.usedSize, 4);
  EXPECT_EQ(fixed.position, 0);

  Buffer_Standard grow;
  EXPECT_EQ(grow.Load("ten.bin", 0, -1, 2), 1);
  EXPECT_EQ(grow.size, 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(grow.data) + 2, 10), "0123456789");
  EXPECT_EQ(grow.usedSize, 12);

  Buffer_Standard part;
  EXPECT_EQ(part.Load("ten.bin", 7, 100, -3), 1);  // cut to the file; the destination at 0
  EXPECT_EQ(std::string(reinterpret_cast<char*>(part.data), static_cast<size_t>(part.size)), "789");

  Buffer_Standard wrap(4, buffer_wrap, 1);
  EXPECT_EQ(wrap.Load("ten.bin", 0, 6, -1), 1);  // from byte 3, on from 0, twice round
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.data), 4), "5234");

  Buffer_Standard both;
  EXPECT_EQ(both.Load("both.bin", 0, -1, 0), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(both.data), static_cast<size_t>(both.size)), "saved");

  Buffer_Standard full(2, buffer_fixed, 1);
  EXPECT_EQ(full.Load("ten.bin", 0, -1, 5), 1);  // read, though nothing fits
  EXPECT_EQ(full.usedSize, 0);

  Buffer_Standard none;
  EXPECT_EQ(none.Load("missing.bin", 0, -1, 0), 0);
  WriteFile(cwd + "/https:/x.bin", "data");  // even a file of that name is not looked for
  EXPECT_EQ(none.Load("https://x.bin", 0, -1, 0), 0);
  EXPECT_EQ(none.Load("http://x.bin", 0, -1, 0), 0);
  EXPECT_EQ(none.size, 0);
}

TEST(BufferWholeTest, SurfacePixelSizesByFormat) {
  const int32_t sizes[][2] = {{6, 4}, {10, 4}, {9, 2}, {11, 2}, {13, 2}, {14, 8},
                              {15, 16}, {12, 1}, {0, 1}, {-1, 1}, {99, 1}};
  for (const auto& s : sizes) EXPECT_EQ(Surface_FormatPixelSize(s[0]), s[1]) << s[0];
}

}  // namespace
