#include "engine/app/app_services.h"

#include "engine/app/platform_shell.h"
#include "engine/audio/manager/audio_services.h"
#include "engine/draw/draw_install.h"
#include "engine/draw/font_table.h"
#include "engine/net/socket_table.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/debug/debugger.h"
#include "engine/runner/extensions/extension_package.h"
#include "engine/runner/runner_services.h"
#include "engine/sprites/layers/layer_room.h"
#include "engine/sprites/sprite_install.h"
#include "engine/world/world_install.h"

void App_FillServices(RunnerServices* services, GameServiceCores* cores, bool window) {
  PlatformShell_FillRunnerServices(services, window);
  PlatformShell_FillGameCores(cores);
  World_FillRunnerServices(services);
  Draw_FillRunnerServices(services);
  Audio_FillRunnerServices(services);
  Debug_FillGameCores(&cores->debugMessage, &cores->restartFromDebugger);
  Extension_FillRunnerServices(services);
}

void App_InstallSubsystems() {
  World_Install();
  Net_Install();
  Sprites_Install();
  Layers_Install();
  Draw_InstallFonts();
  App_InstallRollbackCurves();
}
