// The drawing layer's entries in the runner's service tables.
#include "engine/draw/draw_install.h"

#include "engine/draw/background.h"
#include "engine/draw/camera.h"
#include "engine/draw/debug_overlay.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/graphics_builtins.h"
#include "engine/draw/gui_builtins.h"
#include "engine/draw/room_draw.h"
#include "engine/draw/surface.h"
#include "engine/gpu/device.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/draw/text.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/texture_table.h"
#include "engine/runner/builtins/highscore_builtins.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/runner/runner_services.h"
#include "engine/draw/shapes.h"
#include "engine/draw/splash.h"
#include "engine/world/physics/physics_draw.h"

namespace {

// The room draw pass's view of the window geometry.
void AppSurfaceRect(float out[4]) {
  int32_t r[4];
  Window_GetAppSurfaceRect(&r[0], &r[1], &r[2], &r[3]);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(r[i]);
}
void RegisterView(int32_t index, const float port[4], const float view[4], float angle, int32_t surface,
                  int32_t camera) {
  View_Register(index, port[0], port[1], port[2], port[3], view[0], view[1], view[2], view[3], angle, surface,
                camera);
}
void MousePosition(float* x, float* y) {
  *x = static_cast<float>(Window_GetMouseWindowX());
  *y = static_cast<float>(Window_GetMouseWindowY());
}
const RoomDrawWindowSeam kRoomDrawWindow{Window_GetClientWidth, Window_GetClientHeight, AppSurfaceRect,
                                         RegisterView,          View_Unregister,        MousePosition};

// A new run starts from the start values, with the circle table built and texture drawing
// reading this draw state.
void InitDrawState() {
  DrawState_ResetAll();
  Primitives_InitCircleTable();
  DrawState_InstallTextureSeam();
  Surface_InstallSeams();
  DebugOverlay_Install();
  RoomDraw_Reset(false);
  RoomDraw_InstallSurfaceHooks();
  Camera_Install();
  g_RoomDrawWindow = &kRoomDrawWindow;
}

void PrepareDrawState() {
  DrawState_Prepare(g_GameOptions.hasDrawColour, g_GameOptions.drawColour, g_RunnerOptions.newFormat);
  // The window geometry starts from the window (or, without one, the size the game asks for).
  const DataHeader& h = Data_GetHeader();
  int32_t w = static_cast<int32_t>(h.windowWidth), ht = static_cast<int32_t>(h.windowHeight);
  if (g_GpuDisplay.windowWidth > 0 && g_GpuDisplay.windowHeight > 0) {
    w = g_GpuDisplay.windowWidth;
    ht = g_GpuDisplay.windowHeight;
  }
  Window_InitState(w, ht, g_GpuDisplay.fullscreenRequested);
  if (GR_HasDevice()) g_WindowState.keepAspect = g_GpuDisplay.keepAspectRatio;  // the game's window flag
}

// A game's end frees its surfaces and resets the text state with the draw state.
void ResetDrawState() {
  DrawState_ResetForGameEnd();
  GR_Text_Reset();
  Surface_ResetAll();
  RoomDraw_Reset(true);
}

// Physics debug drawing in the current draw state.
const PhysicsDrawSeam kPhysicsDraw = {
    [](int32_t bgr) { GR_Draw_SetColour(static_cast<uint32_t>(bgr)); },
    GR_Draw_Line,
    [](float x1, float y1, float x2, float y2, float x3, float y3) { GR_Draw_Triangle(x1, y1, x2, y2, x3, y3, false); },
    GR_Draw_Ellipse,
};

}  // namespace

void Draw_FillRunnerServices(RunnerServices* services) {
  services->initDrawState = InitDrawState;
  services->registerDrawBuiltins = RegisterGraphicsFunctions;
  services->registerGuiBuiltins = GuiBuiltins_Register;
  GuiBuiltins_InstallSeams();
  services->prepareDrawState = PrepareDrawState;
  services->resetDrawState = ResetDrawState;
  Shader_InstallSeams();  // shaders and vertex buffers load and register with or without a device
  // Without a graphics device the run's shutdown still frees the texture records (surfaces
  // made headless); the device's own shutdown replaces this and frees them too.
  services->shutdownGraphics = GR_Texture_FreeAll;
  services->drawRoom = DrawRoom;
  services->setRenderSizeForRoom = GR_SetRenderSizeForRoom;
  services->drawDepth = GR_GetDrawDepth;
  services->splashAvailable = Splash_Exists;
  services->drawSplashFrame = Splash_Draw;
  g_HighScoreDraw = GR_Text_DrawHighscore;
  Draw_InstallBackgrounds();
  g_PhysicsDrawSeam = &kPhysicsDraw;
}
