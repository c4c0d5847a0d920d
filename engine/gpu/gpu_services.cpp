// The device layer's entries in the runner's service tables.
#include "engine/gpu/gpu_services.h"

#include <cstring>

#include "engine/core/rvalue.h"
#include "engine/gpu/debug_timing.h"
#include "engine/gpu/device.h"
#include "engine/gpu/frame.h"
#include "engine/gpu/gpu_builtins.h"
#include "engine/gpu/lights.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/texture_load_manager.h"
#include "engine/gpu/texture_table.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/io/support.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gl/gl_surface.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/runner_services.h"

namespace {

// The device as the system-information built-ins see it.
const VideoAdapterSeam kAdapter = {
    [] { return Gpu_Backend() ? Gpu_Backend()->RendererName() : nullptr; },
    [] { return Gpu_Backend() ? Gpu_Backend()->VendorName() : nullptr; },
    [] { return Gpu_Backend() ? Gpu_Backend()->NativeContext() : nullptr; },
    [] { return Gpu_Backend() ? Gpu_Backend()->NativeContext() : nullptr; },
    [] { return static_cast<void*>(nullptr); },
};

RunnerServices s_Services{};
const RunnerServices* s_Previous = nullptr;
bool s_Installed = false;
const VariableServiceCores* s_PreviousDisplay = nullptr;
GpuBackend* s_OwnedBackend = nullptr;
SDL_Window* (*s_WindowSource)() = nullptr;

bool ReadDisplay(const char* name, KXObjectBase* self, int32_t index, RValue* out) {
  if (std::strcmp(name, "display_aa") == 0) {
    RValueFromReal(out, static_cast<double>(g_GpuDisplay.antialiasSupported));
    return true;
  }
  if (std::strcmp(name, "fps_real") == 0) {
    RValueFromReal(out, DebugTiming_FrameRate());
    return true;
  }
  if (s_PreviousDisplay && s_PreviousDisplay->read) return s_PreviousDisplay->read(name, self, index, out);
  GameCores_Missing(name, "its service");
  return false;
}

bool WriteDisplay(const char* name, KXObjectBase* self, int32_t index, const RValue* value) {
  if (s_PreviousDisplay && s_PreviousDisplay->write) return s_PreviousDisplay->write(name, self, index, value);
  GameCores_Missing(name, "its service");
  return false;
}

const VariableServiceCores kDisplayVariables = {ReadDisplay, WriteDisplay};

bool InitGraphics(int32_t width, int32_t height, uint32_t flags) {
  if (g_RunnerOptions.headless) return true;  // starts and stops without frames: no device wanted
  if (s_WindowSource && !Gpu_Backend()) {
    SDL_Window* window = s_WindowSource();
    GlSurface* surface = window ? GlSurface_CreateSdlWindow(window) : GlSurface_CreateEglSurfaceless();
    s_OwnedBackend = GlBackend_Create(surface);
    Gpu_SetBackend(s_OwnedBackend);
  }
  return GR_D3D_Init(width, height, flags);
}

void ShutdownGraphics() {
  TextureLoadManager_Shutdown();
  GR_Texture_FreeAll();  // before the device textures it points at go
  GR_D3D_Finish();
  if (s_OwnedBackend) {
    Gpu_SetBackend(nullptr);
    delete s_OwnedBackend;
    s_OwnedBackend = nullptr;
  }
}

void StartFrame() {
  Start_Frame();
  TextureLoadManager_Update();
}
void EndFrame(bool present, int32_t) { End_Frame(present); }  // the interval is in g_FrameTiming
void ApplyWindowSize() { GR_ApplyWindowSize(); }
void ResetDisplay() { GR_Display_Reset(); }

void Install() {
  if (!s_Installed) {
    s_Previous = g_RunnerServices;
    s_PreviousDisplay = g_VariableServices[VARIABLE_SERVICE_DISPLAY];
  }
  s_Services = s_Previous ? *s_Previous : RunnerServices{};
  s_Services.initGraphics = InitGraphics;
  s_Services.shutdownGraphics = ShutdownGraphics;
  s_Services.startFrame = StartFrame;
  s_Services.endFrame = EndFrame;
  s_Services.applyWindowSize = ApplyWindowSize;
  s_Services.resetDisplay = ResetDisplay;
  s_Services.registerGraphicsBuiltins = RegisterGPUFunctions;
  s_Services.resetRenderStates = Gpu_ResetRenderStates;
  s_Services.registerEmbeddedImages = EmbeddedTextures_Register;
  g_RunnerServices = &s_Services;
  g_VariableServices[VARIABLE_SERVICE_DISPLAY] = &kDisplayVariables;
  s_Installed = true;
  g_VideoAdapterSeam = &kAdapter;
  Gpu_InstallStateHooks();
  Gpu_InstallMatrixHooks();
  Gpu_InstallBatchHooks();
  Gpu_InstallLightSource();
  Gpu_InstallTexturePages();
  TextureLoadManager_Init();
  Shader_InstallSeams();
  GR_Frame_Reset();
  DebugTiming_ResetStatistics();
  DebugTiming_InstallRunnerSeam();
}

}  // namespace

void Gpu_InstallServices(GpuBackend* backend) {
  if (!backend) {
    Gpu_Uninstall();
    return;
  }
  s_WindowSource = nullptr;
  Gpu_SetBackend(backend);
  Install();
}

void Gpu_InstallGl(SDL_Window* (*windowSource)()) {
  static SDL_Window* (*const kHeadless)() = [] { return static_cast<SDL_Window*>(nullptr); };
  s_WindowSource = windowSource ? windowSource : kHeadless;
  Gpu_SetBackend(nullptr);
  Install();
}

void Gpu_Uninstall() {
  if (!s_Installed) return;
  if (s_OwnedBackend) {
    delete s_OwnedBackend;
    s_OwnedBackend = nullptr;
  }
  Gpu_SetBackend(nullptr);
  g_RunnerServices = s_Previous;
  g_VariableServices[VARIABLE_SERVICE_DISPLAY] = s_PreviousDisplay;
  g_FrameStepTimingSeam = nullptr;
  s_Previous = nullptr;
  s_PreviousDisplay = nullptr;
  s_WindowSource = nullptr;
  s_Installed = false;
  if (g_VideoAdapterSeam == &kAdapter) g_VideoAdapterSeam = nullptr;
  g_DataLoadTexturePages = nullptr;
  TextureLoadManager_Shutdown();
  g_FrameDisplay = FrameDisplay{};
}
