// Texture pages written by the data-file writer read back through the TXTR and TPAG reader,
// and damaged chunks that are refused without reading outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/texture_draw.h"
#include "engine/gpu/texture_groups.h"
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
  // The entry naming a page the chunk lacks says so, and names no texture: its index 2 is
  // another page's id here.
  EXPECT_EQ(TexturePages_Entry(2)->tp, -1);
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

// Run-time textures: raw texels, encoded images the table keeps its own copy of, alpha masks
// and device textures made elsewhere.
TEST_F(TexturePages, RunTimeCreatorsFillTheirRecords) {
  const uint32_t texels[6] = {1, 2, 3, 4, 5, 6};
  const int32_t raw = GR_Texture_CreateFromData(3, 2, texels, sizeof texels);
  ASSERT_GE(raw, 0);
  CTexture* t = GR_Texture_GetRecord(raw);
  ASSERT_NE(t->device, nullptr);
  EXPECT_EQ(t->width, 3);
  EXPECT_FLOAT_EQ(t->texelHeight, 0.5f);
  EXPECT_EQ(std::memcmp(t->device->pixelBuffer, texels, sizeof texels), 0);

  // A blob of another size is an encoded image: the caller's bytes may go at once.
  auto* blob = static_cast<uint8_t*>(VN_ALLOC(16 + 4 * 4));
  const uint32_t header[4] = {0x20574152, 2, 2, 0};
  std::memcpy(blob, header, 16);
  std::memset(blob + 16, 0xAB, 16);
  const int32_t encoded = GR_Texture_CreateFromData(8, 8, blob, 32);
  const int32_t viaHeader = GR_Texture_CreateFromEncoded(blob, 32);
  VN_FREE(blob);
  ASSERT_GE(encoded, 0);
  ASSERT_GE(viaHeader, 0);
  EXPECT_EQ(GR_Texture_GetRecord(encoded)->width, 8);  // the size asked for
  EXPECT_EQ(GR_Texture_GetRecord(encoded)->physicalWidth, 2);
  EXPECT_EQ(GR_Texture_GetRecord(viaHeader)->width, 2);
  CDeviceTexture* d = GR_Texture_GetDeviceTexture(viaHeader);
  ASSERT_NE(d, nullptr);
  GR_D3D_EnsureResources(d, false, 0, nullptr, 0, 0);
  ASSERT_NE(d->resources, nullptr);
  EXPECT_EQ(dev.backend.uploads.at(dev.backend.NameOf(d->resources) + " level 0"), std::vector<uint8_t>(16, 0xAB));
  EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(encoded), 4.0f);
  EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(999), 1.0f);

  const uint8_t alpha[4] = {0, 64, 128, 255};
  const int32_t mask = GR_Texture_CreateAlpha8(2, 2, alpha);
  ASSERT_GE(mask, 0);
  const auto* px = reinterpret_cast<const uint32_t*>(GR_Texture_GetRecord(mask)->device->pixelBuffer);
  EXPECT_EQ(px[0], 0x00FFFFFFu);
  EXPECT_EQ(px[1], 0x40FFFFFFu);
  EXPECT_EQ(px[3], 0xFFFFFFFFu);
  EXPECT_EQ(GR_Texture_CreateAlpha8(2, 2, nullptr), -1);

  CDeviceTexture* made = GR_D3D_CreateTexture(4, 4, 0, 0, GPU_FORMAT_RGBA8);
  const int32_t adopted = GR_Texture_CreateFromDevice(made, 4, 4);
  EXPECT_EQ(made->textureId, adopted);
  EXPECT_EQ(GR_Texture_GetDeviceTexture(adopted), made);
  EXPECT_EQ(GR_Texture_CreateFromData(2, 2, nullptr, 16), -1);
}

struct LoadCalls {
  std::vector<int32_t> textures;
  int32_t fallback = -1;
  int32_t spriteTexture = -1;
};
LoadCalls s_Calls;

// A page not yet loaded is asked for, and drawn meanwhile with a borrowed substitute.
TEST_F(TexturePages, PagesLoadOnDemandAndBorrowWhileTheyLoad) {
  ASSERT_TRUE(Load());
  const int32_t own = TexturePages_TextureId(0), external = TexturePages_TextureId(1);
  s_Calls = LoadCalls{};
  g_TextureLoadSeam.requestTexture = [](int32_t id, bool) { s_Calls.textures.push_back(id); };
  g_TextureLoadSeam.fallbackTexture = [] { return s_Calls.fallback; };
  g_TextureLoadSeam.spriteFirstTexture = [](int32_t) { return s_Calls.spriteTexture; };
  const TextureLoadSettings saved = g_TextureLoadSettings;

  EXPECT_FALSE(GR_Texture_EnsureLoaded(external, false, false, false, true));
  EXPECT_EQ(s_Calls.textures, std::vector<int32_t>{external});
  EXPECT_TRUE(GR_Texture_EnsureLoaded(external, true, false, false, true));  // a substitute will do
  EXPECT_EQ(GR_Texture_Get(external), nullptr);  // but there is none yet

  // Scripts load their groups themselves: nothing is asked for, the fallback page is borrowed.
  g_TextureLoadSettings.implicitLoading = false;
  s_Calls.textures.clear();
  s_Calls.fallback = own;
  CTexture* t = GR_Texture_Get(external);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(s_Calls.textures.empty());
  EXPECT_EQ(t->borrowed, 1);
  EXPECT_EQ(t->device, GR_Texture_GetRecord(own)->device);
  EXPECT_EQ(GR_Texture_GetDeviceTexture(external), nullptr);  // never the borrowed one
  EXPECT_TRUE(GR_PageEntry_DrawSimple(TexturePages_Entry(1), 0, 0));
  // The default sprite's page comes first.
  const int32_t other = GR_Texture_CreateAlpha8(1, 1, reinterpret_cast<const uint8_t*>("\xFF"));
  s_Calls.spriteTexture = other;
  g_TextureLoadSettings.defaultSprite = 3;
  EXPECT_EQ(GR_Texture_Get(external)->device, GR_Texture_GetRecord(other)->device);

  // Freeing the lender lets every borrower go; the page asks again when next drawn.
  GR_Texture_Free(other);
  EXPECT_EQ(GR_Texture_GetRecord(external)->device, nullptr);
  EXPECT_EQ(GR_Texture_GetRecord(external)->borrowed, 0);
  g_TextureLoadSettings.implicitLoading = true;
  s_Calls = LoadCalls{};
  GR_Texture_Free(own);
  EXPECT_EQ(GR_Texture_Get(own), nullptr);
  EXPECT_EQ(s_Calls.textures, std::vector<int32_t>{own});

  g_TextureLoadSettings = saved;
  g_TextureLoadSeam = TextureLoadSeam{};
}

TEST_F(TexturePages, BuiltInBlobsHaveTheirSizesAndForms) {
  ASSERT_EQ(EmbeddedTextures_Count(), EMBEDDED_TEXTURE_COUNT);
  for (int32_t n = 0; n < EMBEDDED_TEXTURE_COUNT; ++n) {
    SCOPED_TRACE(n);
    CDeviceTexture* d = GR_Texture_CreateFromEmbedded(n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width, n == 15 ? 256 : 64);
    EXPECT_EQ(d->height, n == 15 ? 128 : 64);
    EXPECT_TRUE(EmbeddedTextures_Contains(d->sourceBlob));
    EXPECT_EQ(std::memcmp(d->sourceBlob, n == 16 ? "\x89PNG" : "RAW ", 4), 0);
    GR_D3D_EnsureResources(d, false, 0, nullptr, 0, 0);
    EXPECT_NE(d->resources, nullptr);
    GR_D3D_FreeTexture(d);
  }
  EXPECT_EQ(GR_Texture_CreateFromEmbedded(EMBEDDED_TEXTURE_COUNT), nullptr);
  EXPECT_EQ(GR_Texture_CreateFromEmbedded(-1), nullptr);
  const int local = 0;
  EXPECT_FALSE(EmbeddedTextures_Contains(&local));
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
