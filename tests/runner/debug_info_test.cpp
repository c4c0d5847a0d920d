// Debug companion file: its tables by code index, and files that do not fit.
#include "engine/runner/datafile/debug_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/platform/console_capture.h"
#include "tests/runner/data_bytes.h"

namespace {

using databytes::Bytes;

struct Companion {
  Bytes f;
  uint32_t table = 0;
};

// Code 0 has position table 1, code 1 the index 7 (outside), code 2 table 0 (offset 0).
Companion Make() {
  Companion c;
  Bytes& f = c.f;
  const uint32_t form = f.Begin("FORM");
  const uint32_t blob = f.Begin("BLOB");  // texts and tables live in a chunk no one reads
  const uint32_t text = f.Text("x = 1;\ny = 2;");
  f.Zeros(3);
  c.table = f.Size();
  f.U32(4);  // two pairs
  f.I32(0);
  f.I32(0);
  f.I32(8);
  f.I32(7);
  const uint32_t record = f.Size();
  f.U32(text);
  f.End(blob);
  const uint32_t dbgi = f.Begin("DBGI");
  f.U32(3);
  f.I32(1);
  f.I32(7);
  f.I32(0);
  f.U32(2);
  f.U32(0);
  f.U32(c.table);
  f.End(dbgi);
  const uint32_t scpt = f.Begin("SCPT");
  f.U32(record);
  f.U32(0);
  f.End(scpt);
  const uint32_t inst = f.Begin("INST");
  f.U32(2);
  f.U32(100001);
  f.U32(100002);
  f.End(inst);
  f.End(form);
  return c;
}

uint32_t ChunkHead(const Companion& c, const char* tag) {
  for (uint32_t at = 8; at + 8 <= c.f.Size(); at += 8 + c.f.Get32(at + 4))
    if (std::memcmp(&c.f.b[at], tag, 4) == 0) return at;
  return 0;
}

class DebugInfo : public ::testing::Test {
 protected:
  void TearDown() override { DebugInfo_Free(); }
  ConsoleCapture debug_{&g_DebugConsole};
};

TEST_F(DebugInfo, TablesByCodeIndex) {
  Companion c = Make();
  ASSERT_TRUE(DebugInfo_Load(c.f.b.data(), c.f.Size()));
  const uint8_t* table = DebugInfo_GetEntry(0);
  ASSERT_NE(table, nullptr);
  uint32_t n;
  std::memcpy(&n, table, 4);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(DebugInfo_GetEntry(1), nullptr) << "debug index outside the tables";
  EXPECT_EQ(DebugInfo_GetEntry(2), nullptr) << "offset 0";
  EXPECT_EQ(DebugInfo_GetEntry(3), nullptr);
  EXPECT_EQ(DebugInfo_GetEntry(-1), nullptr);
  EXPECT_STREQ(DebugInfo_SourceText(0), "x = 1;\ny = 2;");
  EXPECT_EQ(DebugInfo_SourceText(1), nullptr);
  uint32_t count = 0, bytes = 0;
  ASSERT_NE(DebugInfo_Instances(&count, &bytes), nullptr);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(bytes, 8u);
  ASSERT_EQ(debug_.lines().size(), 4u) << "one line per chunk";
  EXPECT_EQ(debug_.lines()[1], "Process Chunk: DBGI   28\n");
}

TEST_F(DebugInfo, FilesThatDoNotFitAreNotKept) {
  struct Case {
    const char* name;
    void (*breakIt)(Companion& c);
  };
  const Case cases[] = {
      {"form size", [](Companion& c) { c.f.Set32(4, c.f.Get32(4) + 1); }},
      {"index count", [](Companion& c) { c.f.Set32(ChunkHead(c, "DBGI") + 8, 0x40000000); }},
      {"table count", [](Companion& c) { c.f.Set32(ChunkHead(c, "DBGI") + 8 + 16, 0x40000000); }},
      {"instance chunk cut", [](Companion& c) { c.f.Set32(ChunkHead(c, "INST") + 4, 2); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Companion c = Make();
    k.breakIt(c);
    EXPECT_FALSE(DebugInfo_Load(c.f.b.data(), c.f.Size()));
    EXPECT_EQ(DebugInfo_GetEntry(0), nullptr);
  }
  // A position table whose count runs past the file is not handed out.
  Companion c = Make();
  c.f.Set32(c.table, 0x7FFFFFFF);
  ASSERT_TRUE(DebugInfo_Load(c.f.b.data(), c.f.Size()));
  EXPECT_EQ(DebugInfo_GetEntry(0), nullptr);
}

TEST_F(DebugInfo, ReadsTheFileBesideTheGame) {
  Companion c = Make();
  const std::string base = ::testing::TempDir() + "vn_debug_info_game";
  std::FILE* out = std::fopen((base + ".kxdebug").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(c.f.b.data(), 1, c.f.Size(), out);
  std::fclose(out);
  EXPECT_TRUE(DebugInfo_ReadBeside((base + ".win").c_str()));
  EXPECT_NE(DebugInfo_GetEntry(0), nullptr);
  std::remove((base + ".kxdebug").c_str());
  EXPECT_FALSE(DebugInfo_ReadBeside((base + ".win").c_str()));
}

}  // namespace
