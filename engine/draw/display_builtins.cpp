// The display and window built-ins: thin calls into the window geometry and the display, with
// the timing method and display reset the frame tick reads.
#include "engine/draw/display_builtins.h"

#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/draw/camera.h"
#include "engine/gpu/device.h"
#include "engine/gpu/frame.h"
#include "engine/lib/array_support.h"
#include "engine/core/array.h"
#include "engine/platform/input_state.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

#define DISP_FN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, [[maybe_unused]] int argc, \
            [[maybe_unused]] RValue* args)

constexpr int32_t kMaxOutputs = 16;

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

int32_t I(const RValue* args, int argc, int n) { return n < argc ? Arg_GetInt32(args, n) : 0; }

// ---- display ----

DISP_FN(DisplayGetWidth) {
  int32_t w, h;
  GR_Display_GetMonitorSize(&w, &h);
  SetNumber(result, w);
}
DISP_FN(DisplayGetHeight) {
  int32_t w, h;
  GR_Display_GetMonitorSize(&w, &h);
  SetNumber(result, h);
}
DISP_FN(DisplayGetFrequency) { SetNumber(result, g_GpuFrame.refreshRate); }
DISP_FN(ReturnZero) { SetNumber(result, 0); }
DISP_FN(DoNothing) {}

DISP_FN(DisplayReset) {
  GR_Display_SetAntialias(I(args, argc, 0) & 0xFF);
  GR_Display_SetVsync(argc > 1 && Arg_GetBool(args, 1));
  g_FrameDisplay.resetCountdown = 1;  // the next frame resets the display
}

// The cursor on the screen: the window's place plus its client position.
DISP_FN(DisplayMouseGetX) { SetNumber(result, Window_GetX() + IO_DeviceX(0)); }
DISP_FN(DisplayMouseGetY) { SetNumber(result, Window_GetY() + IO_DeviceY(0)); }
DISP_FN(DisplayMouseSet) { Window_MouseSet(I(args, argc, 0) - Window_GetX(), I(args, argc, 1) - Window_GetY()); }

DISP_FN(DisplaySetTimingMethod) {
  const int32_t method = I(args, argc, 0);
  if (method != 0 && method != 1) return;
  g_GpuFrame.timingMethod = method;
  // The tick's flag reads the other way round: method 0 always sleeps, so it skips the test.
  g_FrameDisplay.timingMethod = method == 0 ? 1 : 0;
}
DISP_FN(DisplayGetTimingMethod) { SetNumber(result, g_GpuFrame.timingMethod); }
DISP_FN(DisplaySetSleepMargin) { g_SleepMargin = I(args, argc, 0); }
DISP_FN(DisplayGetSleepMargin) { SetNumber(result, g_SleepMargin); }

// ---- window ----

DISP_FN(WindowSetCaption) { Window_SetCaption(argc > 0 ? Arg_GetString(args, 0) : nullptr); }
DISP_FN(WindowGetCaption) {
  RValueFree(&result);
  RValueInitString(&result, Window_GetCaption());
}
DISP_FN(WindowSetCursor) { Window_SetCursor(I(args, argc, 0)); }
DISP_FN(WindowGetCursor) { SetNumber(result, Window_GetCursor()); }
DISP_FN(WindowSetColour) { Window_SetColour(argc > 0 ? Arg_GetUInt32(args, 0) : 0); }
DISP_FN(WindowGetColour) { SetNumber(result, static_cast<double>(Window_GetColour())); }

DISP_FN(WindowSetFullscreen) {
  const bool on = argc > 0 && Arg_GetBool(args, 0);
  Window_SetFullscreen(on, &g_FrameDisplay.resetCountdown);
  g_GpuDisplay.fullscreenRequested = on;
}
DISP_FN(WindowGetFullscreen) { SetNumber(result, Window_IsFullscreen() ? 1 : 0); }
DISP_FN(WindowSetMinWidth) { Window_SetMinWidth(I(args, argc, 0)); }
DISP_FN(WindowSetMaxWidth) { Window_SetMaxWidth(I(args, argc, 0)); }
DISP_FN(WindowSetMinHeight) { Window_SetMinHeight(I(args, argc, 0)); }
DISP_FN(WindowSetMaxHeight) { Window_SetMaxHeight(I(args, argc, 0)); }
DISP_FN(WindowSetPosition) { Window_SetPosition(I(args, argc, 0), I(args, argc, 1)); }

// A new size reaches the display as its pending size when the countdown runs out.
void RequestSize(int32_t width, int32_t height) {
  if (Window_SetSize(width, height, &g_FrameDisplay.resetCountdown)) GR_Display_SetPendingSize(width, height);
}
DISP_FN(WindowSetSize) { RequestSize(I(args, argc, 0), I(args, argc, 1)); }
DISP_FN(WindowSetRectangle) {
  Window_SetPosition(I(args, argc, 0), I(args, argc, 1));
  RequestSize(I(args, argc, 2), I(args, argc, 3));
  g_WindowState.windowResized = true;
}
DISP_FN(WindowCenter) { Window_Center(); }
DISP_FN(WindowGetX) { SetNumber(result, Window_GetX()); }
DISP_FN(WindowGetY) { SetNumber(result, Window_GetY()); }
DISP_FN(WindowGetWidth) { SetNumber(result, Window_GetClientWidth()); }
DISP_FN(WindowGetHeight) { SetNumber(result, Window_GetClientHeight()); }
DISP_FN(WindowGetVisible) { SetNumber(result, 1); }

DISP_FN(WindowGetVisibleRects) {
  int32_t rects[kMaxOutputs][8];
  const int32_t n = Display_EnumOutputs(static_cast<int32_t>(argc > 0 ? Arg_GetReal(args, 0) : 0),
                                        static_cast<int32_t>(argc > 1 ? Arg_GetReal(args, 1) : 0),
                                        static_cast<int32_t>(argc > 2 ? Arg_GetReal(args, 2) : 0),
                                        static_cast<int32_t>(argc > 3 ? Arg_GetReal(args, 3) : 0), rects, kMaxOutputs);
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!Array_SetLength(a, 8 * n)) return;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k < 8; ++k) RValueFromReal(&a->items[8 * i + k], rects[i][k]);
}

DISP_FN(WindowMouseGetX) { SetNumber(result, Window_GetMouseWindowX()); }
DISP_FN(WindowMouseGetY) { SetNumber(result, Window_GetMouseWindowY()); }
DISP_FN(WindowMouseSet) { Window_MouseSet(I(args, argc, 0), I(args, argc, 1)); }
DISP_FN(WindowViewMouseGetX) { SetNumber(result, Window_GetViewMouseX(I(args, argc, 0))); }
DISP_FN(WindowViewMouseGetY) { SetNumber(result, Window_GetViewMouseY(I(args, argc, 0))); }
DISP_FN(WindowViewsMouseGetX) { SetNumber(result, Input_GetMouseX(0)); }
DISP_FN(WindowViewsMouseGetY) { SetNumber(result, Input_GetMouseY(0)); }

}  // namespace

void DisplayBuiltins_Register() {
  Function_Add("display_get_width", DisplayGetWidth, 0);
  Function_Add("display_get_height", DisplayGetHeight, 0);
  Function_Add("display_get_frequency", DisplayGetFrequency, 0);
  Function_Add("display_get_orientation", ReturnZero, 0);
  Function_Add("display_reset", DisplayReset, 2);
  Function_Add("display_mouse_get_x", DisplayMouseGetX, 0);
  Function_Add("display_mouse_get_y", DisplayMouseGetY, 0);
  Function_Add("display_mouse_set", DisplayMouseSet, 2);
  Function_Add("display_set_timing_method", DisplaySetTimingMethod, 1);
  Function_Add("display_get_timing_method", DisplayGetTimingMethod, 0);
  Function_Add("display_set_sleep_margin", DisplaySetSleepMargin, 1);
  Function_Add("display_get_sleep_margin", DisplayGetSleepMargin, 0);
  Function_Add("display_set_windows_alternate_sync", ReturnZero, 1);
  Function_Add("display_set_ui_visibility", ReturnZero, 1);
  Function_Add("window_set_caption", WindowSetCaption, 1);
  Function_Add("window_get_caption", WindowGetCaption, 0);
  Function_Add("window_set_cursor", WindowSetCursor, 1);
  Function_Add("window_get_cursor", WindowGetCursor, 0);
  Function_Add("window_set_colour", WindowSetColour, 1);
  Function_Add("window_set_color", WindowSetColour, 1);
  Function_Add("window_get_colour", WindowGetColour, 0);
  Function_Add("window_get_color", WindowGetColour, 0);
  Function_Add("window_set_fullscreen", WindowSetFullscreen, 1);
  Function_Add("window_get_fullscreen", WindowGetFullscreen, 0);
  Function_Add("window_set_min_width", WindowSetMinWidth, 1);
  Function_Add("window_set_max_width", WindowSetMaxWidth, 1);
  Function_Add("window_set_min_height", WindowSetMinHeight, 1);
  Function_Add("window_set_max_height", WindowSetMaxHeight, 1);
  Function_Add("window_set_position", WindowSetPosition, 2);
  Function_Add("window_set_size", WindowSetSize, 2);
  Function_Add("window_set_rectangle", WindowSetRectangle, 4);
  Function_Add("window_center", WindowCenter, 0);
  Function_Add("window_get_x", WindowGetX, 0);
  Function_Add("window_get_y", WindowGetY, 0);
  Function_Add("window_get_width", WindowGetWidth, 0);
  Function_Add("window_get_height", WindowGetHeight, 0);
  Function_Add("window_get_visible", WindowGetVisible, 0);
  Function_Add("window_get_visible_rects", WindowGetVisibleRects, 4);
  Function_Add("window_mouse_get_x", WindowMouseGetX, 0);
  Function_Add("window_mouse_get_y", WindowMouseGetY, 0);
  Function_Add("window_mouse_set", WindowMouseSet, 2);
  Function_Add("window_view_mouse_get_x", WindowViewMouseGetX, 1);
  Function_Add("window_view_mouse_get_y", WindowViewMouseGetY, 1);
  Function_Add("window_views_mouse_get_x", WindowViewsMouseGetX, 0);
  Function_Add("window_views_mouse_get_y", WindowViewsMouseGetY, 0);
  Function_Add("window_get_showborder", ReturnZero, 0);
  Function_Add("window_get_showicons", ReturnZero, 0);
  Function_Add("window_get_stayontop", ReturnZero, 0);
  Function_Add("window_get_sizeable", ReturnZero, 0);
  Function_Add("window_set_visible", DoNothing, 1);
  Function_Add("window_set_showborder", DoNothing, 1);
  Function_Add("window_set_showicons", DoNothing, 1);
  Function_Add("window_set_stayontop", DoNothing, 1);
  Function_Add("window_set_sizeable", DoNothing, 1);
  Function_Add("window_default", DoNothing, 0);
  Function_Add("window_view_mouse_set", DoNothing, 3);
  Function_Add("window_views_mouse_set", DoNothing, 2);
}
