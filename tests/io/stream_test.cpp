// CStream reads, writes and hex forms, and zlib stream decompression.
#include "engine/io/stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"

namespace {

std::string Take(char* text) {
  std::string s = text ? text : "<null>";
  MemoryManager_Free(text);
  return s;
}

std::vector<uint8_t> Compress(const std::string& bytes) {
  uLongf n = compressBound(bytes.size());
  std::vector<uint8_t> out(n);
  EXPECT_EQ(compress(out.data(), &n, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()), Z_OK);
  out.resize(n);
  return out;
}

TEST(StreamTest, WritesGrowAndReadBackInOrder) {
  CStream s(2);
  s.WriteInteger(-5);
  s.WriteInt64(int64_t{1} << 40);
  s.WriteDouble(2.5);
  s.WriteString("hello");
  s.WriteString("");
  EXPECT_EQ(s.WriteBytes("xyz", 3), 3);
  EXPECT_EQ(s.WriteBytes("xyz", 0), 0);
  EXPECT_EQ(s.position, 4 + 8 + 8 + 4 + 5 + 4 + 3);
  EXPECT_GE(s.size, s.position);
  s.size = s.position;  // read what was written
  s.Seek(0, 0);
  EXPECT_EQ(s.ReadInteger(), -5);
  EXPECT_EQ(s.ReadInt64(), int64_t{1} << 40);
  EXPECT_EQ(s.ReadDouble(), 2.5);
  EXPECT_EQ(Take(s.ReadString()), "hello");
  EXPECT_EQ(Take(s.ReadString()), "<null>");  // an empty text reads as none
  char rest[8] = {};
  EXPECT_EQ(s.ReadBytes(rest, 8), 3);
  EXPECT_STREQ(rest, "xyz");
  EXPECT_EQ(s.ReadInteger(), 0);
  EXPECT_EQ(s.position, s.size);
}

TEST(StreamTest, HexForms) {
  CStream s(0);
  s.WriteInteger(1);
  EXPECT_EQ(Take(s.ToHex()), "01000000");
  CStream empty(16);
  EXPECT_EQ(Take(empty.ToHex()), "<null>");

  struct Case { const char* text; std::vector<uint8_t> bytes; };
  const Case cases[] = {{"0aFFzz", {0x0A, 0xFF}}, {"", {}}, {"abc", {0xAB}}, {"g0", {}}, {"00ff", {0, 255}}};
  for (const Case& c : cases) {
    CStream h(4);
    h.FromHex(c.text);
    EXPECT_EQ(h.size, static_cast<int64_t>(c.bytes.size())) << c.text;
    EXPECT_EQ(h.position, 0);
    for (size_t i = 0; i < c.bytes.size() && i < static_cast<size_t>(h.size); ++i)
      EXPECT_EQ(h.data[i], c.bytes[i]) << c.text;
  }
}

// Lengths and positions come from data: none may read outside the block or ask for more
// memory than the stream holds.
TEST(StreamTest, HostileLengthsAndPositionsReadOnlyWhatIsThere) {
  uint8_t bytes[10] = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd', 'e', 'f'};
  CStream s(bytes, 10);
  EXPECT_EQ(Take(s.ReadString()), "abcdef");
  EXPECT_EQ(s.position, 10);

  uint8_t negative[6] = {0, 0, 0, 0x80, 'a', 'b'};
  CStream n(negative, 6);
  EXPECT_EQ(Take(n.ReadString()), "<null>");

  struct Seek { int64_t offset; int origin; };
  for (Seek seek : {Seek{-3, 0}, Seek{11, 0}, Seek{5, 2}, Seek{-100, 1}}) {
    CStream t(bytes, 10);
    const int64_t at = t.Seek(seek.offset, seek.origin);
    char out[4] = {};
    EXPECT_EQ(t.ReadInteger(), 0) << at;
    EXPECT_EQ(t.ReadInt64(), 0) << at;
    EXPECT_EQ(t.ReadBytes(out, 4), 0) << at;
    EXPECT_EQ(Take(t.ReadString()), "<null>") << at;
    EXPECT_EQ(t.position, at);
  }
  // A fixed-width read near the end reads what is left.
  CStream tail(bytes, 10);
  tail.Seek(8, 0);
  EXPECT_EQ(tail.ReadInteger(), 'e' | ('f' << 8));
  EXPECT_EQ(tail.position, 10);
  // Writing at a position before the start writes nothing.
  CStream w(4);
  w.Seek(-2, 0);
  EXPECT_EQ(w.WriteBytes("ab", 2), 0);
}

TEST(StreamTest, ZDecompressStreamReadsALengthPrefixedBlock) {
  const std::string text(50000, 'q');
  const std::vector<uint8_t> packed = Compress(text + "end");
  CStream source(0);
  source.WriteInteger(static_cast<int32_t>(packed.size()));
  source.WriteBytes(packed.data(), static_cast<int64_t>(packed.size()));
  source.WriteInteger(77);
  source.size = source.position;
  source.Seek(0, 0);
  CStream* out = ZDecompressStream(&source);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->position, 0);
  ASSERT_EQ(out->size, static_cast<int64_t>(text.size() + 3));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out->data), out->size), text + "end");
  EXPECT_EQ(source.position, 4 + static_cast<int64_t>(packed.size()));
  EXPECT_EQ(source.ReadInteger(), 77);
  delete out;
}

TEST(StreamTest, ZDecompressStreamFailsOnBrokenCutOrOversizedInput) {
  const std::vector<uint8_t> packed = Compress(std::string(100000, 0));
  struct Case { const char* what; std::vector<uint8_t> input; int64_t limit; };
  std::vector<uint8_t> cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
  std::vector<uint8_t> broken = packed;
  broken[0] ^= 0xFF;
  const Case cases[] = {{"cut", cut, 1 << 20}, {"broken", broken, 1 << 20}, {"past the limit", packed, 50000}};
  const int64_t saved = g_StreamInflateLimit;
  for (const Case& c : cases) {
    g_StreamInflateLimit = c.limit;
    CStream source(0);
    source.WriteInteger(static_cast<int32_t>(c.input.size()));
    source.WriteBytes(c.input.data(), static_cast<int64_t>(c.input.size()));
    source.size = source.position;
    source.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(&source), nullptr) << c.what;
  }
  g_StreamInflateLimit = saved;
  // A length of 0 inflates the whole source.
  CStream whole(const_cast<uint8_t*>(packed.data()), static_cast<int64_t>(packed.size()));
  whole.position = whole.size;
  CStream* out = ZDecompressStream(&whole);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->size, 100000);
  EXPECT_EQ(whole.position, whole.size);
  delete out;
}

}  // namespace
