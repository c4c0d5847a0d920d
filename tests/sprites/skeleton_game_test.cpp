// Skeleton instances in whole runs of a writer-built game: the box and place_meeting follow the
// pose the instance's image index gives, animation events hand their map over in event_data, and
// the skeleton built-ins act on the calling instance's own state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/ds_map.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/instances/instance.h"
#include "tests/sprites/builtin_calls.h"
#include "tests/sprites/skeleton_game.h"
#include "tools/harness/harness.h"

namespace {

using spritetest::Call;
using spritetest::Num;
using spritetest::Str;
using vnharness::Harness;

CInstance* Find(int32_t id) {
  for (CInstance* in : Harness::Instances())
    if (in->id == id) return in;
  return nullptr;
}

std::string Text(const RValue& v) {
  return RValueKindOf(&v) == RVK_STRING && v.pRefString && v.pRefString->text ? v.pRefString->text : "";
}

double Number(const RValue& v) {
  return RValueKindOf(&v) == RVK_NUMBER || RValueKindOf(&v) == RVK_BOOL ? v.val : -999;
}

// Calls a built-in as the instance would and keeps its number.
double On(CInstance* self, const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args), self);
  const double v = Number(r);
  RValueDestroy(&r);
  return v;
}

std::string TextOn(CInstance* self, const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args), self);
  std::string s = Text(r);
  RValueDestroy(&r);
  return s;
}

std::vector<double> NumbersOn(CInstance* self, const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args), self);
  std::vector<double> out;
  if (RValueKindOf(&r) == RVK_ARRAY)
    for (int32_t i = 0; i < r.pArray->length; ++i) out.push_back(r.pArray->items[i].val);
  RValueDestroy(&r);
  return out;
}

std::string MapText(CDS_Map* m, const char* key) {
  RValue k;
  RValueInitString(&k, key);
  DsMapEntry* e = m->FindEntry(&k);
  RValueFree(&k);
  return e ? Text(e->value) : "(missing)";
}

double MapNumber(CDS_Map* m, const char* key) {
  RValue k;
  RValueInitString(&k, key);
  DsMapEntry* e = m->FindEntry(&k);
  RValueFree(&k);
  return e ? Number(e->value) : -999;
}

struct Seen {
  float frame;  // the image index at the step
  float left, top, right, bottom;
  bool meets;    // place_meeting of the block
  bool armHit;   // position_meeting at the arm's centre
  bool restHit;  // position_meeting just above the arm's box at rest
};

// The skeleton plays at image speed 1 (one frame of 60 a step), so its arm rises 0.4 pixels a
// step; its 8 x 8 box is centred on the arm. The block's bottom edge is at y 27: the arm reaches
// it once lifted 9 pixels or more (image index 22.5).
TEST(SkeletonGame, BoxAndCollisionsFollowThePoseAndTheEventMapIsSetAroundTheEvent) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(skeletongame::Game(), &error)) << error;
  const std::vector<int64_t> steps = {1, 11, 31, 46};
  std::vector<Seen> seen;
  struct Fired {
    float frame;
    std::string name, text;
    double track, integer, real;
  };
  std::vector<Fired> fired;
  std::vector<int32_t> eventDataInStep;
  int32_t updates = 0;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    CInstance* skel = Find(100001);
    CInstance* block = Find(100002);
    if (!skel || !block || self != skel) return;
    if (code == 1) ++updates;
    if (code == 2) {
      CDS_Map* m = DsMap_Get(g_EventData);
      ASSERT_NE(m, nullptr) << g_EventData;
      fired.push_back({skel->imageIndex, MapText(m, "name"), MapText(m, "string"), MapNumber(m, "track"),
                       MapNumber(m, "integer"), MapNumber(m, "float")});
    }
    if (code != 0) return;
    eventDataInStep.push_back(g_EventData);
    if (std::find(steps.begin(), steps.end(), h.frame) == steps.end()) return;
    const float lift = skel->imageIndex / 60 * 24;
    Seen s{};
    s.frame = skel->imageIndex;
    s.meets = On(skel, "place_meeting", {Num(32), Num(40), Num(1)}) != 0;
    s.armHit = On(block, "position_meeting", {Num(32), Num(40 - lift), Num(0)}) != 0;
    s.restHit = On(block, "position_meeting", {Num(32), Num(40 + 3), Num(0)}) != 0;
    s.left = skel->bboxLeft;
    s.top = skel->bboxTop;
    s.right = skel->bboxRight;
    s.bottom = skel->bboxBottom;
    seen.push_back(s);
  };
  h.RunGame(50);
  ASSERT_EQ(seen.size(), steps.size());
  for (const Seen& s : seen) {
    const float lift = s.frame / 60 * 24;
    SCOPED_TRACE(s.frame);
    EXPECT_NEAR(s.left, 28, 0.01);
    EXPECT_NEAR(s.right, 36, 0.01);
    EXPECT_NEAR(s.top, 36 - lift, 0.01);
    EXPECT_NEAR(s.bottom, 44 - lift, 0.01);
    EXPECT_EQ(s.meets, lift >= 9);
    EXPECT_TRUE(s.armHit);
    EXPECT_EQ(s.restHit, lift < 1);  // 3 below the arm's start: only inside before it rises
  }
  EXPECT_EQ(seen.front().frame, 1);
  EXPECT_EQ(seen.back().frame, 46);
  // Half a second in, once.
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].frame, 30);
  EXPECT_EQ(fired[0].name, "lifted");
  EXPECT_EQ(fired[0].text, "up");  // the event carries no text of its own: its data's
  EXPECT_EQ(fired[0].track, 0);
  EXPECT_EQ(fired[0].integer, 7);
  EXPECT_EQ(fired[0].real, 2.5);
  for (int32_t d : eventDataInStep) EXPECT_EQ(d, -1);
  EXPECT_GT(updates, 0);  // the instance's own draw posed it with its "Animation Update"
}

// What the built-ins answer for the calling instance, and what they refuse.
TEST(SkeletonGame, BuiltinsActOnTheCallersSkeleton) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(skeletongame::Game(), &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1 || ran) return;
    ran = true;
    CInstance* skel = Find(100001);
    CInstance* block = Find(100002);
    ASSERT_TRUE(skel && block);
    ASSERT_NE(skel->GetSkeletonState(), nullptr);

    // Animations and tracks.
    EXPECT_EQ(TextOn(skel, "skeleton_animation_get"), "lift");
    EXPECT_EQ(On(skel, "skeleton_animation_set", {Str("rest"), Num(0)}), 1);
    EXPECT_EQ(On(skel, "skeleton_animation_is_looping", {Num(0)}), 0);
    EXPECT_EQ(On(skel, "skeleton_animation_set", {Str("lift")}), 1);
    EXPECT_EQ(On(skel, "skeleton_animation_is_looping", {Num(0)}), 1);
    EXPECT_EQ(skel->imageIndex, 0);
    EXPECT_EQ(On(skel, "skeleton_animation_set_ext", {Str("rest"), Num(1)}), 1);
    EXPECT_EQ(TextOn(skel, "skeleton_animation_get_ext", {Num(1)}), "rest");
    EXPECT_EQ(TextOn(skel, "skeleton_animation_get_ext", {Num(1), Num(0)}), "lift");  // two: track 0
    EXPECT_EQ(On(skel, "skeleton_animation_clear", {Num(1)}), 0);
    EXPECT_EQ(TextOn(skel, "skeleton_animation_get_ext", {Num(1)}), "");
    EXPECT_EQ(On(skel, "skeleton_animation_get_frames", {Str("lift")}), 60);
    EXPECT_EQ(On(skel, "skeleton_animation_get_duration", {Str("rest")}), 0.5);
    EXPECT_EQ(On(skel, "skeleton_animation_get_duration", {Str("fly")}), 0);
    EXPECT_TRUE(h.debug.Has("WARNING: Could not find animation \"fly\"\n"));
    EXPECT_EQ(NumbersOn(skel, "skeleton_animation_get_event_frames", {Str("lift"), Str("lifted")}),
              (std::vector<double>{30}));
    EXPECT_EQ(NumbersOn(skel, "skeleton_animation_get_event_frames", {Str("rest"), Str("lifted")}),
              (std::vector<double>{-1}));
    struct Position {
      double set, frame;
    } positions[] = {{1.25, 15}, {-0.25, 45}, {1.0, 0}, {0.5, 30}};
    for (const Position& p : positions) {
      On(skel, "skeleton_animation_set_position", {Num(0), Num(p.set)});
      EXPECT_EQ(On(skel, "skeleton_animation_get_frame", {Num(0)}), p.frame) << p.set;
    }
    EXPECT_EQ(On(skel, "skeleton_animation_get_position", {Num(0)}), 0.5);

    // Bounds: one polygon of four points; past the end, none.
    EXPECT_EQ(On(skel, "skeleton_get_num_bounds"), 1);
    RValue bounds = Call("skeleton_get_bounds", {Num(0)}, skel);
    ASSERT_EQ(RValueKindOf(&bounds), RVK_ARRAY);
    ASSERT_EQ(bounds.pArray->length, 10);
    EXPECT_EQ(bounds.pArray->items[0].val, 4);
    EXPECT_EQ(Text(bounds.pArray->items[1]), "hitbox");
    RValueDestroy(&bounds);
    RValue past = Call("skeleton_get_bounds", {Num(1)}, skel);
    ASSERT_EQ(RValueKindOf(&past), RVK_ARRAY);
    ASSERT_EQ(past.pArray->length, 2);
    EXPECT_EQ(past.pArray->items[0].val, 0);
    EXPECT_EQ(Text(past.pArray->items[1]), "");
    RValueDestroy(&past);

    // Slot colours.
    EXPECT_EQ(On(skel, "skeleton_slot_colour_get", {Str("hand")}), 4278190335.0);
    EXPECT_EQ(On(skel, "skeleton_slot_colour_get", {Str("nope")}), 4294967295.0);
    EXPECT_EQ(On(skel, "skeleton_slot_color_set", {Str("body"), Num(0xFF8000), Num(0.5)}), 1);
    EXPECT_EQ(On(skel, "skeleton_slot_color_get", {Str("body")}), 0xFF000000u + 0xFF8000);
    EXPECT_EQ(On(skel, "skeleton_slot_alpha_get", {Str("body")}), 0.5);

    // Skins: made from others by name, worn as a struct and reported by name.
    EXPECT_EQ(TextOn(skel, "skeleton_skin_get"), "default");
    RValue names{};
    names.kind = RVK_ARRAY;
    names.pArray = Array_CreateEmpty();
    Array_SetLength(names.pArray, 2);
    RValueInitString(&names.pArray->items[0], "bare");
    RValueInitString(&names.pArray->items[1], "ghost");
    RValue skin = Call("skeleton_skin_create", {Str("joined"), names}, skel);
    ASSERT_EQ(RValueKindOf(&skin), RVK_STRUCT);
    EXPECT_EQ(skin.pObj->objectKind, OBJECT_KIND_SKELETON_SKIN);
    EXPECT_TRUE(h.debug.Has("Skin ghost not found in skeleton\n"));
    RValue worn = Call("skeleton_skin_set", {skin}, skel);
    EXPECT_EQ(Number(worn), 1);
    EXPECT_EQ(TextOn(skel, "skeleton_skin_get"), "joined");
    EXPECT_EQ(TextOn(skel, "skeleton_attachment_get", {Str("hand")}), "dot");  // the default skin lends it
    EXPECT_EQ(On(skel, "skeleton_skin_set", {Str("default")}), 1);
    EXPECT_EQ(TextOn(skel, "skeleton_skin_get"), "default");
    EXPECT_EQ(TextOn(skel, "skeleton_attachment_get", {Str("hand")}), "dot");
    EXPECT_EQ(On(skel, "skeleton_attachment_set", {Str("hand"), Str("body")}), 1);

    // An instance without a skeleton changes nothing.
    EXPECT_EQ(On(block, "skeleton_skin_set", {Str("bare")}), -1);
    EXPECT_EQ(TextOn(block, "skeleton_skin_get"), "");
  };
  h.RunGame(1);
  EXPECT_TRUE(ran);
}

TEST(SkeletonGame, SkinCreateRefusesWhatIsNotAnArrayOfTexts) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(skeletongame::Game(), &error)) << error;
  std::vector<std::string> raised;
  RValue fromBlock{};
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1 || !raised.empty()) return;
    CInstance* skel = Find(100001);
    auto raise = [&](std::vector<RValue> args) {
      try {
        RValue r = Call("skeleton_skin_create", std::move(args), skel);
        RValueDestroy(&r);
      } catch (const KXTSLException& e) {
        raised.push_back(e.Message() ? e.Message() : "(no text)");
        return;
      }
      raised.push_back("");
    };
    raise({Str("a"), Num(3)});
    RValue mixed{};
    mixed.kind = RVK_ARRAY;
    mixed.pArray = Array_CreateEmpty();
    Array_SetLength(mixed.pArray, 2);
    RValueInitString(&mixed.pArray->items[0], "bare");
    RValueFromReal(&mixed.pArray->items[1], 4);
    raise({Str("a"), mixed});
    fromBlock = Call("skeleton_skin_create", {Str("a"), Call("array_create", {Num(0)})}, Find(100002));
  };
  h.RunGame(1);
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[0], "skeleton_skin_create argument 2 incorrect type (number) expecting an Array");
  EXPECT_EQ(raised[1], "skeleton_skin_create argument 2 [array element 1] incorrect type (number) expecting a String");
  EXPECT_EQ(RValueKindOf(&fromBlock), RVK_UNDEFINED);  // no skeleton: nothing is made
}

// draw_skeleton_instance names the instances it cannot use.
TEST(SkeletonGame, DrawSkeletonInstanceReportsMissingInstancesAndStates) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(skeletongame::Game(), &error)) << error;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    auto draw = [](double id) {
      RValue r = Call("draw_skeleton_instance", {Num(id), Str("lift"), Str("default"), Num(0), Num(0), Num(0), Num(1),
                                                 Num(1), Num(0), Num(0xFFFFFF), Num(1)});
      EXPECT_EQ(Number(r), -1);
    };
    draw(-1);
    draw(100002);
    draw(100001);
  };
  h.RunGame(1);
  EXPECT_TRUE(h.debug.Has("skeleton_draw_instance: could not find specified instance -1\n"));
  EXPECT_TRUE(h.debug.Has("skeleton_draw_instance: specified instance 100002 does not have skeleton data\n"));
  EXPECT_EQ(h.debug.Count("skeleton_draw_instance: could not find specified instance 100001\n"), 0);
}

}  // namespace
