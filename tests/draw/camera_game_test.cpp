// Cameras in writer-built new-format games: the views' cameras made from the room records and
// cloned for live rooms, following a target, the view events seen through the cameras, the
// camera and view built-ins, and the cameras in saved games.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/core/gc.h"
#include "engine/draw/camera.h"
#include "engine/lib/buffer.h"
#include "engine/gpu/device.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Num;
using vnharness::EventRecord;
using vnharness::Harness;

// Any argument count: the camera built-ins check their counts themselves.
RValue CallN(const char* name, std::vector<RValue> args) {
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  if (index < 0) return result;
  const char* found = nullptr;
  TSLBuiltinFn fn = nullptr;
  int32_t count = 0;
  Function_Get(index, &found, &fn, &count);
  fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

RValue Text(const char* s) {
  RValue v;
  RValueInitString(&v, s);
  return v;
}

double NumberOf(const char* name, std::vector<RValue> args) {
  RValue r = CallN(name, std::move(args));
  EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
  return r.val;
}

std::string RaisedBy(const char* name, std::vector<RValue> args) {
  try {
    CallN(name, std::move(args));
  } catch (const KXTSLException& e) {
    return e.Message() ? e.Message() : "(no text)";
  }
  return "";
}

// obj_box has a 16 x 16 sprite with its origin at the top left; room_a (1000 x 1000) has view 0
// over (0, 0, 200, 200) following obj_box with speed 2, and view 1 invisible.
std::string Game(const std::string& roomExtra = "") {
  return R"({
  "header": {"bytecode_version": 17, "name": "cameras", "game_speed": 60, "room_order": ["room_a", "room_b"],
             "window_width": 640, "window_height": 480},
  "code": [{"name": "step"}, {"name": "outside"}, {"name": "boundary"}],
  "variables": {"list": []}, "functions": [],
  "scripts": [{"name": "scr_camera", "code": 64}],
  "page_entries": [{"w": 16, "h": 16}],
  "sprites": [{"name": "spr_box", "width": 16, "height": 16, "bbox": [0, 0, 15, 15], "origin": [0, 0],
               "collision": 0, "frames": [0]}],
  "objects": [{"name": "obj_box", "sprite": 0, "events": [
                 {"type": "step", "subtype": 0, "code": "step"},
                 {"type": "other", "subtype": 40, "code": "outside"},
                 {"type": "other", "subtype": 50, "code": "boundary"}]}],
  "rooms": [{"name": "room_a", "width": 1000, "height": 1000, "views_enabled": true)" +
         roomExtra + R"(,
             "views": [{"x": 0, "y": 0, "width": 200, "height": 200, "border_x": 32, "border_y": 32,
                        "speed_x": 2, "speed_y": 2, "follow": "obj_box"},
                       {"visible": false, "x": 5, "y": 6, "width": 70, "height": 80}],
             "instances": [{"object": "obj_box", "x": 100, "y": 100, "id": 100001}]},
            {"name": "room_b", "width": 300, "height": 300}]
})";
}

TEST(CameraGame, LiveRoomsGetClonesOfTheirTemplatesCameras) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  int32_t templateCamera = -2, liveCamera = -2, defaultCamera = -2;
  float width = 0, speed = 0;
  bool liveGoneAfterRoomB = false, templateStays = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    if (h.frame == 1) {
      templateCamera = Room_Find(0)->views[0].cameraId;
      liveCamera = static_cast<int32_t>(NumberOf("view_get_camera", {Num(0)}));
      defaultCamera = static_cast<int32_t>(NumberOf("camera_get_default", {}));
      width = static_cast<float>(NumberOf("camera_get_view_width", {Num(liveCamera)}));
      speed = static_cast<float>(NumberOf("camera_get_view_speed_x", {Num(liveCamera)}));
      Room_Goto(1);
    }
  };
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      liveGoneAfterRoomB = g_CameraManager.GetCamera(liveCamera) == nullptr;
      templateStays = g_CameraManager.GetCamera(templateCamera) != nullptr;
    }
  };
  h.RunGame(2);
  EXPECT_GE(templateCamera, 0);
  EXPECT_GE(liveCamera, 0);
  EXPECT_NE(liveCamera, templateCamera);
  EXPECT_GE(defaultCamera, 0);
  EXPECT_NE(defaultCamera, liveCamera);
  EXPECT_FLOAT_EQ(width, 200.0f);
  EXPECT_FLOAT_EQ(speed, 2.0f);
  EXPECT_TRUE(liveGoneAfterRoomB);  // a room camera goes with its room
  EXPECT_TRUE(templateStays);
}

TEST(CameraGame, APersistentRoomKeepsItsCameras) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(R"(, "persistent": true)"), &error)) << error;
  int32_t liveCamera = -2;
  bool kept = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    liveCamera = static_cast<int32_t>(NumberOf("view_get_camera", {Num(0)}));
    Room_Goto(1);
  };
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) kept = g_CameraManager.GetCamera(liveCamera) != nullptr;
  };
  h.RunGame(2);
  EXPECT_GE(liveCamera, 0);
  EXPECT_TRUE(kept);
}

TEST(CameraGame, AFollowingCameraMovesAtMostItsSpeedPerUpdate) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  std::vector<float> xs;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0) return;
    auto* in = static_cast<CInstance*>(self);
    if (h.frame == 1) in->x += 100.0f;  // from 100 to 200: past the border on the right
    CCamera* c = g_CameraManager.GetCamera(static_cast<int32_t>(NumberOf("view_get_camera", {Num(0)})));
    ASSERT_NE(c, nullptr);
    const float before = c->GetViewX();
    c->Update();
    xs.push_back(c->GetViewX() - before);
  };
  h.RunGame(4);
  EXPECT_EQ(xs, (std::vector<float>{2, 2, 2, 2}));
}

TEST(CameraGame, AFollowedInstanceNearTheRoomEdgeStopsTheView) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  float x = -1, y = -1, before = -1;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    auto* in = static_cast<CInstance*>(self);
    const int32_t id = static_cast<int32_t>(NumberOf("view_get_camera", {Num(0)}));
    CCamera* c = g_CameraManager.GetCamera(id);
    ASSERT_NE(c, nullptr);
    c->SetSpeedX(-1);
    c->SetSpeedY(-1);
    in->x = 990.0f;
    in->y = 995.0f;
    c->Update();
    x = c->GetViewX();
    y = c->GetViewY();
    // A target naming an object with no live instance moves nothing.
    NumberOf("camera_set_view_target", {Num(id), Num(7)});
    c->SetViewX(50);
    before = c->GetViewX();
    c->Update();
    before -= c->GetViewX();
  };
  h.RunGame(1);
  EXPECT_FLOAT_EQ(x, 800.0f);  // room width - view width
  EXPECT_FLOAT_EQ(y, 800.0f);
  EXPECT_FLOAT_EQ(before, 0.0f);
}

TEST(CameraGame, AnUpdateScriptRunsInsteadOfFollowing) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  std::vector<int32_t> eventObjects;
  bool selfIsScriptInstance = false;
  float moved = -1;
  int32_t objectAfter = -2;
  std::string invalid;
  h.script = [&](int32_t, KXObjectBase* self, RValue*, int, RValue**) {
    eventObjects.push_back(g_EventObject);
    selfIsScriptInstance = self != nullptr && self == g_CameraManager.GetScriptInstance();
  };
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    static_cast<CInstance*>(self)->x += 300.0f;
    const double id = NumberOf("view_get_camera", {Num(0)});
    CallN("camera_set_update_script", {Num(id), Num(0)});
    EXPECT_EQ(NumberOf("camera_get_update_script", {Num(id)}), 0);
    CCamera* c = g_CameraManager.GetCamera(static_cast<int32_t>(id));
    const float before = c->GetViewX();
    const int32_t outer = g_EventObject;
    c->Update();
    objectAfter = g_EventObject == outer ? -1 : g_EventObject;
    moved = c->GetViewX() - before;
    eventObjects.push_back(static_cast<int32_t>(id));
    RValue text = Text("not a script");
    invalid = RaisedBy("camera_set_begin_script", {Num(id), text});
    RValueFree(&text);
  };
  h.RunGame(1);
  // The call above, then the room draw pass's update of the view's camera later in the frame.
  ASSERT_EQ(eventObjects.size(), 3u);
  EXPECT_EQ(eventObjects[0], eventObjects[1]);  // event_object is the camera while its script runs
  EXPECT_EQ(eventObjects[2], eventObjects[1]);
  EXPECT_TRUE(selfIsScriptInstance);
  EXPECT_EQ(objectAfter, -1);                   // and is put back after
  EXPECT_EQ(moved, 0.0f);                       // the script replaced the following
  EXPECT_EQ(invalid, "camera_set_begin_script :: invalid script reference");
}

TEST(CameraGame, AMethodScriptOutlivesACollectionAndRunsOnTheScriptInstance) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  int32_t runs = 0;
  bool kindIsMethod = false;
  double savedAs = 0;
  h.script = [&](int32_t, KXObjectBase* self, RValue*, int, RValue**) {
    if (self == g_CameraManager.GetScriptInstance()) ++runs;
  };
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    const double id = NumberOf("camera_create", {});
    RValue undefined;
    undefined.v64 = 0;
    undefined.flags = 0;
    undefined.kind = RVK_UNDEFINED;
    RValue m = CallN("method", {undefined, Num(100000)});
    kindIsMethod = RValueKindOf(&m) == RVK_STRUCT;
    CallN("camera_set_begin_script", {Num(id), m});
    RValueFree(&m);
    GC_CollectAll();  // only the camera's proxy holds the method now
    CCamera* c = g_CameraManager.GetCamera(static_cast<int32_t>(id));
    c->RunBeginScript();
    RValue back = CallN("camera_get_begin_script", {Num(id)});
    EXPECT_EQ(RValueKindOf(&back), RVK_STRUCT);
    RValueFree(&back);
    // A method is not saved: it comes back as -1.
    IBuffer b(0, buffer_grow, 1);
    g_CameraManager.Serialize(&b);
    b.position = 0;
    ASSERT_TRUE(g_CameraManager.Deserialize(&b));
    savedAs = NumberOf("camera_get_begin_script", {Num(id)});
  };
  h.RunGame(1);
  EXPECT_TRUE(kindIsMethod);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(savedAs, -1);
}

TEST(CameraGame, ViewEventsSeeThroughTheViewsCamera) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  // Frames 1-2 inside, 3-4 beyond the right edge, 5-6 across it.
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0) return;
    auto* in = static_cast<CInstance*>(self);
    if (h.frame == 1) NumberOf("camera_set_view_target", {Num(NumberOf("view_get_camera", {Num(0)})), Num(-1)});
    if (h.frame == 3) in->SetPosition(300.0f, 100.0f);
    if (h.frame == 5) in->SetPosition(192.0f, 100.0f);
  };
  h.RunGame(6);
  std::vector<int64_t> outside, boundary;
  for (const EventRecord& e : h.events) {
    if (e.type != EVENT_OTHER) continue;
    if (e.number == 40) outside.push_back(e.frame);
    if (e.number == 50) boundary.push_back(e.frame);
  }
  EXPECT_EQ(outside, (std::vector<int64_t>{3, 4}));   // every frame it stays beyond
  EXPECT_EQ(boundary, (std::vector<int64_t>{5, 6}));  // every frame it crosses the edge
}

TEST(CameraGame, CameraBuiltinsCreateQueryAndRefuse) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || ran) return;
    ran = true;
    const double id = NumberOf("camera_create_view", {Num(0), Num(0), Num(640), Num(360)});
    ASSERT_GE(id, 0);
    EXPECT_EQ(NumberOf("camera_get_view_angle", {Num(id)}), 0);
    EXPECT_EQ(NumberOf("camera_get_view_target", {Num(id)}), -1);
    EXPECT_EQ(NumberOf("camera_get_view_speed_x", {Num(id)}), -1);
    EXPECT_EQ(NumberOf("camera_get_view_border_y", {Num(id)}), 0);
    // The eye: the view matrix's translation is minus the eye seen along its axes.
    RValue view = CallN("camera_get_view_mat", {Num(id)});
    ASSERT_EQ(RValueKindOf(&view), RVK_ARRAY);
    ASSERT_EQ(view.pArray->length, 16);
    EXPECT_NEAR(view.pArray->items[12].val, -320.0, 1e-3);
    EXPECT_NEAR(view.pArray->items[13].val, -180.0, 1e-3);
    EXPECT_NEAR(view.pArray->items[14].val, 16000.0, 1e-2);
    RValueFree(&view);
    // The projection as applying it uses it: y flipped.
    RValue proj = CallN("camera_get_proj_mat", {Num(id)});
    ASSERT_EQ(RValueKindOf(&proj), RVK_ARRAY);
    EXPECT_NEAR(proj.pArray->items[5].val, -2.0 / 360, 1e-7);
    RValueFree(&proj);
    // Six arguments: angle and target.
    const double follower = NumberOf("camera_create_view", {Num(0), Num(0), Num(10), Num(10), Num(0), Num(100123)});
    RValue target = CallN("camera_get_view_target", {Num(follower)});
    EXPECT_EQ(RValueKindOf(&target), RVK_REF);
    EXPECT_EQ(static_cast<uint64_t>(target.v64), 0x7FF8000000000000ull | 100123u);
    EXPECT_EQ(NumberOf("camera_get_view_x", {Num(-5)}), -1);
    // A 15-entry matrix is refused and changes nothing.
    RValue fifteen = CallN("array_create", {Num(15), Num(0)});
    EXPECT_EQ(RaisedBy("camera_set_view_mat", {Num(id), fifteen}), "camera_set_view_mat() - must be 16 entries in array");
    EXPECT_EQ(RaisedBy("camera_set_view_mat", {Num(id), Num(3)}),
              "camera_set_view_mat() - array invalid (has it been created properly?)");
    RValueFree(&fifteen);
    RValue after = CallN("camera_get_view_mat", {Num(id)});
    EXPECT_NEAR(after.pArray->items[12].val, -320.0, 1e-3);
    RValueFree(&after);
    EXPECT_EQ(RaisedBy("camera_create", {Num(1)}), "camera_create() - doesn't take any arguments");
    EXPECT_EQ(RaisedBy("camera_create_view", {Num(1), Num(2), Num(3)}),
              "camera_create_view() - must have at least 4 arguments");
    EXPECT_EQ(RaisedBy("camera_get_view_x", {}), "camera_get_view_x() - wrong number of arguments");
    // Position marks the camera dirty, the border does not.
    CCamera* c = g_CameraManager.GetCamera(static_cast<int32_t>(id));
    NumberOf("camera_set_view_border", {Num(id), Num(4), Num(4)});
    EXPECT_FALSE(c->IsDirty());
    NumberOf("camera_set_view_pos", {Num(id), Num(10), Num(20)});
    EXPECT_TRUE(c->IsDirty());
    // Defaults: an id naming no camera keeps the old one.
    const double def = NumberOf("camera_get_default", {});
    CallN("camera_set_default", {Num(9999)});
    EXPECT_EQ(NumberOf("camera_get_default", {}), def);
    // The active camera goes with camera_destroy.
    CallN("camera_apply", {Num(id)});
    g_CameraManager.SetActive(static_cast<int32_t>(id));
    EXPECT_EQ(NumberOf("camera_get_active", {}), id);
    CallN("camera_destroy", {Num(id)});
    EXPECT_EQ(NumberOf("camera_get_active", {}), -1);
    // Views: an index of 8 or more addresses view 0; values are rounded.
    CallN("view_set_visible", {Num(9), Num(0)});
    EXPECT_EQ(NumberOf("view_get_visible", {Num(0)}), 0);
    CallN("view_set_visible", {Num(9), Num(1)});
    EXPECT_EQ(NumberOf("view_get_visible", {Num(0)}), 1);
    CallN("view_set_xport", {Num(0), Num(10.5)});
    EXPECT_EQ(NumberOf("view_get_xport", {Num(0)}), 10);
    EXPECT_EQ(NumberOf("view_get_surface_id", {Num(1)}), -1);
  };
  h.RunGame(1);
  EXPECT_TRUE(ran);
}

// Two display outputs side by side.
bool TwoOutputs(int32_t index, int32_t rect[4]) {
  if (index > 1) return false;
  rect[0] = index * 1920;
  rect[1] = 0;
  rect[2] = rect[0] + 1920;
  rect[3] = 1080;
  return true;
}

TEST(DisplayGame, TimingSizeFullScreenAndWindowQueries) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  bool ran = false;
  int32_t countdownAfterSameSize = -1, countdownAfterNewSize = -1, countdownAfterFullscreen = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || ran) return;
    ran = true;
    // The timing method starts at 1, takes only 0 and 1, and the tick's flag follows it.
    EXPECT_EQ(NumberOf("display_get_timing_method", {}), 1);
    CallN("display_set_timing_method", {Num(2)});
    EXPECT_EQ(NumberOf("display_get_timing_method", {}), 1);
    CallN("display_set_timing_method", {Num(0)});
    EXPECT_EQ(NumberOf("display_get_timing_method", {}), 0);
    EXPECT_NE(g_FrameDisplay.timingMethod, 0);  // always sleeping: no refresh-rate test
    CallN("display_set_timing_method", {Num(1)});
    EXPECT_EQ(g_FrameDisplay.timingMethod, 0);
    CallN("display_set_sleep_margin", {Num(4)});
    EXPECT_EQ(NumberOf("display_get_sleep_margin", {}), 4);
    CallN("display_set_sleep_margin", {Num(10)});
    // The window starts at the size the game asks for; asking for it again starts nothing.
    const double w = NumberOf("window_get_width", {}), ht = NumberOf("window_get_height", {});
    EXPECT_EQ(w, Data_GetHeader().windowWidth);
    EXPECT_EQ(ht, Data_GetHeader().windowHeight);
    g_FrameDisplay.resetCountdown = 0;
    CallN("window_set_size", {Num(w), Num(ht)});
    countdownAfterSameSize = g_FrameDisplay.resetCountdown;
    CallN("window_set_size", {Num(640), Num(360)});
    countdownAfterNewSize = g_FrameDisplay.resetCountdown;
    g_FrameDisplay.resetCountdown = 0;
    EXPECT_EQ(NumberOf("window_get_fullscreen", {}), 0);
    CallN("window_set_fullscreen", {Num(1)});
    countdownAfterFullscreen = g_FrameDisplay.resetCountdown;
    EXPECT_EQ(NumberOf("window_get_fullscreen", {}), 1);
    CallN("window_set_fullscreen", {Num(0)});
    // display_reset asks for the low byte of the level and a reset at the next frame.
    const int32_t supported = g_GpuDisplay.antialiasSupported;
    g_GpuDisplay.antialiasSupported = 4;
    CallN("display_reset", {Num(300), Num(1)});
    EXPECT_EQ(g_GpuDisplay.antialiasLevel, 44);
    EXPECT_TRUE(g_GpuDisplay.vsync);
    EXPECT_EQ(g_FrameDisplay.resetCountdown, 1);
    g_GpuDisplay.antialiasSupported = supported;
    g_GpuDisplay.antialiasLevel = 0;
    g_GpuDisplay.vsync = false;
    // The names that do nothing here.
    CallN("window_set_visible", {Num(0)});
    EXPECT_EQ(NumberOf("window_get_visible", {}), 1);
    EXPECT_EQ(NumberOf("window_get_stayontop", {}), 0);
    EXPECT_EQ(NumberOf("display_get_orientation", {}), 0);
    // Caption and colour.
    RValue text = Text("Vashen Null");
    CallN("window_set_caption", {text});
    RValueFree(&text);
    RValue caption = CallN("window_get_caption", {});
    ASSERT_EQ(RValueKindOf(&caption), RVK_STRING);
    EXPECT_STREQ(caption.pRefString->text, "Vashen Null");
    RValueFree(&caption);
    CallN("window_set_colour", {Num(0x123456)});
    EXPECT_EQ(NumberOf("window_get_color", {}), 0x123456);
    // Every display output gives eight numbers.
    const WindowBackend outputs{nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, TwoOutputs};
    Window_SetBackend(&outputs);
    RValue rects = CallN("window_get_visible_rects", {Num(1800), Num(0), Num(2000), Num(100)});
    Window_SetBackend(nullptr);
    ASSERT_EQ(RValueKindOf(&rects), RVK_ARRAY);
    ASSERT_EQ(rects.pArray->length, 16);
    EXPECT_EQ(rects.pArray->items[4].val, 1800);  // the overlap with the first output
    EXPECT_EQ(rects.pArray->items[6].val, 1920);
    EXPECT_EQ(rects.pArray->items[8].val, 1920);  // the second output's own rectangle
    EXPECT_EQ(rects.pArray->items[12].val, 1920);
    EXPECT_EQ(rects.pArray->items[14].val, 2000);
    RValueFree(&rects);
  };
  h.RunGame(1);
  EXPECT_TRUE(ran);
  EXPECT_EQ(countdownAfterSameSize, 0);
  EXPECT_EQ(countdownAfterNewSize, 10);
  EXPECT_EQ(countdownAfterFullscreen, 10);
}

TEST(DisplayGame, TheMouseIsInRoomCoordinatesThroughTheRoomsScale) {
  // room_a is 1000 x 1000 in a window of 640 x 480 and in the first step no view is drawn yet.
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  double x = -1, y = -1, wx = -1;
  h.QueueInput(1, vnharness::InputEvent::MOUSE_MOVE, 0, 400, 240);
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    x = NumberOf("window_views_mouse_get_x", {});
    y = NumberOf("window_views_mouse_get_y", {});
    wx = NumberOf("window_mouse_get_x", {});
  };
  h.RunGame(1);
  EXPECT_EQ(wx, 400);
  EXPECT_EQ(x, 625);  // 400 * 1000 / 640
  EXPECT_EQ(y, 500);  // 240 * 1000 / 480
}

TEST(DisplayGame, TheMouseGoesThroughTheCameraOfADrawnView) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  double x = -1, y = -1, outside = -2;
  h.QueueInput(2, vnharness::InputEvent::MOUSE_MOVE, 0, 100, 50);
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 2) return;
    // View 0 shows (300, 400, 200, 200) of the room in the port (0, 0, 200, 200), as the room
    // draw pass registers it.
    const double id = NumberOf("view_get_camera", {Num(0)});
    CallN("camera_set_view_target", {Num(id), Num(-1)});
    CallN("camera_set_view_pos", {Num(id), Num(300), Num(400)});
    View_Register(0, 0, 0, 200, 200, 300, 400, 200, 200, 0, 0, static_cast<int32_t>(id));
    x = NumberOf("window_views_mouse_get_x", {});
    y = NumberOf("window_views_mouse_get_y", {});
    outside = NumberOf("window_view_mouse_get_x", {Num(0)});
    View_Unregister(0);
  };
  h.RunGame(2);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 450);
  EXPECT_EQ(outside, 400);
}

}  // namespace
