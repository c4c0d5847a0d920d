// The program's life cycle over the process's command line, for every program built on the runner.
#include "engine/app/app_main.h"

#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

#include "engine/app/app_services.h"
#include "engine/core/memory_manager.h"
#include "engine/app/platform_shell.h"
#include "engine/gpu/gpu_services.h"
#include "engine/platform/at_names.h"
#include "engine/platform/sdl/sdl_dialogs.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/platform/thread.h"
#include "engine/platform/timing.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/runner_services.h"
#include "engine/runner/startup.h"

namespace {

// The arguments joined into one command line; arguments with blanks are quoted again.
std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    const bool quote = std::strpbrk(argv[i], " \t") != nullptr;
    if (quote) line += '"';
    line += argv[i];
    if (quote) line += '"';
  }
  return line;
}

// The program's directory with its closing separator.
std::string ProgramDirectory(const char* argv0) {
  char exe[PATH_MAX];
  std::string path;
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) path.assign(exe, static_cast<size_t>(n));
  else if (argv0) path = argv0;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

RunnerServices s_Services{};
GameServiceCores s_GameCores{};

}  // namespace

int App_Main(int argc, char** argv) {
  Timing_Init();
  Thread_SetMainMarker();
  MemoryManager_EnablePools();
  Platform_TidyAtNames(".");
  App_FillServices(&s_Services, &s_GameCores, true);
  App_InstallSubsystems();
  g_RunnerServices = &s_Services;
  g_GameServiceCores = &s_GameCores;
  PlatformShell_InstallInput();
  PlatformShell_InstallAudio();
  PlatformShell_InstallPump();
  SdlDialogs_Install();
  const std::string line = JoinArguments(argc, argv);
  const std::string dir = ProgramDirectory(argc > 0 ? argv[0] : nullptr);
  // Graphics over OpenGL on the main window; without one (the window could not be made) the
  // device falls back to an offscreen EGL context.
  Gpu_InstallGl(SdlWindow_Get);
  const int32_t code = Runner_Main(line.c_str(), dir.c_str());
  Gpu_Uninstall();
  SdlDialogs_Uninstall();
  return code;
}
