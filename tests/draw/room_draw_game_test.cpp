// The room draw pass in writer-built games on the real runner and the real layers, headless:
// the order of the draw events in a frame, once per view with view_current set, instances drawn
// by the depth of their layers, layer scripts, layers deleted while they are walked, and legacy
// view following in older data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/room_draw.h"
#include "engine/gpu/device.h"
#include "engine/gpu/matrix.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// Codes 0-7: the eight draw events of obj_all, in the order they run in a frame.
const char* kAllEvents = R"({
  "header": {"bytecode_version": 17, "name": "drawpass", "room_order": ["room0"]},
  "code": [{"name": "pre"}, {"name": "begin"}, {"name": "draw"}, {"name": "end"}, {"name": "post"},
           {"name": "gui_begin"}, {"name": "gui"}, {"name": "gui_end"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_all", "events": [
    {"type": "draw", "subtype": 76, "code": "pre"}, {"type": "draw", "subtype": 72, "code": "begin"},
    {"type": "draw", "subtype": 0, "code": "draw"}, {"type": "draw", "subtype": 73, "code": "end"},
    {"type": "draw", "subtype": 77, "code": "post"}, {"type": "draw", "subtype": 74, "code": "gui_begin"},
    {"type": "draw", "subtype": 64, "code": "gui"}, {"type": "draw", "subtype": 75, "code": "gui_end"}]}],
  "rooms": [{"name": "room0", "width": 640, "height": 480, "speed": 60, "views_enabled": VIEWS,
             "views": [{"x": 0, "y": 0, "width": 320, "height": 240, "port_x": 0, "port_width": 320},
                       {"x": 320, "y": 0, "width": 320, "height": 240, "port_x": 320, "port_width": 320},
                       {"visible": false}],
             "instances": [{"object": "obj_all", "x": 0, "y": 0, "id": 100001}]}]
})";

std::string WithViews(bool on) {
  std::string s = kAllEvents;
  s.replace(s.find("VIEWS"), 5, on ? "true" : "false");
  return s;
}

std::vector<int32_t> DrawSubtypes(const Harness& h, int64_t frame) {
  std::vector<int32_t> out;
  for (const auto& e : h.events)
    if (e.frame == frame && e.type == 8) out.push_back(e.number);
  return out;
}

TEST(RoomDrawGame, DrawEventsRunInTheirOrderOncePerViewWithViewCurrent) {
  for (bool views : {false, true}) {
    SCOPED_TRACE(views ? "two views" : "no views");
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(WithViews(views), &error)) << error;
    std::vector<int32_t> viewInDraw, viewInGui;
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      if (h.frame != 1) return;
      if (code == 2) viewInDraw.push_back(g_RunValues.viewCurrent);
      if (code == 6) viewInGui.push_back(g_RunValues.viewCurrent);
    };
    EXPECT_EQ(h.RunGame(2), 0);
    const std::vector<int32_t> once = {76, 72, 0, 73, 77, 74, 64, 75};
    const std::vector<int32_t> twice = {76, 72, 0, 73, 72, 0, 73, 77, 74, 64, 75};
    EXPECT_EQ(DrawSubtypes(h, 1), views ? twice : once);
    EXPECT_EQ(viewInDraw, views ? std::vector<int32_t>({0, 1}) : std::vector<int32_t>({0}));
    EXPECT_EQ(viewInGui, std::vector<int32_t>({0}));
    EXPECT_EQ(g_RunValues.viewCurrent, 0);
    EXPECT_TRUE(h.error.lines.empty());
  }
}

// obj_back (depth 10), obj_front (depth -5) and an invisible obj_hidden, listed front first.
const char* kDepths = R"({
  "header": {"bytecode_version": 17, "name": "depths", "room_order": ["room0"]},
  "code": [{"name": "back"}, {"name": "front"}, {"name": "hidden"}],
  "variables": {"list": []}, "functions": [],
  "scripts": [{"name": "s_layer", "code": 64}],
  "objects": [
    {"name": "obj_back", "depth": 10, "events": [{"type": "draw", "subtype": 0, "code": "back"}]},
    {"name": "obj_front", "depth": -5, "events": [{"type": "draw", "subtype": 0, "code": "front"}]},
    {"name": "obj_hidden", "visible": false, "events": [{"type": "draw", "subtype": 0, "code": "hidden"}]}],
  "rooms": [{"name": "room0", "width": 64, "height": 64, "speed": 60,
             "instances": [{"object": "obj_front", "x": 0, "y": 0, "id": 100001},
                           {"object": "obj_hidden", "x": 0, "y": 0, "id": 100002},
                           {"object": "obj_back", "x": 0, "y": 0, "id": 100003},
                           {"object": "obj_back", "x": 0, "y": 0, "id": 100004},
                           {"object": "obj_front", "x": 0, "y": 0, "id": 100005}]}]
})";

std::vector<int32_t> DrawnIds(const Harness& h, int64_t frame) {
  std::vector<int32_t> out;
  for (const auto& e : h.events)
    if (e.frame == frame && e.type == 8 && e.number == 0) out.push_back(e.selfId);
  return out;
}

TEST(RoomDrawGame, InstancesDrawByTheDepthOfTheirLayersAndInvisibleOnesNot) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kDepths, &error)) << error;
  std::vector<float> depths;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (h.frame == 1 && code <= 1) depths.push_back(GR_GetDrawDepth());
  };
  EXPECT_EQ(h.RunGame(1), 0);
  const std::vector<int32_t> drawn = DrawnIds(h, 1);
  ASSERT_EQ(drawn.size(), 4u);
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(drawn[i] == 100003 || drawn[i] == 100004) << drawn[i];
  for (size_t i = 2; i < 4; ++i) EXPECT_TRUE(drawn[i] == 100001 || drawn[i] == 100005) << drawn[i];
  EXPECT_EQ(depths, std::vector<float>({10, 10, -5, -5}));
}

TEST(RoomDrawGame, DepthReadWithASelfThatIsNoInstanceIsTheDrawingDepth) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kDepths, &error)) << error;
  std::vector<double> seen;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (h.frame != 1 || code > 1) return;
    KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    const int32_t depth = Variable_FindBuiltIn("depth");
    RValue own, drawing;
    own.flags = drawing.flags = 0;
    ASSERT_TRUE(Variable_GetBuiltIn(self, depth, ARRAY_INDEX_WHOLE, &own));
    static_cast<CInstance*>(self)->depth = 1234;  // the instance's own depth is not the drawing depth
    ASSERT_TRUE(Variable_GetBuiltIn(s, depth, ARRAY_INDEX_WHOLE, &drawing));
    seen.push_back(own.val);
    seen.push_back(drawing.val);
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_EQ(seen, std::vector<double>({10, 10, 10, 10, -5, -5, -5, -5}));
}

TEST(RoomDrawGame, LayerScriptsRunOnVisibleLayersOnlyWithTheEventPublished) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kDepths, &error)) << error;
  int32_t shown = -1, hidden = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (h.frame != 1 || code != 0 || shown != -1) return;
    CRoom* room = Room_Current();
    RValue script;
    script.flags = 0;
    RValueFromReal(&script, 0);  // s_layer
    CLayer* a = Layer_Create(room, 50, "shown");
    CLayer* b = Layer_Create(room, 40, "hidden");
    b->visible = false;
    Layer_SetBeginScript(a, &script);
    Layer_SetEndScript(a, &script);
    Layer_SetBeginScript(b, &script);
    Layer_SetEndScript(b, &script);
    shown = a->id;
    hidden = b->id;
  };
  struct Call {
    int32_t layer, type, number;
    bool onLayer;
  };
  std::vector<Call> calls;
  h.script = [&](int32_t, KXObjectBase* self, RValue*, int, RValue**) {
    auto* in = static_cast<CInstance*>(self);
    calls.push_back({g_EventObject, g_EventType, g_EventNumber, in->layerId == g_EventObject});
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_NE(shown, -1);
  std::vector<int32_t> numbers;
  for (const Call& c : calls) {
    EXPECT_EQ(c.layer, shown);
    EXPECT_EQ(c.type, 8);
    EXPECT_TRUE(c.onLayer);
    numbers.push_back(c.number);
  }
  // The layers came during the first frame's walk, behind it. In the second frame the passes
  // before the draw event take the fast path (no object has them): the first layer script runs
  // in the draw event's walk, and from then on every pass walks the layers.
  const std::vector<int32_t> expected = {0, 0, 73, 73, 77, 77, 74, 74, 64, 64, 75, 75};
  EXPECT_EQ(numbers, expected);
  EXPECT_NE(hidden, -1);
}

TEST(RoomDrawGame, ALayerDeletedByADrawEventOnItEndsItsWalkSafely) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kDepths, &error)) << error;
  int32_t first = -1;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (h.frame != 1 || code != 0 || first != -1) return;
    auto* in = static_cast<CInstance*>(self);
    first = in->id;
    Layer_Delete(Room_Current(), in->layerId);  // the layer, the other obj_back and this one go
  };
  EXPECT_EQ(h.RunGame(2), 0);
  const std::vector<int32_t> drawn = DrawnIds(h, 1);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0], first);
  EXPECT_TRUE(drawn[1] == 100001 || drawn[1] == 100005);
  EXPECT_TRUE(drawn[2] == 100001 || drawn[2] == 100005);
  EXPECT_EQ(InstanceIdTable_Find(100003), nullptr);
  EXPECT_EQ(InstanceIdTable_Find(100004), nullptr);
  EXPECT_EQ(DrawnIds(h, 2).size(), 2u);
}

TEST(RoomDrawGame, ABeginScriptDeletingItsLayerEndsThatLayerOnly) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kDepths, &error)) << error;
  int32_t doomed = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (h.frame != 1 || code != 0 || doomed != -1) return;
    RValue script;
    script.flags = 0;
    RValueFromReal(&script, 0);
    CLayer* l = Layer_Create(Room_Current(), 50, "doomed");
    Layer_SetBeginScript(l, &script);
    Layer_SetEndScript(l, &script);
    doomed = l->id;
  };
  std::vector<std::pair<int64_t, int32_t>> calls;
  h.script = [&](int32_t, KXObjectBase*, RValue*, int, RValue**) {
    calls.emplace_back(h.frame, g_EventNumber);
    Layer_Delete(Room_Current(), g_EventObject);
  };
  EXPECT_EQ(h.RunGame(3), 0);
  ASSERT_NE(doomed, -1);
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int32_t>>{{2, 0}})) << "its begin script only";
  EXPECT_EQ(DrawnIds(h, 2).size(), 4u) << "the layers after it are drawn";
  EXPECT_EQ(DrawnIds(h, 3).size(), 4u);
}

TEST(RoomDrawGame, ADrawEventDestroyingTheNextInstanceSkipsIt) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kDepths, &error)) << error;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (h.frame != 1 || code != 0) return;
    const int32_t other = static_cast<CInstance*>(self)->id == 100003 ? 100004 : 100003;
    if (CInstance* in = InstanceIdTable_Find(other)) Instance_DestroyWithEvents(in);
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_EQ(DrawnIds(h, 1).size(), 3u);
  EXPECT_EQ(DrawnIds(h, 2).size(), 3u);
}

// Older data: views follow through their own records.
std::string Following(int speed) {
  return std::string(R"({
  "header": {"bytecode_version": 17, "name": "follow", "major_version": 1, "room_order": ["room0"]},
  "code": [], "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_target"}],
  "rooms": [{"name": "room0", "width": 640, "height": 480, "speed": 60, "views_enabled": true,
             "views": [{"width": 200, "height": 150, "border_x": 32, "border_y": 32, "speed_x": )") +
         std::to_string(speed) + R"(, "speed_y": )" + std::to_string(speed) + R"(, "follow": "obj_target"}],
             "instances": [{"object": "obj_target", "x": 300, "y": 200, "id": 100001}]}]
})";
}

TEST(RoomDrawGame, OlderDataViewsFollowTheirObjectWithinTheirSpeed) {
  const struct {
    int speed;
    int64_t frames;
    float x, y;
  } cases[] = {{-1, 1, 132, 82}, {4, 1, 4, 4}, {4, 3, 12, 12}};
  for (const auto& c : cases) {
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(Following(c.speed), &error)) << error;
    float x = -1, y = -1;
    h.afterFrame = [&](int64_t frame) {
      if (frame != c.frames) return;
      x = Room_Current()->views[0].viewX;
      y = Room_Current()->views[0].viewY;
    };
    EXPECT_EQ(h.RunGame(c.frames), 0);
    EXPECT_EQ(x, c.x) << c.speed << " after " << c.frames;
    EXPECT_EQ(y, c.y) << c.speed << " after " << c.frames;
  }
}

std::string Sized(bool views) {
  return std::string(R"({
  "header": {"bytecode_version": 17, "name": "sized", "room_order": ["room0"]},
  "code": [], "variables": {"list": []}, "functions": [],
  "rooms": [{"name": "room0", "width": 64, "height": 48, "speed": 60, "views_enabled": )") +
         (views ? "true" : "false") + R"(,
             "views": [{"width": 300, "height": 200}, {"port_x": 300, "width": 20, "height": 220},
                       {"visible": false, "port_x": 900, "width": 100, "height": 100}]}]
})";
}

TEST(RoomDrawGame, TheRenderSizeAtRoomStartIsTheRoomOrTheExtentOfTheVisiblePorts) {
  for (bool views : {false, true}) {
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(Sized(views), &error)) << error;
    g_GpuDisplay = GpuDisplayState{};
    int32_t w = 0, hgt = 0;
    h.afterFrame = [&](int64_t) { GR_GetRenderSize(&w, &hgt); };
    EXPECT_EQ(h.RunGame(1), 0);
    EXPECT_EQ(w, views ? 320 : 64);
    EXPECT_EQ(hgt, views ? 220 : 48);
    g_GpuDisplay = GpuDisplayState{};
  }
}

TEST(RoomDrawGame, ALoadedGameSetsTheRenderSizeOfItsRoomAgain) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kDepths, &error)) << error;
  g_GpuDisplay = GpuDisplayState{};
  std::vector<std::pair<int32_t, int32_t>> sizes;
  h.afterFrame = [&](int64_t frame) {
    int32_t w = 0, hgt = 0;
    GR_GetRenderSize(&w, &hgt);
    sizes.emplace_back(w, hgt);
    if (frame == 1) {
      RValue buffer = drawtest::Call("buffer_create", {drawtest::Num(1024), drawtest::Num(1), drawtest::Num(1)});
      drawtest::Call("game_save_buffer", {buffer});
      GR_SetRenderSize(5, 7);
      drawtest::Call("game_load_buffer", {buffer});
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], std::make_pair(64, 64));
  EXPECT_EQ(sizes[1], std::make_pair(64, 64)) << "the load at the next frame's start";
  g_GpuDisplay = GpuDisplayState{};
}

// Version-2 data draws each view through its camera: a stand-in camera seam logs what the pass
// asks of it, around the draw event of each view.
std::vector<std::string>* s_CameraLog = nullptr;
void LogCamera(const char* what, int32_t camera) {
  s_CameraLog->push_back(std::string(what) + " " + std::to_string(camera) + " @" +
                         std::to_string(g_RunValues.viewCurrent));
}
const RoomDrawCameraSeam kFakeCameras = {
    [](int32_t camera) { return camera == 10 || camera == 11; },
    [](int32_t camera) { LogCamera("update", camera); },
    [](int32_t camera) { LogCamera("active", camera); },
    [](int32_t camera) { LogCamera("begin", camera); },
    [](int32_t camera) { LogCamera("end", camera); },
    [](int32_t camera) { LogCamera("apply", camera); },
    [](float, float, float w, float, float) { LogCamera("default", static_cast<int32_t>(w)); },
};

TEST(RoomDrawGame, ViewsOfNewerDataDrawThroughTheirCameras) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(WithViews(true), &error)) << error;
  std::vector<std::string> log;
  s_CameraLog = &log;
  // The game's start installs the real cameras; the stand-in takes over for the second frame.
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) g_RoomDrawCameras = &kFakeCameras;
  };
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (h.frame != 2) return;
    if (code == 0) {  // pre-draw: the views get their cameras; 99 names none
      Room_Current()->views[0].cameraId = 10;
      Room_Current()->views[1].cameraId = 99;
    }
    if (code == 2) LogCamera("draw", -1);
  };
  EXPECT_EQ(h.RunGame(2), 0);
  g_RoomDrawCameras = nullptr;
  s_CameraLog = nullptr;
  const std::vector<std::string> expected = {
      "default 0 @0",                                               // the window's area, before pre-draw
      "update 10 @0",                                               // camera updates with view_current set
      "active 10 @0", "begin 10 @0", "apply 10 @0", "draw -1 @0", "active 10 @0", "end 10 @0", "active -1 @0",
      "active 99 @1", "draw -1 @1", "active 99 @1", "active -1 @1",  // no such camera: current matrices
  };
  EXPECT_EQ(log, expected);
}

}  // namespace
