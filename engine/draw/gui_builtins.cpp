// Device mouse state by number, the GUI layer's size and scaling, the screen's DPI and the
// application-surface switches, over the input layer and the room draw pass.
#include "engine/draw/gui_builtins.h"

#include <cmath>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/draw/room_draw.h"
#include "engine/draw/surface.h"
#include "engine/gpu/matrix.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/platform/gestures.h"
#include "engine/platform/input_state.h"
#include "engine/platform/virtual_keys.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/rooms/run_state.h"

namespace {

constexpr float kGuiUnset = 2147483648.0f;

#define GUI_BUILTIN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

int32_t IntArg(int argc, RValue* args, int n) { return argc > n ? Arg_GetInt32(args, n) : 0; }

void Number(RValue& result, double v) { RValueAssignReal(&result, v); }

// --- device mouse --------------------------------------------------------------------------------

GUI_BUILTIN(F_CheckButton) {
  Number(result, Mouse_CheckButton(IntArg(argc, args, 1), IntArg(argc, args, 0)) ? 1.0 : 0.0);
}
GUI_BUILTIN(F_CheckButtonPressed) {
  Number(result, Mouse_CheckButtonPressed(IntArg(argc, args, 1), IntArg(argc, args, 0)) ? 1.0 : 0.0);
}
GUI_BUILTIN(F_CheckButtonReleased) {
  Number(result, Mouse_CheckButtonReleased(IntArg(argc, args, 1), IntArg(argc, args, 0)) ? 1.0 : 0.0);
}
GUI_BUILTIN(F_MouseX) { Number(result, Input_GetMouseX(IntArg(argc, args, 0))); }
GUI_BUILTIN(F_MouseY) { Number(result, Input_GetMouseY(IntArg(argc, args, 0))); }
// Device 10 has a slot but nothing on this platform moves it, so it reads 0 like any other.
GUI_BUILTIN(F_MouseRawX) { Number(result, IO_DeviceX(IntArg(argc, args, 0))); }
GUI_BUILTIN(F_MouseRawY) { Number(result, IO_DeviceY(IntArg(argc, args, 0))); }

// The device's window point through the GUI transform; false, leaving the result alone, for a
// number that is no touch device.
bool DeviceToGui(int argc, RValue* args, float* gx, float* gy) {
  const int32_t device = IntArg(argc, args, 0);
  if (device < 0 || device >= INPUT_DEVICE_COUNT) return false;
  GuiLayer_WindowToGui(static_cast<float>(IO_DeviceX(device)), static_cast<float>(IO_DeviceY(device)), gx, gy);
  return true;
}
GUI_BUILTIN(F_MouseXToGui) {
  float gx, gy;
  if (DeviceToGui(argc, args, &gx, &gy)) Number(result, std::floor(static_cast<double>(gx)));
}
GUI_BUILTIN(F_MouseYToGui) {
  float gx, gy;
  if (DeviceToGui(argc, args, &gx, &gy)) Number(result, std::floor(static_cast<double>(gy)));
}
// No tilt sensor and no on-screen keypad on this platform.
GUI_BUILTIN(F_Zero) {
  (void)argc;
  (void)args;
  Number(result, 0.0);
}

// --- display and GUI layer ----------------------------------------------------------------------

GUI_BUILTIN(F_DpiX) {
  (void)argc;
  (void)args;
  Number(result, Display_GetDpiX());
}
GUI_BUILTIN(F_DpiY) {
  (void)argc;
  (void)args;
  Number(result, Display_GetDpiY());
}

// A GUI draw under way picks the new settings up at once; otherwise the next one does.
void RebuildIfDrawing() {
  if (g_RoomDraw.drawingGUI) GR_ApplyGUIView();
}

GUI_BUILTIN(F_SetGuiSize) {
  DisplayGuiState& g = g_DisplayGui;
  g.guiWidth = IntArg(argc, args, 0);
  g.guiHeight = IntArg(argc, args, 1);
  g.maximise = false;
  g.xOffset = g.yOffset = kGuiUnset;
  g.xScale = g.yScale = 1.0f;
  RebuildIfDrawing();
  Number(result, 0.0);
}

GUI_BUILTIN(F_SetGuiMaximise) {
  (void)result;
  DisplayGuiState& g = g_DisplayGui;
  g.maximise = true;
  g.xOffset = g.yOffset = kGuiUnset;
  g.xScale = g.yScale = 1.0f;
  g.guiWidth = g.guiHeight = -1;
  float a[4] = {0, 0, 0, 0};
  for (int i = 0; i < argc && i < 4; ++i) a[i] = Arg_GetFloat(args, i);
  // Exactly (-1, -1) asks for the defaults.
  if (!(argc == 2 && a[0] == -1.0f && a[1] == -1.0f)) {
    if (argc >= 1) g.xScale = a[0];
    if (argc >= 2) g.yScale = a[1];
    if (argc >= 3) g.xOffset = a[2];
    if (argc >= 4) g.yOffset = a[3];
  }
  RebuildIfDrawing();
}

bool AppSurfaceExists() {
  return g_RunValues.appSurfaceId != SURFACE_NO_APPLICATION && g_RunValues.appSurfaceId >= 0 &&
         GR_Surface_Exists(g_RunValues.appSurfaceId);
}

int32_t GuiExtent(int32_t setting, float scale, int32_t window, int32_t surface) {
  int32_t size = setting;
  if (size < 0) size = g_DisplayGui.maximise || !AppSurfaceExists() ? window : surface;
  const double v = std::trunc(static_cast<double>(static_cast<float>(size) / (scale == 0.0f ? 1.0f : scale)));
  // A script's tiny or odd scale must not turn into an integer the conversion cannot hold.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
GUI_BUILTIN(F_GuiWidth) {
  (void)argc;
  (void)args;
  Number(result, GuiExtent(g_DisplayGui.guiWidth, g_DisplayGui.xScale, Window_GetClientWidth(),
                           g_RunValues.appSurfaceWidth));
}
GUI_BUILTIN(F_GuiHeight) {
  (void)argc;
  (void)args;
  Number(result, GuiExtent(g_DisplayGui.guiHeight, g_DisplayGui.yScale, Window_GetClientHeight(),
                           g_RunValues.appSurfaceHeight));
}

// --- application surface -------------------------------------------------------------------------

GUI_BUILTIN(F_AppSurfaceEnable) {
  (void)result;
  if (!Builtin_HasArgs(argc, 1)) return;
  // The size to come back to when the surface is switched on again.
  if (g_WindowState.appSurfaceEnabled) {
    g_RoomDraw.restoreWidth = g_RunValues.appSurfaceWidth;
    g_RoomDraw.restoreHeight = g_RunValues.appSurfaceHeight;
  }
  g_WindowState.appSurfaceEnabled = Arg_GetReal(args, 0) > 0.5;
}
GUI_BUILTIN(F_AppSurfaceIsEnabled) {
  (void)argc;
  (void)args;
  Number(result, g_WindowState.appSurfaceEnabled ? 1.0 : 0.0);
}
GUI_BUILTIN(F_AppSurfaceDrawEnable) {
  (void)result;
  if (Builtin_HasArgs(argc, 1)) g_RunValues.appSurfaceDraw = Arg_GetReal(args, 0) > 0.5;
}
GUI_BUILTIN(F_AppGetPosition) {
  (void)argc;
  (void)args;
  int32_t r[4];
  Window_GetAppSurfaceRect(&r[0], &r[1], &r[2], &r[3]);
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValue value;
  value.pArray = a;
  value.flags = 0;
  value.kind = RVK_ARRAY;
  if (Array_SetLength(a, 4))
    for (int32_t i = 0; i < 4; ++i) RValueFromReal(&a->items[i], r[i]);
  RValueFree(&result);
  result = value;
}

struct Body {
  const char* name;
  TSLBuiltinFn fn;
};
const Body kBodies[] = {
    {"device_mouse_check_button", F_CheckButton},
    {"Wuxo_MouseCheckButton", F_CheckButton},
    {"device_mouse_check_button_pressed", F_CheckButtonPressed},
    {"Wuxo_MouseCheckButtonPressed", F_CheckButtonPressed},
    {"device_mouse_check_button_released", F_CheckButtonReleased},
    {"Wuxo_MouseCheckButtonReleased", F_CheckButtonReleased},
    {"device_mouse_x", F_MouseX},
    {"Wuxo_MouseX", F_MouseX},
    {"device_mouse_y", F_MouseY},
    {"Wuxo_MouseY", F_MouseY},
    {"device_mouse_raw_x", F_MouseRawX},
    {"Wuxo_MouseXRaw", F_MouseRawX},
    {"device_mouse_raw_y", F_MouseRawY},
    {"Wuxo_MouseYRaw", F_MouseRawY},
    {"device_mouse_x_to_gui", F_MouseXToGui},
    {"device_mouse_y_to_gui", F_MouseYToGui},
    {"device_get_tilt_x", F_Zero},
    {"Wuxo_GetTiltX", F_Zero},
    {"device_get_tilt_y", F_Zero},
    {"Wuxo_GetTiltY", F_Zero},
    {"device_get_tilt_z", F_Zero},
    {"Wuxo_GetTiltZ", F_Zero},
    {"device_is_keypad_open", F_Zero},
    {"Wuxo_IsKeypadOpen", F_Zero},
    {"display_get_dpi_x", F_DpiX},
    {"display_get_dpi_y", F_DpiY},
    {"display_set_gui_size", F_SetGuiSize},
    {"display_set_gui_maximise", F_SetGuiMaximise},
    {"display_set_gui_maximize", F_SetGuiMaximise},
    {"display_get_gui_width", F_GuiWidth},
    {"display_get_gui_height", F_GuiHeight},
    {"application_surface_enable", F_AppSurfaceEnable},
    {"application_surface_is_enabled", F_AppSurfaceIsEnabled},
    {"application_surface_draw_enable", F_AppSurfaceDrawEnable},
    {"application_get_position", F_AppGetPosition},
};

void GuiSize(float* width, float* height) {
  *width = static_cast<float>(GuiExtent(g_DisplayGui.guiWidth, g_DisplayGui.xScale, Window_GetClientWidth(),
                                        g_RunValues.appSurfaceWidth));
  *height = static_cast<float>(GuiExtent(g_DisplayGui.guiHeight, g_DisplayGui.yScale,
                                         Window_GetClientHeight(), g_RunValues.appSurfaceHeight));
}

const VirtualKeyGuiSeam kVirtualKeyGui{GuiLayer_WindowToGui, GuiSize};

}  // namespace

void GuiLayer_WindowToGui(float x, float y, float* gx, float* gy) {
  Matrix4 view, inverse;
  float xs, ys, xo, yo;
  GR_BuildGUIMatrices(&view, &inverse, &xs, &ys, &xo, &yo);
  const float* m = inverse.m;
  *gx = x * m[0] + y * m[4] + m[12];
  *gy = x * m[1] + y * m[5] + m[13];
}

void GuiBuiltins_Register() {
  for (const Body& b : kBodies)
    if (Function_FindBuiltIn(b.name) >= 0) Function_ReplaceByName(b.name, b.fn);
}

void GuiBuiltins_InstallSeams() { VirtualKey_SetGuiSeam(&kVirtualKeyGui); }
