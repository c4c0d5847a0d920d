// Texture pages written by the data-file writer read back through the TXTR and TPAG reader,
// and damaged chunks that are refused without reading outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/device_texture.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "tests/gpu/recording_fixture.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

bool FindChunk(const std::vector<uint8_t>& b, const char* tag, uint32_t* offset, uint32_t* size) {
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4)) {
    if (std::memcmp(b.data() + at, tag, 4) == 0) {
      *offset = static_cast<uint32_t>(at + 8);
      *size = Word(b, at + 4);
      return true;
    }
  }
  return false;
}

// Page 0: a 2x2 RAW image; page 1: an external page of 64x32. Entry 2 names a page that is not there.
const char* kPages = R"({
  "texture_pages": [
    {"flags": 1, "mips": 3, "group": 2,
     "raw": {"width": 2, "height": 2, "texels": [4278190335, 4278255360, 4294901760, 4294967295]}},
    {"width": 64, "height": 32, "group": 1}],
  "page_entries": [
    {"x": 0, "y": 0, "w": 2, "h": 2, "page": 0},
    {"x": 1, "y": 0, "w": 1, "h": 2, "target_x": 3, "frame_w": 8, "frame_h": 8, "page": 1},
    {"x": 0, "y": 0, "w": 1, "h": 1, "page": 2}]})";

class TexturePages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(kPages, &file_, &error)) << error;
    ASSERT_TRUE(FindChunk(file_, "TXTR", &txtr_, &txtrSize_));
    ASSERT_TRUE(FindChunk(file_, "TPAG", &tpag_, &tpagSize_));
  }
  void TearDown() override { GR_Texture_FreeAll(); }
  bool Load() {
    return TexturePages_Load(file_.data(), static_cast<uint32_t>(file_.size()), txtr_, txtrSize_, tpag_, tpagSize_);
  }
  gputest::RecordingDevice dev;
  ConsoleCapture errors_{&g_ErrorConsole};
  std::vector<uint8_t> file_;
  uint32_t txtr_ = 0, txtrSize_ = 0, tpag_ = 0, tpagSize_ = 0;
};

TEST_F(TexturePages, PagesAndEntriesLoadAsWritten) {
  GR_Texture_CreateFromBlob(nullptr, 0, false);  // a run-time texture ahead: page ids are not page indexes
  ASSERT_TRUE(Load());
  const int32_t id0 = TexturePages_TextureId(0), id1 = TexturePages_TextureId(1);
  EXPECT_EQ(id0, 1);
  EXPECT_EQ(id1, 2);
  CTexture* raw = GR_Texture_GetRecord(id0);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->width, 2);
  EXPECT_EQ(raw->height, 2);
  EXPECT_FLOAT_EQ(raw->texelWidth, 0.5f);
  EXPECT_EQ(raw->dataFileIndex, 0);
  EXPECT_EQ(raw->group, 2);
  EXPECT_EQ(raw->mipLevels, 3);
  ASSERT_NE(raw->device, nullptr);
  EXPECT_EQ(raw->device->textureId, id0);
  EXPECT_TRUE(raw->device->flags & DEVTEX_MARKED_FOR_MIPS);
  EXPECT_FALSE(raw->device->flags & DEVTEX_NOT_SCALABLE);
  CTexture* external = GR_Texture_GetRecord(id1);
  ASSERT_NE(external, nullptr);
  EXPECT_EQ(external->device, nullptr);
  EXPECT_EQ(external->width, 64);
  EXPECT_EQ(external->height, 32);
  EXPECT_FLOAT_EQ(external->texelHeight, 1.0f / 32);
  EXPECT_EQ(GR_Texture_Get(id1), nullptr);

  ASSERT_EQ(TexturePages_EntryCount(), 3);
  EXPECT_EQ(TexturePages_Entry(0)->tp, id0);
  EXPECT_EQ(TexturePages_Entry(1)->tp, id1);
  EXPECT_EQ(TexturePages_Entry(1)->xOffset, 3);
  EXPECT_EQ(TexturePages_Entry(1)->originalWidth, 8);
  // The entry naming a page the chunk lacks keeps its index, and says so.
  EXPECT_EQ(TexturePages_Entry(2)->tp, 2);
  ASSERT_EQ(errors_.lines().size(), 1u);
  EXPECT_EQ(errors_.lines()[0], "what!!!!\n");
}

TEST_F(TexturePages, FreedPagesKeepTheirSlotRunTimeTexturesGiveItBack) {
  ASSERT_TRUE(Load());
  const int32_t page = TexturePages_TextureId(0);
  GR_Texture_Free(page);
  ASSERT_NE(GR_Texture_GetRecord(page), nullptr);
  EXPECT_EQ(GR_Texture_GetRecord(page)->device, nullptr);
  const int32_t runTime = GR_Texture_CreateFromBlob(nullptr, 0, false);
  GR_Texture_Free(runTime);
  EXPECT_EQ(GR_Texture_GetRecord(runTime), nullptr);
  EXPECT_EQ(GR_Texture_CreateFromBlob(nullptr, 0, false), runTime);
  GR_Texture_Free(-1);
  GR_Texture_Free(1000);
}

// Each damage is refused with a message and leaves no pages behind.
TEST_F(TexturePages, DamagedChunksAreRefused) {
  const uint32_t firstPage = Word(file_, txtr_ + 4);
  struct Case { const char* what; size_t at; uint32_t value; };
  const Case cases[] = {
      {"page count past the chunk", txtr_, 1000},
      {"page record past the file", txtr_ + 4, static_cast<uint32_t>(file_.size() - 10)},
      {"image offset past the file", firstPage + 24, static_cast<uint32_t>(file_.size())},
      {"image size past the file", firstPage + 8, 0xFFFFFFF0u},
      {"entry count past the chunk", tpag_, 0x40000000u},
      {"entry past the file", tpag_ + 4, static_cast<uint32_t>(file_.size() - 21)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> saved = file_;
    std::memcpy(file_.data() + c.at, &c.value, 4);
    EXPECT_FALSE(Load());
    EXPECT_EQ(GR_Texture_Count(), 0);
    EXPECT_EQ(TexturePages_EntryCount(), 0);
    file_ = saved;
  }
  EXPECT_FALSE(TexturePages_Load(file_.data(), static_cast<uint32_t>(file_.size()), txtr_,
                                 static_cast<uint32_t>(file_.size()) - txtr_ + 1, 0, 0));
  EXPECT_TRUE(TexturePages_Load(file_.data(), static_cast<uint32_t>(file_.size()), 0, 0, 0, 0));
  EXPECT_EQ(errors_.lines().size(), std::size(cases) + 1);
}

}  // namespace
