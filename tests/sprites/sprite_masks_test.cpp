// Collision masks: the bit layout, which mask serves a frame, run-length masks decoded exactly
// up to the frame's last pixel, and precise masks built from frame alpha.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/texture_table.h"
#include "engine/sprites/sprite.h"

namespace {

// A bitmap whose pixels have alpha 255 where the text row has '#', 0 elsewhere.
CBitmap32* Picture(const std::vector<const char*>& rows) {
  const auto h = static_cast<int32_t>(rows.size());
  const auto w = static_cast<int32_t>(std::strlen(rows[0]));
  TBitmap* t = TBitmap_New();
  t->SetFormat(7);
  t->SetWidth(w);
  t->SetHeight(h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    t->Lock(y, &row, nullptr);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t px = rows[y][x] == '#' ? 0xFF336699u : 0x00336699u;
      std::memcpy(row + 4 * x, &px, 4);
    }
  }
  CBitmap32* b = CBitmap32::FromBitmap32(t, false, false);
  delete t;
  return b;
}

class SpriteMasks : public ::testing::Test {
 protected:
  void TearDown() override { GR_Texture_FreeAll(); }  // the frames' textures
};

std::vector<std::string> Bits(const CSprite& s, const uint8_t* mask) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < s.height; ++y) {
    std::string r;
    for (int32_t x = 0; x < s.width; ++x) r += s.MaskBitSet(x, y, mask) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

TEST_F(SpriteMasks, BitsRunRowByRowWithTheLeftmostPixelInTheTopBit) {
  CSprite s;
  s.width = 10;
  s.height = 2;
  const uint8_t bits[4] = {0x01, 0xC0, 0x80, 0x40};  // pixels 7, 8, 9 of row 0; 0 and 9 of row 1
  EXPECT_EQ(s.MaskByteSize(), 4);
  EXPECT_EQ(Bits(s, bits), (std::vector<std::string>{".......###", "#........#"}));
  EXPECT_TRUE(s.MaskBitSet(3, 1, nullptr));  // no mask: the whole box is solid
}

TEST_F(SpriteMasks, EachFrameFindsItsMaskWrappingFromTheEnd) {
  CSprite s;
  s.width = 8;
  s.height = 1;
  s.frameCount = 4;
  uint8_t stored[4] = {1, 2, 3, 4};
  s.fileMasks = stored;
  s.fileMaskCount = 4;
  EXPECT_EQ(s.GetMask(-1), stored + 3);
  EXPECT_EQ(s.GetMask(6), stored + 2);
  s.maskPerFrame = 0;
  EXPECT_EQ(s.GetMask(3), stored);
  // Runtime masks take precedence over stored ones.
  const uint8_t* streams[4];
  uint32_t lengths[4];
  const uint8_t run[1] = {0x87};
  for (int i = 0; i < 4; ++i) {
    streams[i] = run;
    lengths[i] = 1;
  }
  ASSERT_TRUE(s.DecodeRunLengthMasks(streams, lengths, 4));
  EXPECT_EQ(s.GetMask(-1), s.masks[0].bits);  // maskPerFrame 0: mask 0 for every frame
  s.maskPerFrame = 1;
  EXPECT_EQ(s.GetMask(-1), s.masks[3].bits);
  s.fileMasks = nullptr;
}

TEST_F(SpriteMasks, RunLengthMasksDecodeExactlyTheFramesPixels) {
  struct Case {
    const char* what;
    int32_t w, h;
    std::vector<uint8_t> stream;
    std::vector<std::string> bits;
    bool complete;
  };
  const std::vector<Case> cases = {
      {"four set, two clear, across the row end", 3, 2, {0x83, 0x01}, {"###", "#.."}, true},
      {"runs longer than the frame stop at its last pixel", 2, 2, {0x80, 0xFF, 0xFF, 0xFF}, {"##", "##"}, true},
      {"a stream that ends early leaves the rest clear", 4, 2, {0x82}, {"###.", "...."}, false},
      {"columns past the width stay clear", 9, 1, {0x88}, {"#########"}, true},
  };
  for (const Case& c : cases) {
    CSprite s;
    s.width = c.w;
    s.height = c.h;
    const uint8_t* stream = c.stream.data();
    const auto length = static_cast<uint32_t>(c.stream.size());
    EXPECT_EQ(s.DecodeRunLengthMasks(&stream, &length, 1), c.complete) << c.what;
    ASSERT_EQ(s.maskCount, 1) << c.what;
    EXPECT_EQ(Bits(s, s.masks[0].bits), c.bits) << c.what;
    if (c.w == 9) {
      EXPECT_EQ(s.masks[0].bits[1], 0x80) << c.what;  // bits of columns 9..15 are 0
    }
  }
  // Only precise sprites keep decoded masks.
  CSprite rect;
  rect.width = rect.height = 2;
  rect.precise = 0;
  const uint8_t run[1] = {0x83};
  const uint8_t* stream = run;
  const uint32_t length = 1;
  EXPECT_TRUE(rect.DecodeRunLengthMasks(&stream, &length, 1));
  EXPECT_EQ(rect.masks, nullptr);
}

TEST_F(SpriteMasks, PreciseMasksComeFromEachFramesAlpha) {
  CSprite s;
  CBitmap32* frame = Picture({"#..#", ".##.", "...."});
  ASSERT_TRUE(s.CreateFromBitmap(frame, true, true, false, false, 0, 0));
  delete frame;
  ASSERT_EQ(s.maskCount, 1);
  EXPECT_TRUE(s.masksOwned);
  EXPECT_EQ(Bits(s, s.GetMask(0)), (std::vector<std::string>{"#..#", ".##.", "...."}));
  // The automatic box covers the opaque pixels.
  EXPECT_EQ(s.bboxLeft, 0.0f);
  EXPECT_EQ(s.bboxTop, 0.0f);
  EXPECT_EQ(s.bboxRight, 3.0f);
  EXPECT_EQ(s.bboxBottom, 1.0f);
  // Not precise, or not transparent: no masks.
  for (bool precise : {false, true}) {
    CSprite t;
    CBitmap32* f = Picture({"#."});
    t.CreateFromBitmap(f, precise, !precise, false, false, 0, 0);
    delete f;
    EXPECT_EQ(t.masks, nullptr) << precise;
  }
}

TEST_F(SpriteMasks, AFrameWithNoOpaquePixelGivesTheEmptyAutomaticBox) {
  CSprite s;
  CBitmap32* frame = Picture({"..", ".."});
  s.CreateFromBitmap(frame, false, true, false, false, 0, 0);
  delete frame;
  EXPECT_EQ(s.bboxLeft, 1.0f);
  EXPECT_EQ(s.bboxTop, 1.0f);
  EXPECT_EQ(s.bboxRight, 0.0f);
  EXPECT_EQ(s.bboxBottom, 0.0f);
}

CSprite* TwoFrames(CBitmap32* a, CBitmap32* b) {
  auto* s = new CSprite();
  s->CreateFromBitmap(a, true, true, false, false, 0, 0);
  // A second frame the way run-time sprites hold them, then its textures and pages made again.
  s->bitmaps = static_cast<CBitmap32**>(MemoryManager_Realloc(s->bitmaps, 2 * sizeof(CBitmap32*), __FILE__, __LINE__));
  s->bitmaps[1] = CBitmap32::CopyOf(b);
  s->bitmapCount = s->frameCount = 2;
  s->CreateFrameTextures();
  s->CreateFramePageEntries();
  delete a;
  delete b;
  return s;
}

TEST_F(SpriteMasks, CollisionMaskBoxesFollowTheirMode) {
  const float wide[4] = {-5, -5, 1000, 1000};
  CSprite* s = TwoFrames(Picture({"....", ".#..", "...."}), Picture({"....", "....", "..#."}));
  s->SetCollisionMask(true, 2, wide, 1, 0);
  EXPECT_EQ(s->bboxMode, 2);
  EXPECT_EQ(s->bboxLeft, 0.0f);
  EXPECT_EQ(s->bboxTop, 0.0f);
  EXPECT_EQ(s->bboxRight, 3.0f);
  EXPECT_EQ(s->bboxBottom, 2.0f);
  EXPECT_EQ(s->masks, nullptr);  // a rectangle has no mask bits
  // Automatic: every frame's pixels above the tolerance; none above 255 gives the empty box.
  s->SetCollisionMask(true, 0, wide, 0, 0);
  EXPECT_EQ(s->bboxLeft, 1.0f);
  EXPECT_EQ(s->bboxTop, 1.0f);
  EXPECT_EQ(s->bboxRight, 2.0f);
  EXPECT_EQ(s->bboxBottom, 2.0f);
  // Each owned page entry was cut to its frame's visible pixel.
  EXPECT_EQ(s->pageEntries[1]->xOffset, 2);
  EXPECT_EQ(s->pageEntries[1]->yOffset, 2);
  EXPECT_EQ(s->pageEntries[1]->cropWidth, 1);
  ASSERT_EQ(s->maskCount, 2);
  EXPECT_EQ(Bits(*s, s->masks[1].bits), (std::vector<std::string>{"....", "....", "..#."}));
  s->SetCollisionMask(true, 0, wide, 0, 255u << 24);
  EXPECT_EQ(s->bboxLeft, 0.0f);
  EXPECT_EQ(s->bboxRight, 0.0f);
  EXPECT_EQ(s->bboxBottom, 0.0f);
  delete s;
}

TEST_F(SpriteMasks, ShapesFillTheBoxAndJoinFrameZeroUnlessSeparate) {
  CBitmap32* blank = Picture({"..........", "..........", "..........", "..........", "..........",
                              "..........", "..........", "..........", "..........", ".........#"});
  CSprite* s = TwoFrames(blank, CBitmap32::CopyOf(blank));
  const float box[4] = {0, 0, 9, 9};
  s->SetCollisionMask(false, 2, box, 2, 0);
  ASSERT_EQ(s->maskCount, 2);
  // cx = cy = 4.5 and half sizes of 5: (0, 4) is inside, the corner (0, 0) is not.
  EXPECT_TRUE(s->MaskBitSet(0, 4, s->masks[0].bits));
  EXPECT_FALSE(s->MaskBitSet(0, 0, s->masks[0].bits));
  EXPECT_TRUE(s->MaskBitSet(4, 0, s->masks[0].bits));
  s->SetCollisionMask(true, 2, box, 3, 0);
  EXPECT_FALSE(s->MaskBitSet(0, 4, s->masks[0].bits));  // |-0.9| + |-0.1| is not below 1
  EXPECT_TRUE(s->MaskBitSet(1, 4, s->masks[0].bits));
  EXPECT_TRUE(s->MaskBitSet(4, 4, s->masks[1].bits));
  EXPECT_FALSE(s->MaskBitSet(1, 1, s->masks[1].bits));
  delete s;
  // Precise, not separate: mask 1 is frame 1's shape together with frame 0's.
  CSprite* p = TwoFrames(Picture({"#...", "...."}), Picture({"....", "...#"}));
  p->SetCollisionMask(false, 1, box, 0, 0);
  EXPECT_EQ(Bits(*p, p->masks[0].bits), (std::vector<std::string>{"#...", "...."}));
  EXPECT_EQ(Bits(*p, p->masks[1].bits), (std::vector<std::string>{"#...", "...#"}));
  p->SetCollisionMask(false, 1, box, 7, 0);  // unknown shapes: every bit clear
  EXPECT_EQ(Bits(*p, p->masks[1].bits), (std::vector<std::string>{"....", "...."}));
  delete p;
}

TEST_F(SpriteMasks, DataFileFramesKeepTheirStoredMasks) {
  CSprite s;
  s.width = s.height = 8;
  s.frameCount = 1;
  TPageEntry entry{};
  s.pageEntries = static_cast<TPageEntry**>(MemoryManager_Alloc(sizeof(TPageEntry*), __FILE__, __LINE__, false));
  s.pageEntries[0] = &entry;  // not owned: as read from a file
  s.pageEntryArrayCount = 1;
  uint8_t stored[8] = {0xFF};
  s.fileMasks = stored;
  s.fileMaskCount = 1;
  const float box[4] = {0, 0, 3, 3};
  s.SetCollisionMask(true, 2, box, 0, 0);
  EXPECT_EQ(s.masks, nullptr);
  EXPECT_EQ(s.GetMask(0), stored);
  EXPECT_EQ(s.bboxMode, 0);  // nothing else changed
}

}  // namespace
