// CLoadSaveFile: opening modes, the byte-order mark, byte and text I/O, reading numbers, seeking
// and what closing saves.
#include "engine/io/load_save_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/lib/buffer.h"
#include "tests/io/file_roots.h"

namespace {

class LoadSaveFileTest : public FileRootsTest {
 protected:
  // A handle over the given bytes, opened for reading from the save area.
  CLoadSaveFile* Over(const std::string& bytes, const char* mode = "r") {
    WriteFile(save + "in.dat", bytes);
    CLoadSaveFile* f = LoadSaveFile_Open("in.dat", mode);
    EXPECT_NE(f, nullptr);
    return f;
  }
  static std::string Data(const CLoadSaveFile* f) {
    return std::string(reinterpret_cast<const char*>(f->buffer->data), f->buffer->size);
  }
};

TEST_F(LoadSaveFileTest, OpenModes) {
  WriteFile(save + "s.txt", "saved");
  const struct {
    const char* name;
    const char* mode;
    bool opens;
    const char* data;
    int32_t position;
    bool write;
  } cases[] = {
      {"s.txt", "r", true, "saved", 0, false},
      {"s.txt", "rb", true, "saved", 0, false},
      {"s.txt", "a", true, "saved", 5, true},
      {"s.txt", "r+", true, "saved", 0, true},
      {"s.txt", "w", true, "", 0, true},  // 'w' does not read the old file
      {"missing.txt", "r", false, "", 0, false},
      {"missing.txt", "w", true, "", 0, true},
      {"missing.txt", "a+", true, "", 0, true},
      {nullptr, "w", false, "", 0, false},
  };
  for (const auto& c : cases) {
    CLoadSaveFile* f = LoadSaveFile_Open(c.name, c.mode);
    ASSERT_EQ(f != nullptr, c.opens) << (c.name ? c.name : "null") << " " << c.mode;
    if (!f) continue;
    EXPECT_EQ(Data(f), c.data) << c.name << " " << c.mode;
    EXPECT_EQ(LoadSaveFile_Tell(f), c.position) << c.name << " " << c.mode;
    EXPECT_EQ(f->write, c.write);
    EXPECT_EQ(f->path != nullptr, c.write);
    EXPECT_EQ(f->buffer->usedSize, f->buffer->size);
    f->write = false;  // nothing is saved from this table
    EXPECT_TRUE(LoadSaveFile_Close(f));
  }
}

TEST_F(LoadSaveFileTest, BundleIsReadBeforeTheSaveArea) {
  WriteFile(program + "both.txt", "bundle");
  WriteFile(save + "both.txt", "save");
  CLoadSaveFile* f = LoadSaveFile_Open("both.txt", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Data(f), "bundle");
  LoadSaveFile_Close(f);
}

TEST_F(LoadSaveFileTest, ByteOrderMarkIsSkippedInTextModeOnly) {
  const std::string bom = "\xEF\xBB\xBFhi";
  const struct {
    std::string bytes;
    const char* mode;
    int32_t position;
  } cases[] = {
      {bom, "rt", 3}, {bom, "rb", 0}, {bom, "r", 0}, {"\xEF\xBB", "rt", 0}, {"\xEF\xBB\xBE!", "rt", 0},
  };
  for (const auto& c : cases) {
    CLoadSaveFile* f = Over(c.bytes, c.mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSaveFile_Tell(f), c.position) << c.mode;
    EXPECT_EQ(f->text, std::string(c.mode).find('t') != std::string::npos);
    LoadSaveFile_Close(f);
  }
}

TEST_F(LoadSaveFileTest, WriteTextTurnsLineFeedsIntoCarriageReturnLineFeed) {
  const struct {
    std::vector<const char*> texts;
    std::string bytes;
  } cases[] = {
      {{"a\nb"}, "a\r\nb"},
      {{"a\r\nb"}, "a\r\nb"},
      {{"\n"}, "\r\n"},
      {{"x\r", "\n"}, "x\r\r\n"},  // a carriage return ending the text before does not count
      {{"\n\n"}, "\r\n\r\n"},
      {{"\r\n\n"}, "\r\n\r\n"},
      {{""}, ""},
  };
  for (const auto& c : cases) {
    CLoadSaveFile* f = LoadSaveFile_Open("t.txt", "w");
    int64_t total = 0;
    for (const char* t : c.texts) total += LoadSaveFile_WriteText(f, t);
    EXPECT_EQ(total, static_cast<int64_t>(c.bytes.size()));
    EXPECT_TRUE(LoadSaveFile_Close(f));
    EXPECT_EQ(ReadFile(save + "t.txt"), c.bytes) << c.texts[0];
  }
}

TEST_F(LoadSaveFileTest, ReadRealTakesTheLongestNumber) {
  const struct {
    std::string bytes;
    double value;
    int32_t taken;
    int32_t position;  // afterwards
  } cases[] = {
      {"  12.5abc", 12.5, 4, 6},
      {"\t\r\n-3e2,", -300.0, 4, 7},
      {"0x1Ap1 ", 52.0, 6, 6},
      {"1e", 1.0, 1, 1},      // an exponent with no digits is not part of it
      {"1e+", 1.0, 1, 1},
      {".5.5", 0.5, 2, 2},
      {"xyz", 0.0, 0, 0},
      {"   ", 0.0, 0, 3},     // white space is passed even when no number follows
      {"", 0.0, 0, 0},
      {"infinity!", INFINITY, 8, 8},
      {"inform", INFINITY, 3, 3},
      {"+7", 7.0, 2, 2},
      {std::string(200, '1') + "z", 1.1111111111111111e199, 200, 200},
  };
  for (const auto& c : cases) {
    CLoadSaveFile* f = Over(c.bytes);
    ASSERT_NE(f, nullptr);
    double v = -1;
    EXPECT_EQ(LoadSaveFile_ReadReal(f, &v), c.taken) << c.bytes;
    EXPECT_DOUBLE_EQ(v, c.value) << c.bytes;
    EXPECT_EQ(LoadSaveFile_Tell(f), c.position) << c.bytes;
    LoadSaveFile_Close(f);
  }
}

TEST_F(LoadSaveFileTest, ReadRealNeverReadsPastTheData) {
  // The file ends inside what would otherwise be a longer number.
  CLoadSaveFile* f = Over("12");
  ASSERT_NE(f, nullptr);
  // Bytes after the data in the buffer's memory must not join the number.
  LoadSaveFile_Seek(f, 0, 2);
  LoadSaveFile_Write("345", 1, 3, f);
  f->buffer->size = 2;  // the data ends at 2 again; "345" lies beyond it
  LoadSaveFile_Seek(f, 0, 0);
  double v = 0;
  EXPECT_EQ(LoadSaveFile_ReadReal(f, &v), 2);
  EXPECT_EQ(v, 12.0);
  f->buffer->size = 5;
  f->write = false;
  LoadSaveFile_Close(f);
}

TEST_F(LoadSaveFileTest, NaNReadsAsNaN) {
  CLoadSaveFile* f = Over("nan(1a)x");
  double v = 0;
  EXPECT_EQ(LoadSaveFile_ReadReal(f, &v), 7);
  EXPECT_TRUE(std::isnan(v));
  LoadSaveFile_Close(f);
}

TEST_F(LoadSaveFileTest, ReadByteAndReadStopAtTheEnd) {
  CLoadSaveFile* f = Over("ab");
  EXPECT_EQ(LoadSaveFile_ReadByte(f), 'a');
  EXPECT_FALSE(LoadSaveFile_AtEnd(f));
  EXPECT_EQ(LoadSaveFile_ReadByte(f), 'b');
  EXPECT_TRUE(LoadSaveFile_AtEnd(f));
  EXPECT_EQ(LoadSaveFile_ReadByte(f), 0xFF);
  EXPECT_EQ(LoadSaveFile_Tell(f), 3);  // one past the end
  EXPECT_TRUE(LoadSaveFile_AtEnd(f));
  LoadSaveFile_Seek(f, 1, 0);
  char out[8] = {};
  EXPECT_EQ(LoadSaveFile_Read(out, 2, 3, f), 1);  // clamped to the data
  EXPECT_EQ(out[0], 'b');
  EXPECT_EQ(LoadSaveFile_Read(out, 1, 1, f), 0);
  LoadSaveFile_Close(f);
}

TEST_F(LoadSaveFileTest, LineEnds) {
  CLoadSaveFile* f = Over("a\rb\nc");
  const bool expected[] = {false, true, false, true, false, true};
  for (int i = 0; i < 6; ++i) {
    LoadSaveFile_Seek(f, i, 0);
    EXPECT_EQ(LoadSaveFile_AtLineEnd(f), expected[i]) << i;
  }
  LoadSaveFile_Close(f);
}

TEST_F(LoadSaveFileTest, SeekOrigins) {
  CLoadSaveFile* f = Over("0123456789");
  const struct {
    int32_t start, offset, origin, result;
  } cases[] = {
      {5, 2, 2, 8},  {5, 20, 2, 0},  {5, -3, 2, 10}, {5, 3, 0, 3},  {5, -3, 0, 0},
      {5, 20, 0, 20}, {5, 2, 1, 7},  {5, -9, 1, 0},  {5, 4, 7, 5},
  };
  for (const auto& c : cases) {
    LoadSaveFile_Seek(f, c.start, 0);
    EXPECT_EQ(LoadSaveFile_Seek(f, c.offset, c.origin), c.result)
        << c.offset << " from origin " << c.origin;
  }
  LoadSaveFile_Close(f);
}

TEST_F(LoadSaveFileTest, WritePastTheEndFillsWithZeros) {
  CLoadSaveFile* f = LoadSaveFile_Open("z.bin", "wb");
  LoadSaveFile_Seek(f, 3, 0);
  EXPECT_EQ(LoadSaveFile_Write("xy", 1, 2, f), 2);
  EXPECT_EQ(f->buffer->size, 5);
  EXPECT_EQ(f->buffer->usedSize, 5);
  LoadSaveFile_Seek(f, 0, 0);
  EXPECT_EQ(LoadSaveFile_Write("A", 1, 1, f), 1);
  EXPECT_EQ(f->buffer->usedSize, 5);  // writing inside leaves the used size
  EXPECT_EQ(LoadSaveFile_Write("Q", 0, 1, f), 0);
  EXPECT_TRUE(LoadSaveFile_Close(f));
  EXPECT_EQ(ReadFile(save + "z.bin"), std::string("A\0\0xy", 5));
}

TEST_F(LoadSaveFileTest, ClosingSavesOnlyWritingHandles) {
  WriteFile(save + "keep.txt", "original");
  CLoadSaveFile* r = LoadSaveFile_Open("keep.txt", "r");
  LoadSaveFile_Write("ZZ", 1, 2, r);  // in memory only
  EXPECT_TRUE(LoadSaveFile_Close(r));
  EXPECT_EQ(ReadFile(save + "keep.txt"), "original");

  CLoadSaveFile* rw = LoadSaveFile_Open("keep.txt", "r+");
  EXPECT_TRUE(LoadSaveFile_Close(rw));  // untouched: written back as it was
  EXPECT_EQ(ReadFile(save + "keep.txt"), "original");

  CLoadSaveFile* w = LoadSaveFile_Open("keep.txt", "w");
  EXPECT_TRUE(LoadSaveFile_Close(w));  // nothing written: an empty file
  EXPECT_EQ(ReadFile(save + "keep.txt"), "");
  EXPECT_TRUE(std::filesystem::exists(save + "keep.txt"));

  CLoadSaveFile* a = LoadSaveFile_Open("new/appended.txt", "a");
  LoadSaveFile_WriteText(a, "one\n");
  EXPECT_TRUE(LoadSaveFile_Close(a));
  CLoadSaveFile* a2 = LoadSaveFile_Open("new/appended.txt", "a");
  LoadSaveFile_WriteText(a2, "two\n");
  EXPECT_TRUE(LoadSaveFile_Close(a2));
  EXPECT_EQ(ReadFile(save + "new/appended.txt"), "one\r\ntwo\r\n");
}

TEST_F(LoadSaveFileTest, ClosingReportsAFailedSave) {
  CLoadSaveFile* refused = LoadSaveFile_Open("../outside.txt", "w");
  ASSERT_NE(refused, nullptr);
  LoadSaveFile_WriteText(refused, "x");
  EXPECT_FALSE(LoadSaveFile_Close(refused));
  EXPECT_FALSE(std::filesystem::exists(root + "/outside.txt"));

  std::filesystem::create_directories(save + "taken");
  CLoadSaveFile* blocked = LoadSaveFile_Open("taken", "w");
  EXPECT_FALSE(LoadSaveFile_Close(blocked));  // a folder of that name is in the way
}

}  // namespace
