// The platform shell's entries in the runner's service tables.
#include "engine/app/platform_shell.h"

#include "engine/audio/bus/bus_script.h"
#include "engine/audio/device/audio_device.h"
#include "engine/core/runner_state.h"
#include "engine/gpu/vertex_buffer.h"
#include "engine/draw/camera.h"
#include "engine/gpu/device.h"
#include "engine/platform/dialogs.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/platform/timing.h"
#include "engine/platform/input_state.h"
#include "engine/platform/sdl/sdl_gamepad.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/runner/builtins/builtins_input.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/runner_services.h"
#include "engine/platform/scheduler_resolution.h"

namespace {

const VariableServiceCores kAudioVariables = {AudioBus_ReadVariable, AudioBus_WriteVariable};

void ToOutputConsole(const char* text) { g_ReleaseConsole->Output("%s", text); }
const WindowSink kSink = {ToOutputConsole};

bool CreateWindow(int32_t width, int32_t height) {
  if (g_RunnerOptions.headless) return false;  // no frames, so no window
  WindowConfig config;
  config.width = width;
  config.height = height;
  config.flags = Data_GetHeader().windowFlags;
  config.cursorOption = Options_Has(OPTION_SHOW_CURSOR);
  if (!SdlWindow_Create(config, &kSink)) return false;
  Window_SetBackend(SdlWindow_GeometryBackend());
  return true;
}

void DestroyWindow() {
  Window_SetBackend(nullptr);
  SdlWindow_Destroy();
}
bool WindowActive() { return SdlWindow_HasFocus(); }
bool WindowVisible() { return SdlWindow_Visible(); }
// Without a window the game counts as focused and on screen.
bool Always() { return true; }

// The window is shown once its first frame is over, whether or not a display presented it.
void EndFrameInput() { SdlWindow_ShowAtPresent(); }

// Standard pads are read only while the main window is active, as the runner's table says.
bool GamepadWindowActive() {
  return !g_RunnerServices || !g_RunnerServices->mainWindowActive || g_RunnerServices->mainWindowActive();
}

void InitInput() {
  IO_Init();
  InputBuiltins_ResetNumLock(SdlWindow_NumLockOn());
  SdlGamepad_SetActiveQuery(GamepadWindowActive);
  SdlGamepad_Init(!g_RunnerOptions.noDirectInput);
}

void UpdateInput() {
  SdlGamepad_Poll();
  IO_UpdateFrame();
}

void ShutdownInput() {
  IO_End();
  SdlGamepad_Shutdown();
}

void Pump() {
  if (SdlWindow_Pump()) {
    // A close of the window ends the run as the end of the game does.
    g_ExitCode = 254;
    g_RunnerRunning = false;
    g_QuitFromWindow = true;
  }
  // Alt+Enter toggles the full-screen wish; the display applies it when its countdown ends.
  if (const int32_t toggles = SdlWindow_TakeFullscreenToggles()) {
    Window_ApplyFullscreenToggles(toggles, &g_FrameDisplay.resetCountdown);
    g_GpuDisplay.fullscreenRequested = Window_IsFullscreen();
  }
}

// A run without a game file asks for one.
bool ChooseGameFile(char* out, int32_t size) {
  const FileDialogForm form{false, "Game data|*.win|All files|*.*", "data.win", "", "", ""};
  return Dialog_ChooseFile(form, out, size);
}

ProcessMessagesFn s_SavedPump = nullptr;
bool s_PumpInstalled = false;

}  // namespace

void PlatformShell_FillRunnerServices(RunnerServices* services, bool window) {
  if (window) {
    services->createWindow = CreateWindow;
    services->destroyWindow = DestroyWindow;
    services->mainWindowActive = WindowActive;
    services->mainWindowVisible = WindowVisible;
    services->endFrameInput = EndFrameInput;
  } else {
    services->mainWindowActive = Always;
    services->mainWindowVisible = Always;
  }
  services->initInput = InitInput;
  services->shutdownInput = ShutdownInput;
  services->updateInput = UpdateInput;
  services->clearInput = IO_Clear;
  services->chooseGameFile = ChooseGameFile;
}

void PlatformShell_FillGameCores(GameServiceCores* cores) {
  cores->setTimerResolution = Timer_SetSchedulerResolution;
  cores->timerResolution = Timer_GetSchedulerResolution;
  cores->selectVertexWriters = VertexBuffer_SelectWriters;
  cores->flagViewChanged = GR_FlagViewChanged;
}

void PlatformShell_InstallInput() {
  g_InputServices = InputBuiltins_Services();
  g_VariableServices[VARIABLE_SERVICE_INPUT] = InputBuiltins_Variables();
}

void PlatformShell_InstallAudio() {
  g_VariableServices[VARIABLE_SERVICE_AUDIO] = &kAudioVariables;
  // A removed output device moves the audio layer to the null device.
  SdlWindow_SetAudioDeviceRemovedHandler(AudioLayer_OnDeviceRemoved);
}

void PlatformShell_InstallPump() {
  if (!s_PumpInstalled) s_SavedPump = g_ProcessMessages;
  s_PumpInstalled = true;
  g_ProcessMessages = Pump;
}

void PlatformShell_Uninstall() {
  if (s_PumpInstalled) g_ProcessMessages = s_SavedPump;
  s_PumpInstalled = false;
  if (g_InputServices == InputBuiltins_Services()) g_InputServices = nullptr;
  if (g_VariableServices[VARIABLE_SERVICE_INPUT] == InputBuiltins_Variables())
    g_VariableServices[VARIABLE_SERVICE_INPUT] = nullptr;
  if (g_VariableServices[VARIABLE_SERVICE_AUDIO] == &kAudioVariables)
    g_VariableServices[VARIABLE_SERVICE_AUDIO] = nullptr;
  SdlWindow_SetAudioDeviceRemovedHandler(nullptr);
}
