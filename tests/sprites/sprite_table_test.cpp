// The sprite table at run time: sprites added from PNG files in the save area, replaced,
// duplicated (data-file frames read back from their pages), assigned and deleted, with the
// names, indexes and textures kept consistent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_table.h"
#include "engine/io/directories.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "tests/sprites/sprite_fixture.h"

namespace {

using spritetest::DataFile;

// Page 0 is a 4 x 2 RAW image of four colours per row. Entry 0 shows its left half at twice the
// size; entry 1 has no source width; entry 2 sits past the right edge of its frame.
const char* kGame = R"({
  "texture_pages": [{"raw": {"width": 4, "height": 2,
      "texels": [4278190335, 4278255360, 4294901760, 4294967295, 2164260863, 2147549183, 2164195328, 16777215]}}],
  "page_entries": [{"w": 2, "h": 2, "target_w": 4, "target_h": 4, "frame_w": 4, "frame_h": 4},
                   {"w": 0, "h": 2},
                   {"x": 2, "w": 2, "h": 2, "target_x": 3, "frame_w": 4, "frame_h": 2}],
  "sprites": [
    {"name": "spr_scaled", "width": 4, "height": 4, "origin": [2, 2], "collision": 0, "frames": [0]},
    {"name": "spr_flat", "width": 0, "height": 2, "collision": 0, "frames": [1]},
    {"name": "spr_shifted", "width": 4, "height": 2, "collision": 0, "frames": [2]},
    {"name": "twin", "width": 1, "height": 1, "collision": 0, "frames": []},
    {"name": "twin", "width": 1, "height": 1, "collision": 0, "frames": []}]})";

uint32_t Pixel(const CSprite* s, int32_t frame, int32_t x, int32_t y) {
  const CBitmap32* b = s->bitmaps[frame];
  return b->GetData(nullptr)[y * b->GetWidth() + x];
}

class SpriteTable : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vn_sprites_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    save_ = root_ + "/save/";
    const std::string program = root_ + "/program/";
    std::filesystem::create_directories(save_);
    std::filesystem::create_directories(program);
    Directories_Clear();
    Directories_Use(root_.c_str(), program.c_str(), program.c_str(), save_.c_str());
    ASSERT_TRUE(file_.Build(kGame));
    const spritetest::Chunk txtr = spritetest::FindChunk(file_.bytes, "TXTR");
    ASSERT_TRUE(TexturePages_Load(file_.bytes.data(), file_.size, txtr.offset, txtr.size, file_.tpag.offset,
                                  file_.tpag.size));
    Sprite_Init();
    ASSERT_TRUE(file_.Load());
  }
  void TearDown() override {
    Sprite_FreeAll();
    GR_Texture_FreeAll();
    Directories_Clear();
    std::filesystem::remove_all(root_);
  }
  // A PNG of w x h pixels in the save area; pixel (x, y) has red x * 40, green y * 40, full alpha
  // except where transparent says.
  void WritePng(const char* name, int32_t w, int32_t h, bool clearLeftColumn = false) {
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 40), 7,
                                 static_cast<uint8_t>(clearLeftColumn && x == 0 ? 0 : 255)});
      }
    uint8_t* png = nullptr;
    size_t size = 0;
    ASSERT_TRUE(WritePNG_ToMemory(rgba.data(), w, h, &png, &size));
    std::ofstream(save_ + name, std::ios::binary).write(reinterpret_cast<const char*>(png), static_cast<std::streamsize>(size));
    VN_FREE(png);
  }
  std::string root_, save_;
  DataFile file_;
  ConsoleCapture debug_{&g_DebugConsole};
};

TEST_F(SpriteTable, AStripFromThePngInTheSaveAreaBecomesFramesWithTexturesAndPages) {
  WritePng("strip.png", 6, 2, true);
  const int32_t i = Sprite_Add("strip.png", 3, true, false, false, 1, 2);
  ASSERT_EQ(i, 5);
  EXPECT_EQ(Sprite_Count(), 6);
  EXPECT_STREQ(Sprite_GetName(i), "__newsprite5");
  EXPECT_EQ(Sprite_FindByName("__newsprite5"), i);
  CSprite* s = Sprite_Get(i);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->index, i);
  EXPECT_EQ(s->frameCount, 3);
  EXPECT_EQ(s->width, 2);
  EXPECT_EQ(s->height, 2);
  EXPECT_EQ(s->originX, 1);
  EXPECT_EQ(s->originY, 2);
  ASSERT_EQ(s->bitmapCount, 3);
  // Frame 1 is columns 2 and 3 of the strip, with the file's alpha kept.
  EXPECT_EQ(Pixel(s, 1, 1, 1), 0xFF072878u);
  EXPECT_EQ(Pixel(s, 0, 0, 0) >> 24, 0u);
  ASSERT_EQ(s->textureCount, 3);
  ASSERT_TRUE(s->pageEntriesOwned);
  for (int32_t f = 0; f < 3; ++f) {
    ASSERT_GE(s->textures[f], 0);
    EXPECT_NE(GR_Texture_GetRecord(s->textures[f]), nullptr);
    EXPECT_EQ(s->pageEntries[f]->tp, s->textures[f]);
    EXPECT_EQ(s->pageEntries[f]->w, 2);
    EXPECT_EQ(s->pageEntries[f]->originalHeight, 2);
  }
  // The automatic box joins every frame's opaque pixels: only frame 0 has a clear column.
  EXPECT_EQ(s->bboxLeft, 0.0f);
  EXPECT_EQ(s->bboxRight, 1.0f);
  // Without background removal the frames count as opaque: no precise masks.
  EXPECT_EQ(s->transparent, 0);
  EXPECT_EQ(s->masks, nullptr);
}

TEST_F(SpriteTable, AFailedAddGivesItsSlotBackToTheNextSprite) {
  WritePng("ok.png", 2, 2);
  std::ofstream(save_ + "junk.png") << "not an image";
  EXPECT_EQ(Sprite_Add("missing.png", 1, false, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Add("junk.png", 1, false, false, false, 0, 0), -1);
  // A URL is no failure: it gets its slot at once and is fetched (tests/sprites/url_sprite_test.cpp).
  EXPECT_EQ(Sprite_Add(nullptr, 1, false, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), 5);
  EXPECT_EQ(Sprite_FindByName("__newsprite5"), -1);
  EXPECT_EQ(Sprite_Add("ok.png", 1, false, false, false, 0, 0), 5);
  EXPECT_STREQ(Sprite_GetName(5), "__newsprite5");
}

TEST_F(SpriteTable, ReplacingADataFileSpriteGivesItOwnFramesUnderItsName) {
  WritePng("big.png", 8, 4);
  ASSERT_TRUE(Sprite_Replace(0, "big.png", 2, true, false, false, 0, 0));
  CSprite* s = Sprite_Get(0);
  EXPECT_STREQ(s->name, "spr_scaled");
  EXPECT_EQ(Sprite_FindByName("spr_scaled"), 0);
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_EQ(s->width, 4);
  EXPECT_TRUE(s->pageEntriesOwned);
  EXPECT_EQ(s->fileMasks, nullptr);
  EXPECT_EQ(s->GetMask(0), nullptr);  // the file's masks had the old frames' size
  EXPECT_FALSE(Sprite_Replace(0, "missing.png", 1, true, false, false, 0, 0));
  EXPECT_FALSE(Sprite_Replace(99, "big.png", 1, true, false, false, 0, 0));
  EXPECT_EQ(Sprite_Get(0)->frameCount, 2);  // a missing file changes nothing
}

TEST_F(SpriteTable, DuplicatingADataFileSpriteReadsItsFramesBackAtThePagesScale) {
  const int32_t d = Sprite_Duplicate(0);
  ASSERT_EQ(d, 5);
  CSprite* s = Sprite_Get(d);
  EXPECT_STREQ(Sprite_GetName(d), "__newsprite5");
  ASSERT_EQ(s->bitmapCount, 1);
  ASSERT_EQ(s->bitmaps[0]->GetWidth(), 2);  // the untrimmed 4 x 4 at the page's scale of 2
  EXPECT_EQ(Pixel(s, 0, 0, 0), 4278190335u);
  EXPECT_EQ(Pixel(s, 0, 1, 1), 2147549183u);
  ASSERT_TRUE(s->pageEntriesOwned);
  EXPECT_EQ(s->pageEntries[0]->w, 2);
  EXPECT_EQ(s->pageEntries[0]->cropWidth, 4);  // still drawn twice as large
  EXPECT_EQ(s->pageEntries[0]->cropHeight, 4);
  EXPECT_EQ(s->pageEntries[0]->originalWidth, 4);
  EXPECT_EQ(s->pageEntries[0]->tp, s->textures[0]);
  EXPECT_EQ(s->originX, 2);
  // The source keeps its pages in the file.
  EXPECT_FALSE(Sprite_Get(0)->pageEntriesOwned);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(Sprite_Get(0)->pageEntries[0]), file_.bytes.data() + file_.Entry(0));
  EXPECT_EQ(Sprite_Duplicate(1234), -1);
  EXPECT_EQ(Sprite_Duplicate(-1), -1);
}

TEST_F(SpriteTable, DuplicatesOfBrokenPageEntriesStayInsideTheirFrames) {
  // No source width: nothing is read back and nothing divides by it.
  const int32_t flat = Sprite_Duplicate(1);
  ASSERT_GE(flat, 0);
  EXPECT_EQ(Sprite_Get(flat)->bitmapCount, 0);
  EXPECT_TRUE(Sprite_Get(flat)->UsesFilePages());
  // A kept rectangle that overhangs its frame is cut at the frame's edge.
  const int32_t shifted = Sprite_Duplicate(2);
  ASSERT_GE(shifted, 0);
  CSprite* s = Sprite_Get(shifted);
  ASSERT_EQ(s->bitmapCount, 1);
  ASSERT_EQ(s->bitmaps[0]->GetWidth(), 4);
  EXPECT_EQ(Pixel(s, 0, 3, 0), 4294901760u);  // page texel (2, 0)
  EXPECT_EQ(Pixel(s, 0, 0, 0), 0u);
}

TEST_F(SpriteTable, AssignedSpritesOutliveTheirSource) {
  WritePng("a.png", 2, 2);
  const int32_t a = Sprite_Add("a.png", 1, false, false, false, 0, 0);
  ASSERT_TRUE(Sprite_Assign(4, 2));  // shares the file's page entries
  ASSERT_TRUE(Sprite_Assign(3, a));  // copies the frames
  EXPECT_STREQ(Sprite_Get(4)->name, "twin");
  EXPECT_FALSE(Sprite_Assign(3, 1234));
  EXPECT_FALSE(Sprite_Assign(1234, 2));
  ASSERT_TRUE(Sprite_Delete(2));
  ASSERT_TRUE(Sprite_Delete(a));
  CSprite* shared = Sprite_Get(4);
  EXPECT_EQ(shared->width, 4);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(shared->GetFramePageEntry(0)), file_.bytes.data() + file_.Entry(2));
  CSprite* copied = Sprite_Get(3);
  ASSERT_EQ(copied->bitmapCount, 1);
  EXPECT_EQ(Pixel(copied, 0, 1, 0), 0xFF070028u);
  EXPECT_NE(copied->textures[0], -1);
}

TEST_F(SpriteTable, DeletedSpritesKeepTheirSlotAndLoseTheirName) {
  EXPECT_EQ(Sprite_FindByName("twin"), 4);  // the later of two equal names
  ASSERT_TRUE(Sprite_Delete(3));
  EXPECT_EQ(Sprite_FindByName("twin"), 4);  // its twin's entry stays
  ASSERT_TRUE(Sprite_Delete(4));
  EXPECT_EQ(Sprite_FindByName("twin"), -1);
  ASSERT_TRUE(Sprite_Delete(0));
  EXPECT_EQ(Sprite_FindByName("spr_scaled"), -1);
  EXPECT_EQ(Sprite_Get(0), nullptr);
  EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
  EXPECT_FALSE(Sprite_Delete(0));
  EXPECT_EQ(Sprite_Count(), 5);
  EXPECT_EQ(Sprite_CountExisting(), 2);
  // A new sprite appends; it never reuses a deleted slot.
  EXPECT_EQ(Sprite_CreateNew(), 5);
  EXPECT_EQ(Sprite_FindByName("__newsprite5"), 5);
}

TEST_F(SpriteTable, AlphaComesFromAnotherRunTimeSpritesFramesInTurn) {
  WritePng("colour.png", 4, 2);
  WritePng("alpha.png", 2, 2, true);
  const int32_t c = Sprite_Add("colour.png", 2, false, false, false, 0, 0);
  const int32_t a = Sprite_Add("alpha.png", 1, false, false, false, 0, 0);
  ASSERT_GE(c, 0);
  ASSERT_GE(a, 0);
  Sprite_Get(c)->SetAlphaFromSprite(Sprite_Get(a));
  CSprite* s = Sprite_Get(c);
  // The level of the source pixel (its colour's mean) caps the alpha: frame 1 takes frame 0's.
  EXPECT_EQ(Pixel(s, 1, 0, 0) >> 24, (0u + 0u + 7u) / 3);
  EXPECT_EQ(Pixel(s, 1, 1, 1) >> 24, (40u + 40u + 7u) / 3);
  EXPECT_GE(s->textures[1], 0);
  EXPECT_EQ(s->pageEntries[1]->tp, s->textures[1]);
  // Frames still on the file's pages cannot give or take alpha.
  EXPECT_THROW(Sprite_Get(0)->SetAlphaFromSprite(s), KXTSLException);
  EXPECT_THROW(s->SetAlphaFromSprite(Sprite_Get(0)), KXTSLException);
}

TEST_F(SpriteTable, BoxModesRecomputeAndManualBoxesStay) {
  WritePng("box.png", 3, 3, true);
  CSprite* s = Sprite_Get(Sprite_Add("box.png", 1, false, false, false, 0, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bboxLeft, 1.0f);  // column 0 is clear
  s->SetBBox(-4, -4, 40, 40);    // automatic: ignored
  EXPECT_EQ(s->bboxLeft, 1.0f);
  s->SetBBoxMode(3);
  EXPECT_EQ(s->bboxMode, 0);
  s->SetBBoxMode(1);
  EXPECT_EQ(s->bboxLeft, 0.0f);
  EXPECT_EQ(s->bboxRight, 2.0f);
  s->SetBBoxMode(2);
  s->SetBBox(1, 1, 1, 2);
  EXPECT_EQ(s->bboxBottom, 2.0f);
  EXPECT_EQ(s->bboxRight, 1.0f);
  s->SetBBoxMode(0);
  EXPECT_EQ(s->bboxLeft, 1.0f);
  EXPECT_EQ(s->bboxRight, 2.0f);
  EXPECT_EQ(Sprite_GetFrameCount(s->index), 1);
  EXPECT_EQ(Sprite_GetFrameCount(-3), 0);
}

TEST_F(SpriteTable, MergedAndAddedFramesTakeTheDestinationsSize) {
  WritePng("two.png", 4, 2);    // two 2 x 2 frames
  WritePng("three.png", 12, 4);  // three 4 x 4 frames
  const int32_t two = Sprite_Add("two.png", 2, false, false, false, 0, 0);
  const int32_t three = Sprite_Add("three.png", 3, false, false, false, 0, 0);
  CSprite* s = Sprite_Get(two);
  ASSERT_TRUE(s->AppendFrames(Sprite_Get(three)));
  EXPECT_EQ(s->frameCount, 5);
  EXPECT_EQ(s->bitmapCount, 5);
  ASSERT_EQ(s->textureCount, 5);
  for (int32_t f = 2; f < 5; ++f) {
    EXPECT_EQ(s->bitmaps[f]->GetWidth(), 2) << f;
    EXPECT_EQ(s->pageEntries[f]->tp, s->textures[f]) << f;
  }
  EXPECT_EQ(Pixel(s, 3, 1, 1), 0xFF0750F0u);  // the nearest source pixel: (2, 2) of frame 1, strip column 6
  // A frame bigger than the sprite's is resized to it.
  TBitmap* big = Sprite_Get(three)->GetFrameBitmap(0);
  ASSERT_NE(big, nullptr);
  ASSERT_TRUE(s->AddFrameFromBitmap(big, false, false, true));
  delete big;
  EXPECT_EQ(s->frameCount, 6);
  EXPECT_EQ(s->bitmaps[5]->GetWidth(), 2);
  EXPECT_EQ(s->bitmaps[5]->GetHeight(), 2);
  // Frames still on the file's pages cannot be merged.
  EXPECT_THROW(s->AppendFrames(Sprite_Get(0)), KXTSLException);
  EXPECT_THROW(Sprite_Get(0)->AppendFrames(s), KXTSLException);
  EXPECT_EQ(s->frameCount, 6);
}

TEST_F(SpriteTable, FrameBoundsAndCopiesComeFromPagesOrBitmaps) {
  // A file frame's bounds are its kept rectangle inside the frame.
  std::unique_ptr<OpaqueBounds> shifted(Sprite_Get(2)->GetFrameBounds(0));
  EXPECT_EQ(shifted->left, 3.0f);
  EXPECT_EQ(shifted->right, 5.0f);
  EXPECT_EQ(shifted->bottom, 2.0f);
  EXPECT_EQ(Sprite_Get(2)->GetFrameBitmap(0), nullptr);  // no CPU copy of file frames
  WritePng("b.png", 3, 2, true);
  CSprite* s = Sprite_Get(Sprite_Add("b.png", 1, false, false, false, 0, 0));
  std::unique_ptr<OpaqueBounds> b(s->GetFrameBounds(0));  // its own page entry covers the whole frame
  EXPECT_EQ(b->left, 0.0f);
  EXPECT_EQ(b->right, 3.0f);
  std::unique_ptr<OpaqueBounds> outside(s->GetFrameBounds(1));
  EXPECT_EQ(outside->right, 0.0f);
  std::unique_ptr<TBitmap> copy(s->GetFrameBitmap(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 3);
  EXPECT_EQ(s->GetFrameBitmap(-1), nullptr);
}

}  // namespace
