// The device-mouse, virtual-key, GUI-layer and application-surface built-ins called from a
// harness game's events on the real runner.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/platform/input_state.h"
#include "engine/platform/virtual_keys.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/rooms/run_state.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;
using vnharness::InputEvent;

KXObjectBase* s_Self = nullptr;
constexpr double kUntouched = -99;

RValue Arg(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

double CallArgs(const char* name, std::vector<double> values) {
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  std::vector<RValue> args;
  for (double v : values) args.push_back(Arg(v));
  RValue result;
  RValueFromReal(&result, kUntouched);
  Function_CallByIndex(index, result, s_Self, s_Self, static_cast<int>(args.size()), args.data());
  const double v = RValueKindOf(&result) == RVK_NUMBER ? result.val : -98;
  RValueFree(&result);
  return v;
}
template <typename... A>
double Call(const char* name, A... values) {
  return CallArgs(name, {static_cast<double>(values)...});
}

std::vector<double> CallArray(const char* name) {
  const int32_t index = Function_FindBuiltIn(name);
  RValue result;
  RValueFromReal(&result, kUntouched);
  Function_CallByIndex(index, result, s_Self, s_Self, 0, nullptr);
  std::vector<double> out;
  if (RValueKindOf(&result) == RVK_ARRAY)
    for (int32_t i = 0; i < result.pArray->length; ++i) out.push_back(result.pArray->items[i].val);
  RValueFree(&result);
  return out;
}

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "gui", "major_version": 2, "room_order": ["room_g"]},
  "code": [{"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_g", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room_g", "width": 640, "height": 480,
             "instances": [{"object": "obj_g", "x": 0, "y": 0, "id": 100001}]}]
})";

class GuiBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    g_DisplayGui = DisplayGuiState{};
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
  }
  void TearDown() override {
    s_Self = nullptr;
    g_DisplayGui = DisplayGuiState{};
  }
  // Runs body on the given frame of a run of frames.
  void OnFrame(int64_t frame, int64_t frames, const std::function<void()>& body) {
    h.behaviour = [&, frame, body](int32_t, KXObjectBase* self, KXObjectBase*) {
      s_Self = self;
      if (h.frame == frame) body();
    };
    h.RunGame(frames);
  }
  Harness h;
};

TEST_F(GuiBuiltins, DeviceButtonsAndPositions) {
  std::map<std::string, double> seen;
  h.QueueInput(1, InputEvent::MOUSE_MOVE, 0, 101, 61);
  h.QueueInput(2, InputEvent::MOUSE_DOWN, 1, 101, 61);
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame == 1) {
      seen["none held b0"] = Call("device_mouse_check_button", 0, 0);
      seen["none held any"] = Call("device_mouse_check_button", 0, -1);
      seen["raw x 0"] = Call("device_mouse_raw_x", 0);
      seen["raw y 0"] = Call("device_mouse_raw_y", 0);
      seen["raw x 10"] = Call("Wuxo_MouseXRaw", 10);
      seen["raw x 11"] = Call("device_mouse_raw_x", 11);
      seen["raw x -1"] = Call("device_mouse_raw_x", -1);
      Call("display_set_gui_maximise", 2, 2);
      seen["gui x 0"] = Call("device_mouse_x_to_gui", 0);
      seen["gui y 0"] = Call("device_mouse_y_to_gui", 0);
      seen["gui x 10"] = Call("device_mouse_x_to_gui", 10);
      seen["gui y -1"] = Call("device_mouse_y_to_gui", -1);
      seen["tilt"] = Call("device_get_tilt_x", 0) + Call("Wuxo_GetTiltZ") + Call("device_is_keypad_open");
    }
    if (h.frame == 2) {
      seen["held b1"] = Call("device_mouse_check_button", 0, 1);
      seen["pressed b1"] = Call("Wuxo_MouseCheckButtonPressed", 0, 1);
      seen["held b0"] = Call("device_mouse_check_button", 0, 0);
      seen["held any"] = Call("device_mouse_check_button", 0, -1);
      seen["held b6"] = Call("device_mouse_check_button", 0, 6);
      seen["released b1"] = Call("device_mouse_check_button_released", 0, 1);
      seen["held b1 device 1"] = Call("device_mouse_check_button", 1, 1);
      seen["held b1 device 10"] = Call("device_mouse_check_button", 10, 1);
      seen["room x"] = Call("device_mouse_x", 0);
      seen["room x via input"] = Input_GetMouseX(0);
    }
  };
  h.RunGame(2);
  const std::map<std::string, double> want{
      {"none held b0", 1},  {"none held any", 0},   {"raw x 0", 101},   {"raw y 0", 61},
      {"raw x 10", 0},      {"raw x 11", 0},        {"raw x -1", 0},    {"gui x 0", 50},
      {"gui y 0", 30},      {"gui x 10", kUntouched}, {"gui y -1", kUntouched}, {"tilt", 0},
      {"held b1", 1},       {"pressed b1", 1},      {"held b0", 0},     {"held any", 1},
      {"held b6", 0},       {"released b1", 0},     {"held b1 device 1", 0}, {"held b1 device 10", 0},
  };
  for (const auto& [name, value] : want) EXPECT_EQ(seen[name], value) << name;
  EXPECT_EQ(seen["room x"], seen["room x via input"]);
}

TEST_F(GuiBuiltins, GuiSizeAndMaximiseTable) {
  std::map<std::string, double> seen;
  double windowWidth = 0, windowHeight = 0;
  OnFrame(1, 1, [&] {
    windowWidth = Call("window_get_width");
    windowHeight = Call("window_get_height");
    // No application surface headless and no GUI size: the window's size.
    seen["default w"] = Call("display_get_gui_width");
    seen["default h"] = Call("display_get_gui_height");
    seen["set returns"] = Call("display_set_gui_size", 320, 180);
    seen["sized w"] = Call("display_get_gui_width");
    seen["sized h"] = Call("display_get_gui_height");
    Call("display_set_gui_maximise", 2, 2);
    seen["max 2 w"] = Call("display_get_gui_width");
    seen["max 2 h"] = Call("display_get_gui_height");
    seen["max 2 xs"] = g_DisplayGui.xScale;
    Call("display_set_gui_maximize", -1, -1);
    seen["max -1 xs"] = g_DisplayGui.xScale;
    seen["max -1 ys"] = g_DisplayGui.yScale;
    seen["max -1 w"] = Call("display_get_gui_width");
    Call("display_set_gui_maximise", -1, -1, 5);  // three arguments are no request for defaults
    seen["max 3 xs"] = g_DisplayGui.xScale;
    seen["max 3 xo"] = g_DisplayGui.xOffset;
    seen["max 3 yo"] = g_DisplayGui.yOffset;
    Call("display_set_gui_maximise", 0, 0);  // a zero scale divides by 1
    seen["max 0 w"] = Call("display_get_gui_width");
    Call("display_set_gui_maximise", 1e-30, 1e-30);  // past any integer: held at the largest
    seen["max tiny w"] = Call("display_get_gui_width");
    Call("display_set_gui_size", 320, 180);
    seen["resized maximise"] = g_DisplayGui.maximise ? 1 : 0;
    seen["dpi x"] = Call("display_get_dpi_x");
    seen["dpi y"] = Call("display_get_dpi_y");
  });
  ASSERT_GT(windowWidth, 0);
  const std::map<std::string, double> want{
      {"default w", windowWidth},
      {"default h", windowHeight},
      {"set returns", 0},
      {"sized w", 320},
      {"sized h", 180},
      {"max 2 w", std::trunc(windowWidth / 2)},
      {"max 2 h", std::trunc(windowHeight / 2)},
      {"max 2 xs", 2},
      {"max -1 xs", 1},
      {"max -1 ys", 1},
      {"max -1 w", windowWidth},
      {"max 3 xs", -1},
      {"max 3 xo", 5},
      {"max 3 yo", 2147483648.0},
      {"max 0 w", windowWidth},
      {"max tiny w", 2147483647.0},
      {"resized maximise", 0},
      {"dpi x", 96},
      {"dpi y", 96},
  };
  for (const auto& [name, value] : want) EXPECT_EQ(seen[name], value) << name;
}

TEST_F(GuiBuiltins, ApplicationSurfaceSwitchesAndPosition) {
  std::map<std::string, double> seen;
  std::vector<double> position;
  int32_t r[4] = {0, 0, 0, 0};
  OnFrame(1, 2, [&] {
    seen["on at start"] = Call("application_surface_is_enabled");
    Call("application_surface_enable", 0.5);
    seen["off at 0.5"] = Call("application_surface_is_enabled");
    seen["window sees it"] = g_WindowState.appSurfaceEnabled ? 1 : 0;
    Call("application_surface_enable", 0.6);
    seen["on at 0.6"] = Call("application_surface_is_enabled");
    Call("application_surface_draw_enable", 0);
    seen["draw off"] = g_RunValues.appSurfaceDraw ? 1 : 0;
    Call("application_surface_draw_enable", 1);
    seen["draw on"] = g_RunValues.appSurfaceDraw ? 1 : 0;
    position = CallArray("application_get_position");
    Window_GetAppSurfaceRect(&r[0], &r[1], &r[2], &r[3]);
  });
  EXPECT_EQ(seen["on at start"], 1);
  EXPECT_EQ(seen["off at 0.5"], 0);
  EXPECT_EQ(seen["window sees it"], 0);
  EXPECT_EQ(seen["on at 0.6"], 1);
  EXPECT_EQ(seen["draw off"], 0);
  EXPECT_EQ(seen["draw on"], 1);
  ASSERT_EQ(position.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(position[static_cast<size_t>(i)], r[i]) << i;
  EXPECT_LT(position[0], position[2]);
}

TEST_F(GuiBuiltins, VirtualKeysReuseDeletedHandlesAndOnlyTheFirst32Press) {
  std::vector<double> handles;
  double reused = 0;
  std::map<int64_t, std::string> seen;
  h.QueueInput(2, InputEvent::MOUSE_MOVE, 0, 50, 50);
  h.QueueInput(2, InputEvent::MOUSE_DOWN, 1, 50, 50);
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame == 1) {
      // Keys 1-32 lie away from the mouse; key 33 lies under it.
      for (int i = 1; i <= 32; ++i) handles.push_back(Call("virtual_key_add", 300, 300, 10, 10, 65));
      handles.push_back(Call("virtual_key_add", 0, 0, 100, 100, 66));
      for (int i = 34; i <= 129; ++i) handles.push_back(Call("virtual_key_add", 300, 300, 10, 10, 65));
      Call("virtual_key_show", 33);
      Call("virtual_key_delete", 5);
      reused = Call("virtual_key_add", 0, 0, 100, 100, 67);
    }
    auto down = [](int key) { return Call("keyboard_check", key) || Call("keyboard_check_pressed", key); };
    seen[h.frame] = std::string(down(66) ? "B" : "-") + (down(67) ? "C" : "-");
  };
  h.RunGame(3);
  ASSERT_EQ(handles.size(), 129u);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(handles[static_cast<size_t>(i)], i + 1);
  EXPECT_EQ(handles[128], -1);
  EXPECT_EQ(reused, 5);
  // Handle 5 (a tracked slot) under the mouse presses its key; handle 33 never does.
  EXPECT_EQ(seen[1], "--");
  EXPECT_EQ(seen[2], "-C");
  EXPECT_EQ(seen[3], "-C");
}

}  // namespace
