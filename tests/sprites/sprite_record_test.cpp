// SPRT records read through the sprite table: the old and extended forms with their defaults,
// page entries and stored masks, cull radii, and broken records refused without reading outside
// the chunk.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/anim/sequence.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "tests/sprites/sprite_fixture.h"

namespace {

using spritetest::DataFile;
using spritetest::PutWord;
using spritetest::Word;

// spr_old: old form, 4 frames (the third without a page entry), one mask for all of them.
// spr_ext: extended form, 2 frames with a mask each, its own speed. Slot 1 is empty.
std::string Description(int majorVersion = 2) {
  const std::string oneMask = "80" + std::string(254, '0');  // 32 x 32: only pixel (0, 0) is set
  return R"({"header": {"major_version": )" + std::to_string(majorVersion) + R"(},
    "page_entries": [{"w": 32, "h": 32}, {"x": 32, "w": 32, "h": 32}, {"w": 10, "h": 2}, {"y": 32, "w": 32, "h": 32}],
    "sprites": [
      {"name": "spr_old", "form": "old", "width": 32, "height": 32, "origin": [16, 16], "bbox": [1, 2, 30, 29],
       "collision": 2, "transparent": false, "smooth": true, "preload": false, "bbox_mode": 2,
       "frames": [0, 1, null, 3], "masks": [")" + oneMask + R"("]},
      null,
      {"name": "spr_ext", "width": 10, "height": 2, "speed": 12.5, "speed_type": 1, "frames": [2, 2],
       "masks": [["1000000011", "0000000001"], ["0000000000", "0100000000"]]}]})";
}

class SpriteRecords : public ::testing::Test {
 protected:
  void TearDown() override { Sprite_FreeAll(); }
  ConsoleCapture errors_{&g_ErrorConsole};
  ConsoleCapture release_{&g_ReleaseConsole};
};

TEST_F(SpriteRecords, OldAndExtendedRecordsLoadWithTheirFieldsAndDefaults) {
  DataFile f;
  ASSERT_TRUE(f.Build(Description()));
  ASSERT_TRUE(f.Load());
  ASSERT_EQ(Sprite_Count(), 3);
  EXPECT_EQ(Sprite_CountExisting(), 2);

  CSprite* old = Sprite_Get(0);
  ASSERT_NE(old, nullptr);
  EXPECT_STREQ(old->name, "spr_old");
  EXPECT_EQ(old->index, 0);
  EXPECT_EQ(old->kind, SPRITE_KIND_BITMAP);
  EXPECT_EQ(old->width, 32);
  EXPECT_EQ(old->height, 32);
  EXPECT_EQ(old->frameCount, 4);
  EXPECT_EQ(old->originX, 16);
  EXPECT_EQ(old->originY, 16);
  EXPECT_EQ(old->bboxLeft, 1.0f);
  EXPECT_EQ(old->bboxTop, 2.0f);
  EXPECT_EQ(old->bboxRight, 30.0f);
  EXPECT_EQ(old->bboxBottom, 29.0f);
  EXPECT_EQ(old->precise, 0);
  EXPECT_EQ(old->rotatedRectMask, 1);
  EXPECT_EQ(old->transparent, 0);
  EXPECT_EQ(old->smooth, 1);
  EXPECT_EQ(old->preload, 0);
  EXPECT_EQ(old->bboxMode, 2);
  EXPECT_EQ(old->playbackSpeed, 30.0f);  // old records keep the defaults
  EXPECT_EQ(old->playbackSpeedType, 0);
  EXPECT_EQ(old->cullRadius, 23);        // ceil(sqrt(16^2 + 16^2))
  // Page entries point into the file; an offset of 0 gives none; frames wrap from the end.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(old->pageEntries[0]), f.bytes.data() + f.Entry(0));
  EXPECT_EQ(old->pageEntries[2], nullptr);
  EXPECT_EQ(old->GetFramePageEntry(-1), old->pageEntries[3]);
  EXPECT_EQ(old->GetFramePageEntry(5), old->pageEntries[1]);
  EXPECT_FALSE(old->pageEntriesOwned);
  // One stored mask serves every frame.
  EXPECT_EQ(old->fileMaskCount, 1);
  EXPECT_EQ(old->maskPerFrame, 0);
  for (int32_t frame : {0, 3, -1}) {
    const uint8_t* m = old->GetMask(frame);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(old->MaskBitSet(0, 0, m));
    EXPECT_FALSE(old->MaskBitSet(1, 0, m));
  }

  CSprite* ext = Sprite_Get(2);
  ASSERT_NE(ext, nullptr);
  EXPECT_STREQ(ext->name, "spr_ext");
  EXPECT_EQ(ext->frameCount, 2);  // read from the body in newer files
  EXPECT_EQ(ext->playbackSpeed, 12.5f);
  EXPECT_EQ(ext->playbackSpeedType, 1);
  EXPECT_EQ(ext->precise, 1);
  EXPECT_EQ(ext->maskPerFrame, 1);
  // Pixels 8 and 9 of a 10-wide row are bits 7 and 6 of the row's second byte.
  const uint8_t* m0 = ext->GetMask(0);
  ASSERT_NE(m0, nullptr);
  EXPECT_EQ(m0[0], 0x80);
  EXPECT_EQ(m0[1], 0xC0);
  EXPECT_TRUE(ext->MaskBitSet(9, 1, m0));
  EXPECT_FALSE(ext->MaskBitSet(8, 1, m0));
  const uint8_t* m1 = ext->GetMask(1);
  EXPECT_EQ(m1, m0 + 4);
  EXPECT_TRUE(ext->MaskBitSet(1, 1, m1));
  EXPECT_EQ(ext->GetMask(-1), m1);

  // Names and empty slots.
  EXPECT_EQ(Sprite_FindByName("spr_ext"), 2);
  EXPECT_EQ(Sprite_FindByName("spr_old"), 0);
  EXPECT_EQ(Sprite_FindByName("spr_none"), -1);
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_EQ(Sprite_Get(1), nullptr);
  EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
  EXPECT_STREQ(Sprite_GetName(7), "<undefined>");
  EXPECT_EQ(Sprite_Get(-1), nullptr);
}

TEST_F(SpriteRecords, AnExtendedRecordOfAnOlderFileHasNoSpeedAndNoFrames) {
  DataFile f;
  ASSERT_TRUE(f.Build(R"({"header": {"major_version": 1}, "sprites": [
      {"name": "a", "width": 4, "height": 4, "version": 3, "masks": []}]})"));
  ASSERT_TRUE(f.Load(false));
  CSprite* s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frameCount, 0);
  EXPECT_EQ(s->playbackSpeed, 30.0f);
  EXPECT_EQ(s->fileMasks, nullptr);
  EXPECT_EQ(s->nineSliceOffset, 0u);
}

TEST_F(SpriteRecords, EveryRecordVersionFindsItsBodyAfterTheFieldsItHas) {
  // Version 1 has no sequence offset, version 2 no nine-slice offset; 3 and later have both.
  for (uint32_t version : {0u, 1u, 2u, 3u, 4u}) {
    DataFile f;
    ASSERT_TRUE(f.Build(R"({"page_entries": [{"w": 2, "h": 2}], "sprites": [{"name": "s", "width": 2, "height": 2,
        "version": )" + std::to_string(version) + R"(, "speed": 8, "frames": [0, 0, 0], "masks": [["10", "01"]])" +
                        (version > 2 ? R"(, "nine_slice": {"left": 1})" : "") + "}]}"));
    ASSERT_TRUE(f.Load()) << version;
    CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 3) << version;
    EXPECT_EQ(s->playbackSpeed, 8.0f) << version;
    EXPECT_EQ(s->maskPerFrame, 0) << version;
    ASSERT_NE(s->GetMask(2), nullptr) << version;
    EXPECT_TRUE(s->MaskBitSet(1, 1, s->GetMask(2))) << version;
    EXPECT_EQ(s->nineSliceOffset != 0, version > 2) << version;
    EXPECT_EQ(s->sequenceOffset, 0u) << version;
  }
}

TEST_F(SpriteRecords, CullRadiusEnclosesEveryCornerFromTheOrigin) {
  struct Case {
    int32_t w, h, ox, oy, radius;
  };
  for (const Case c : {Case{32, 32, 16, 16, 23}, Case{32, 32, 0, 0, 46}, Case{10, 2, 0, 1, 11}, Case{1, 1, 0, 0, 2},
                       Case{4, 4, -3, 0, 9}}) {
    CSprite s;
    s.width = c.w;
    s.height = c.h;
    s.originX = c.ox;
    s.originY = c.oy;
    s.ComputeCullRadius();
    EXPECT_EQ(s.cullRadius, c.radius) << c.w << "x" << c.h << " at " << c.ox << "," << c.oy;
  }
}

TEST_F(SpriteRecords, VectorAndSkeletonRecordsKeepTheirPagesAndKind) {
  DataFile f;
  ASSERT_TRUE(f.Build(R"({"page_entries": [{"w": 4, "h": 4}, {"w": 8, "h": 8}],
    "sprites": [
      {"name": "vec", "kind": 1, "pages": [1, 0], "vector": {"version": 8}},
      {"name": "skel", "kind": 2, "pages": [1], "body": [2, 0, 4, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8]}]})"));
  ASSERT_TRUE(f.Load());
  CSprite* vec = Sprite_Get(0);
  ASSERT_NE(vec, nullptr);
  EXPECT_EQ(vec->kind, SPRITE_KIND_VECTOR);
  EXPECT_EQ(vec->vectorFromRecord, 1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(vec->pageEntries[0]), f.bytes.data() + f.Entry(1));
  EXPECT_EQ(vec->GetFrameTextureId(0), -1);
  CSprite* skel = Sprite_Get(1);
  ASSERT_NE(skel, nullptr);
  EXPECT_EQ(skel->kind, SPRITE_KIND_SKELETON);
  EXPECT_EQ(skel->frameCount, SPRITE_SKELETON_FRAMES);
  EXPECT_EQ(skel->skeleton, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(skel->pageEntries[0]), f.bytes.data() + f.Entry(1));
}

TEST_F(SpriteRecords, BrokenRecordsAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    const char* reason;
    std::function<void(DataFile&)> damage;
  };
  const std::vector<Case> cases = {
      {"frame offset inside an entry", "frame offset names no TPAG entry",
       [](DataFile& f) { PutWord(&f.bytes, f.Record(2) + 88, f.Entry(2) + 2); }},
      {"frame offset past the file", "frame offset names no TPAG entry",
       [](DataFile& f) { PutWord(&f.bytes, f.Record(0) + 60, 0xFFFFFFF0u); }},
      {"name past the file", "sprite name outside the file", [](DataFile& f) { PutWord(&f.bytes, f.Record(0), f.size); }},
      {"record past the chunk", "record outside the chunk",
       [](DataFile& f) { PutWord(&f.bytes, f.sprt.offset + 4, f.sprt.offset + f.sprt.size - 8); }},
      {"record before the chunk", "record outside the chunk", [](DataFile& f) { PutWord(&f.bytes, f.sprt.offset + 4, 8); }},
      {"sprite count", "more sprites than the chunk holds", [](DataFile& f) { PutWord(&f.bytes, f.sprt.offset, 1u << 30); }},
      {"frame count", "more frames than the chunk holds",
       [](DataFile& f) { PutWord(&f.bytes, f.Record(2) + 84, 0x10000000u); }},
      {"negative frame count", "negative frame count",
       [](DataFile& f) { PutWord(&f.bytes, f.Record(0) + 56, 0xFFFFFFFEu); }},
      {"mask count", "masks pass the end of the chunk",
       [](DataFile& f) { PutWord(&f.bytes, f.Record(2) + 96, 0x7FFFFFFFu); }},
      {"mask size overflowing", "masks pass the end of the chunk",
       [](DataFile& f) {
         PutWord(&f.bytes, f.Record(2) + 4, 0x7FFFFFFFu);
         PutWord(&f.bytes, f.Record(2) + 8, 0x7FFFFFFFu);
       }},
      {"masks of no pixels", "masks of a frame without pixels", [](DataFile& f) { PutWord(&f.bytes, f.Record(2) + 4, 0); }},
      {"sprite kind", "unknown sprite kind", [](DataFile& f) { PutWord(&f.bytes, f.Record(2) + 64, 3); }},
      {"nine-slice offset", "nine-slice settings outside the file",
       [](DataFile& f) { PutWord(&f.bytes, f.Record(2) + 80, f.size - 8); }},
  };
  for (const Case& c : cases) {
    DataFile f;
    ASSERT_TRUE(f.Build(Description()));
    ASSERT_EQ(Word(f.bytes, f.Record(2) + 56), 0xFFFFFFFFu);  // the offsets above assume the extended form
    c.damage(f);
    errors_.console.lines.clear();
    EXPECT_FALSE(f.Load()) << c.what;
    ASSERT_EQ(errors_.lines().size(), 1u) << c.what;
    EXPECT_EQ(errors_.lines()[0], std::string("Broken data file: chunk SPRT: ") + c.reason + "\n") << c.what;
    EXPECT_EQ(Sprite_Count(), 0) << c.what;
    EXPECT_EQ(Sprite_FindByName("spr_old"), -1) << c.what;
  }
}

TEST_F(SpriteRecords, AnEmbeddedSequenceGivesTheSpriteItsOriginAndIsCheckedAgainstTheFile) {
  std::string description = Description();
  const std::string at = R"("name": "spr_ext",)";
  description.replace(description.find(at), at.size(),
                      at + R"( "sequence": {"name": "frames", "xorigin": 3, "yorigin": -2, "length": 2, "tracks": [
                                {"type": "SpriteFramesTrack", "name": "f", "keyframes": [
                                  {"frame": 1, "channels": [{"channel": 0, "image": 1}]}]}]},)");
  DataFile f;
  ASSERT_TRUE(f.Build(description));
  ASSERT_TRUE(f.Load());
  CSprite* s = Sprite_Get(2);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->sequence, nullptr);
  EXPECT_EQ(s->sequence->name, "frames");
  EXPECT_EQ(s->originX, 3);
  EXPECT_EQ(s->originY, -2);
  ASSERT_NE(s->sequence->tracks.front, nullptr);
  EXPECT_EQ(s->sequence->tracks.front->type, TRACK_SPRITE_FRAMES);
  EXPECT_EQ(SequenceManager_FindSequence("frames"), nullptr);  // not in the sequence table
  EXPECT_EQ(Sprite_Get(0)->sequence, nullptr);
  Sprite_FreeAll();

  // The track's keyframe count made to run past the file: the whole chunk is refused.
  DataFile broken;
  ASSERT_TRUE(broken.Build(description));
  const uint32_t embedded = Word(broken.bytes, broken.Record(2) + 76);
  ASSERT_NE(embedded, 0u);
  PutWord(&broken.bytes, embedded + 4 + 40 + 32, 0x10000000u);
  errors_.console.lines.clear();
  EXPECT_FALSE(broken.Load());
  ASSERT_EQ(errors_.lines().size(), 1u);
  EXPECT_EQ(errors_.lines()[0], "Broken data file: chunk SPRT: embedded sequence does not fit the file\n");
  EXPECT_EQ(Sprite_Count(), 0);
}

}  // namespace
