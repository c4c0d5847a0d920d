// Skeleton sprites on a small hand-written skeleton: loading from texts and from a writer-built
// SPRT skeleton block, refusals of broken data, the frame-to-seconds pose table, event frames,
// bounds, and the slots found under a point.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/convert.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "engine/sprites/skeleton_sprite.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "tests/sprites/sprite_fixture.h"

namespace {

std::string Fixture(const char* name) {
  std::ifstream in(std::string(VN_SKELETON_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<CSkeletonSprite> LoadPair(const std::string& json, const std::string& atlas) {
  auto s = std::make_unique<CSkeletonSprite>();
  s->LoadTexts(json.data(), json.size(), atlas.data(), atlas.size(), "");
  return s;
}

std::string Joined(const ConsoleCapture& c) {
  std::string all;
  for (const std::string& l : c.lines()) all += l;
  return all;
}

std::string Str(const RValue* v) {
  return v && v->pRefString && v->pRefString->text ? v->pRefString->text : "";
}

std::vector<std::string> ListTexts(int32_t list) {
  std::vector<std::string> out;
  CDS_List* l = DsList_Find(list);
  for (int32_t i = 0; l && i < l->Count(); ++i) out.push_back(Str(l->GetItem(i)));
  return out;
}

class Skeletons : public ::testing::Test {
 protected:
  void SetUp() override {
    sprite_ = LoadPair(Fixture("pair.json"), Fixture("pair.atlas"));
    ASSERT_TRUE(sprite_->IsValid()) << sprite_->Error();
  }
  void TearDown() override { Sprite_FreeAll(); }
  std::unique_ptr<CSkeletonSprite> sprite_;
  ConsoleCapture debug_{&g_DebugConsole};
  ConsoleCapture release_{&g_ReleaseConsole};
};

TEST_F(Skeletons, HandWrittenSkeletonLoadsWithItsListsAndAtlas) {
  const int32_t list = DsList_Create();
  sprite_->ListAnimations(list);
  EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"walk", "short"}));
  DsList_ClearIndex(list);
  sprite_->ListSkins(list);
  EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"default", "small"}));
  DsList_ClearIndex(list);
  sprite_->ListBones(list);
  EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"root", "arm"}));
  EXPECT_EQ(sprite_->GetAtlasPageCount(), 1);
  const skel::AtlasRegion* front = sprite_->Atlas()->FindRegion("sq_front");
  ASSERT_NE(front, nullptr);
  EXPECT_FLOAT_EQ(front->u, 20.0f / 32);
  EXPECT_FLOAT_EQ(front->u2, 30.0f / 32);
  EXPECT_FLOAT_EQ(front->v2, 10.0f / 32);
  DsList_DestroyAt(list);
}

// Broken or unsupported texts are refused whole with a reason, never half-loaded.
TEST_F(Skeletons, BrokenAndUnsupportedTextsAreRefused) {
  const std::string atlas = Fixture("pair.atlas");
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {"{", "not JSON"},
      {R"({"bones": []})", "at least one bone"},
      {R"({"bones": [{"name": "a"}, {"name": "b", "parent": "zz"}]})", "parent bone not found"},
      {R"({"bones": [{"name": "a"}], "ik": [{"name": "k"}]})", "IK constraints"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": [{"name": "default", "attachments": {"s": {"x": {"path": "missing"}}}}]})", "region not found"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "sq_back",
             "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 7], "vertices": [0, 0, 1, 0, 1, 1]}}}}]})",
       "names no vertex"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "sq_back",
             "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2], "vertices": [1, 9, 0, 0, 1]}}}}]})",
       "bone"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": [{"name": "default", "attachments": {"s": {"p": {"type": "path"}}}}]})", "not read"},
      {R"({"bones": [{"name": "a"}], "animations": {"x": {"deform": {}}}})", "not read"},
      {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0.5}]}}}}})",
       "time order"},
      {R"({"bones": [{"name": "a", "x": "far"}]})", "not a number"},
  };
  for (const Case& c : cases) {
    auto s = LoadPair(c.json, atlas);
    EXPECT_FALSE(s->IsValid()) << c.json;
    EXPECT_EQ(s->Data(), nullptr);
    EXPECT_NE(s->Error().find(c.reason), std::string::npos) << c.json << " -> " << s->Error();
  }
  auto bad = LoadPair(Fixture("pair.json"), "page.png\nsize: 1,1\nr\n  xy: a, b\n");
  EXPECT_FALSE(bad->IsValid());
  EXPECT_NE(bad->Error().find("atlas line 4"), std::string::npos) << bad->Error();
}

// The pose converts frame steps into seconds: a 60-frame, 1-second animation.
TEST_F(Skeletons, FrameStepsBecomeSecondsByTheWrapRules) {
  struct Case {
    const char* what;
    std::vector<float> frames;  // poses in order (after a first pose at frame 0)
    int32_t setDirection;       // steps taken first to set the direction: +1 forward, -1 back
    float lastStep;             // seconds the last pose advanced
    int32_t direction;
  } cases[] = {
      {"forward by one", {1}, 0, 1.0f / 60, 1},
      // A step over the wrap is half the length or more before it is unwrapped: no direction.
      {"wrap from 59 to 0 goes forward one", {59, 0}, 1, 1.0f / 60, 0},
      {"a jump of half the length or more", {10, 40}, 0, 30.0f / 60, 0},
      {"backwards over the wrap", {0, 59}, -1, -1.0f / 60, 0},
      {"0 to 59 without a direction is forward", {0, 59}, 0, 59.0f / 60, 0},
  };
  for (const Case& c : cases) {
    CSkeletonInstance s(sprite_.get());
    ASSERT_TRUE(s.CurrentAnimation());
    ASSERT_EQ(s.CurrentAnimation()->name, "walk");
    s.UpdatePoseWithCount(0, 0, 0, 1, 1, 0, nullptr, 60);
    if (c.setDirection == 1) {
      s.UpdatePoseWithCount(58, 0, 0, 1, 1, 0, nullptr, 60);  // a big jump: direction 0
      s.UpdatePoseWithCount(58.5f, 0, 0, 1, 1, 0, nullptr, 60);
    } else if (c.setDirection == -1) {
      s.UpdatePoseWithCount(1, 0, 0, 1, 1, 0, nullptr, 60);
      s.UpdatePoseWithCount(0.5f, 0, 0, 1, 1, 0, nullptr, 60);
    }
    float before = s.State()->GetCurrent(0)->trackTime;
    for (float f : c.frames) {
      before = s.State()->GetCurrent(0)->trackTime;
      s.UpdatePoseWithCount(f, 0, 0, 1, 1, 0, nullptr, 60);
    }
    EXPECT_NEAR(s.State()->GetCurrent(0)->trackTime - before, c.lastStep, 1e-5) << c.what;
    EXPECT_EQ(s.direction(), c.direction) << c.what;
  }
}

TEST_F(Skeletons, UnchangedPoseWithoutInstanceLeavesTheSkeletonAlone) {
  CSkeletonInstance s(sprite_.get());
  s.UpdatePoseWithCount(30, 10, 20, 1, 1, 0, nullptr, 60);
  skel::Bone* arm = s.Skeleton()->FindBone("arm");
  const float rotation = arm->rotation;
  arm->rotation = 5;  // a pose that changes nothing must not re-apply the animation
  s.UpdatePoseWithCount(30, 10, 20, 1, 1, 0, nullptr, 60);
  EXPECT_EQ(arm->rotation, 5);
  s.UpdatePoseWithCount(31, 10, 20, 1, 1, 0, nullptr, 60);
  EXPECT_NE(arm->rotation, 5);
  EXPECT_NEAR(arm->rotation, rotation + 1.5f, 0.01f);  // 90 degrees over 60 frames
}

TEST_F(Skeletons, AnimationFramesAndEventFramesAtThirtyFramesASecond) {
  CSkeletonInstance s(sprite_.get());
  EXPECT_EQ(s.GetEventFrames("walk", "step"), (std::vector<float>{15}));
  EXPECT_EQ(s.GetAnimationFrames("short"), 15);  // 0.51 s: 15.3 + 0.5 truncated
  EXPECT_EQ(s.GetAnimationFrames("walk"), 30);
  EXPECT_TRUE(s.GetEventFrames("walk", "land").empty());
  EXPECT_NE(Joined(debug_).find("WARNING: Could not find event with name \"land\" in animation \"walk\""),
            std::string::npos);
  EXPECT_TRUE(s.GetEventFrames("fly", "step").empty());
  EXPECT_NE(Joined(debug_).find("WARNING: Could not find animation \"fly\""), std::string::npos);
  EXPECT_EQ(s.GetAnimationDuration("nope"), 0);
}

TEST_F(Skeletons, SetAnimationWithoutMixCutsAndWithMixBlends) {
  CSkeletonInstance s(sprite_.get());
  s.UpdatePoseWithCount(10, 0, 0, 1, 1, 0, nullptr, 60);
  EXPECT_FALSE(s.SetAnimation("short", true, nullptr));
  EXPECT_EQ(s.lastFrame(), 0);
  EXPECT_TRUE(s.dirty);
  s.SetMix("short", "walk", 0.2f);
  EXPECT_TRUE(s.SetAnimation("walk", true, nullptr));
  EXPECT_FALSE(s.SetAnimationExt("short", 1, true, nullptr));
  EXPECT_EQ(s.GetTrackAnimationName(1), "short");
  EXPECT_EQ(s.GetTrackAnimationName(0), "walk");
  EXPECT_EQ(s.GetTrackAnimationName(7), "");
}

TEST_F(Skeletons, BoundsFollowThePoseAndSlotsUnderAPointListTheTopmostFirst) {
  CSkeletonInstance s(sprite_.get());
  CollisionBox box{};
  EXPECT_FALSE(s.GetBoundingBox(&box, 0, 100, 50, 2, 2, 0));  // never posed: no box yet
  s.UpdatePoseWithCount(0, 100, 50, 2, 2, 0, nullptr, 60);
  ASSERT_TRUE(s.GetBoundingBox(&box, 0, 100, 50, 2, 2, 0));
  EXPECT_FLOAT_EQ(box.left, 80);
  EXPECT_FLOAT_EQ(box.top, 30);
  EXPECT_FLOAT_EQ(box.right, 120);
  EXPECT_FLOAT_EQ(box.bottom, 70);
  ASSERT_TRUE(s.GetBoundingBox(&box, 0, 10, 10, 1, 1, 45));
  EXPECT_NEAR(box.right - box.left, 2 * 10 * 1.41421356f, 1e-3);
  EXPECT_EQ(s.GetBoundsCount(), 1);
  std::string name;
  std::vector<float> points;
  EXPECT_TRUE(s.GetBounds(0, &name, &points));
  EXPECT_EQ(name, "hitbox");
  EXPECT_EQ(points.size(), 8u);
  EXPECT_FALSE(s.GetBounds(1, &name, &points));

  CollisionPose pose{};
  pose.x = 100;
  pose.y = 50;
  pose.xscale = pose.yscale = 1;
  EXPECT_TRUE(s.CollidePoint(pose, 105, 45));
  EXPECT_FALSE(s.CollidePoint(pose, 111, 50));
  EXPECT_TRUE(s.CollideLine(pose, 0, 50, 200, 50));
  EXPECT_FALSE(s.CollideRectangle(pose, 95, 45, 105, 55));  // inside, crossing no edge
  EXPECT_TRUE(s.CollideRectangle(pose, 105, 45, 130, 55));

  const int32_t list = DsList_Create();
  sprite_->FindSlotsAtPoint(nullptr, nullptr, nullptr, nullptr, 0, 100, 50, 1, 1, 0, 101, 51, list);
  EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"hit", "front", "back"}));
  sprite_->FindSlotsAtPoint(nullptr, nullptr, nullptr, nullptr, 0, 100, 50, 1, 1, 0, 108, 50, list);
  EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"hit", "back"}));
  DsList_DestroyAt(list);
}

TEST_F(Skeletons, SlotColoursSkinsAndSlotData) {
  CSkeletonInstance s(sprite_.get());
  EXPECT_EQ(s.GetSlotColour("front"), 0xFF0000FFu);
  EXPECT_EQ(s.GetSlotColour("nope"), 0xFFFFFFFFu);
  EXPECT_EQ(s.GetSkinName(), "default");
  CSkeletonSkin* both = s.CreateSkin("both", {"default", "missing", "small"});
  EXPECT_NE(Joined(debug_).find("Skin missing not found in skeleton"), std::string::npos);
  EXPECT_NE(both->skin->GetAttachment(2, "hitbox"), nullptr);
  s.SetSkin(both);
  s.SetSkin(both);
  EXPECT_EQ(both->wearers, 1);
  EXPECT_EQ(s.GetSkinName(), "both");
  s.SetSkinByName("small");
  EXPECT_EQ(both->wearers, 0);
  EXPECT_EQ(s.GetSkinName(), "small");
  const int32_t list = DsList_Create();
  s.SetSlotAttachment("front", nullptr, false);
  s.ListSlotData(list);
  CDS_List* l = DsList_Find(list);
  ASSERT_EQ(l->Count(), 3);
  CDS_Map* m = DsMap_Get(static_cast<int32_t>(RValueToReal(l->GetItem(1))));
  ASSERT_NE(m, nullptr);
  RValue key;
  RValueInitString(&key, "attachment");
  EXPECT_EQ(Str(&m->FindEntry(&key)->value), "(none)");
  RValueFree(&key);
}

// A copy takes the source's track 0 animation, skin, custom attachments and what its slots show,
// its mixes, its collision flag and its pose.
TEST_F(Skeletons, CopyTakesAnimationSkinAttachmentsMixesAndPose) {
  CSkeletonInstance s(sprite_.get());
  s.SetAnimation("short", true, nullptr);
  s.SetAnimationExt("walk", 1, true, nullptr);
  s.SetSkinByName("small");
  s.SetMix("short", "walk", 0.25f);
  s.AddRegionAttachment("patch", "patch", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0, skel::Color{}, false);
  s.SetSlotAttachment("back", "patch", true);
  s.SetSlotAttachment("front", nullptr, false);
  s.drawCollision = true;
  s.UpdatePose(10, 50, 60, 2, 2, 0, nullptr, nullptr);

  CSkeletonInstance c(nullptr);
  c.CopyFrom(s);
  EXPECT_EQ(c.GetTrackAnimationName(0), "short");
  EXPECT_EQ(c.GetTrackAnimationName(1), "");  // only track 0 is copied
  EXPECT_EQ(c.GetSkinName(), "small");
  EXPECT_EQ(c.GetSlotAttachmentName("back"), "patch");
  EXPECT_EQ(c.GetSlotAttachmentName("front"), "sq_front");  // shows nothing in the source: left as set up
  EXPECT_TRUE(c.drawCollision);
  EXPECT_EQ(c.lastFrame(), 10);
  EXPECT_EQ(c.direction(), 0);
  EXPECT_FALSE(c.dirty);
  EXPECT_EQ(c.Skeleton()->x, 50);
  EXPECT_EQ(c.Skeleton()->y, 60);
  // Posed again from frame 0 to the source's frame: the same place.
  EXPECT_NE(s.Skeleton()->FindBone("root")->worldX, 50);
  EXPECT_NEAR(c.Skeleton()->FindBone("root")->worldX, s.Skeleton()->FindBone("root")->worldX, 1e-4);
  EXPECT_TRUE(c.SetAnimation("walk", true, nullptr));  // the mix came along
  s.DestroyAttachment("patch");
  EXPECT_NE(c.FindAttachment("back", "patch", true), nullptr);  // the copy owns its own
}

// A skeleton block in a writer-built SPRT record: stored scrambled, unscrambled into a copy.
std::string BlockDescription(uint32_t version, const std::string& json, const std::string& atlas) {
  auto quote = [](const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') q += '\\';
      if (c == '\n') q += "\\n";
      else q += c;
    }
    return q + "\"";
  };
  return R"({"page_entries": [{"w": 32, "h": 32}], "sprites": [{"name": "spr_skel", "kind": 2, "pages": [0],
    "skeleton": {"version": )" + std::to_string(version) + R"(, "json": )" + quote(json) + R"(, "atlas": )" +
         quote(atlas) + R"(, "pages": [[32, 32]]}}]})";
}

TEST_F(Skeletons, BlockInASprtRecordUnscramblesIntoACopyAndLoads) {
  for (uint32_t version : {1u, 2u}) {
    spritetest::DataFile f;
    ASSERT_TRUE(f.Build(BlockDescription(version, Fixture("pair.json"), Fixture("pair.atlas"))));
    const std::vector<uint8_t> before = f.bytes;
    ASSERT_TRUE(f.Load());
    CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SPRITE_KIND_SKELETON);
    ASSERT_NE(s->skeleton, nullptr) << Joined(release_);
    EXPECT_TRUE(s->skeleton->IsValid());
    EXPECT_EQ(s->frameCount, SPRITE_SKELETON_FRAMES);
    EXPECT_EQ(s->skeleton->Atlas()->pages[0]->width, 32);
    EXPECT_EQ(Sprite_GetFrameCount(0), 30);  // the first animation: 1 s at 30 frames a second
    EXPECT_EQ(f.bytes, before);  // the data file is not written to
    const std::string file(f.bytes.begin(), f.bytes.end());
    EXPECT_EQ(file.find("\"bones\""), std::string::npos);  // the texts are stored scrambled
    Sprite_FreeAll();
  }
}

TEST_F(Skeletons, BrokenBlocksAreRefusedOrReportedWithoutReadingPastTheChunk) {
  {
    spritetest::DataFile f;
    ASSERT_TRUE(f.Build(BlockDescription(4, Fixture("pair.json"), Fixture("pair.atlas"))));
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(Sprite_Get(0)->skeleton, nullptr);
    EXPECT_NE(Joined(release_).find("Spine Error Detected: spr_skel - skeleton data version 4 is not read"),
              std::string::npos);
    Sprite_FreeAll();
  }
  {
    spritetest::DataFile f;
    ASSERT_TRUE(f.Build(BlockDescription(2, "{\"bones\": 1}", Fixture("pair.atlas"))));
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(Sprite_Get(0)->skeleton, nullptr);
    EXPECT_NE(Joined(release_).find(std::string(77, '!')), std::string::npos);
    Sprite_FreeAll();
  }
  // Lengths and page counts past the chunk.
  for (int field : {0, 1, 2}) {
    spritetest::DataFile f;
    ASSERT_TRUE(f.Build(BlockDescription(2, Fixture("pair.json"), Fixture("pair.atlas"))));
    const uint32_t block = f.Record(0) + 60 + 24 + 8;  // past the extended header and page list
    ASSERT_EQ(spritetest::Word(f.bytes, block), 2u);
    const size_t at = field == 0 ? block + 8 : field == 1 ? block + 12 : block + 16;
    spritetest::PutWord(&f.bytes, at, field == 2 ? 0x10000000u : 0xFFFFFF00u);
    EXPECT_FALSE(f.Load()) << field;
    Sprite_FreeAll();
  }
}

}  // namespace
