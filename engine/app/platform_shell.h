// Puts the platform's window, event pump and input state behind the runner's service tables.
#pragma once

struct RunnerServices;
struct GameServiceCores;

// The window, input and focus entries of the runner's services. window false: no window is
// made and nothing is pumped (headless drivers feed the input state themselves).
void PlatformShell_FillRunnerServices(RunnerServices* services, bool window);
// The scheduler-resolution entries of the game services.
void PlatformShell_FillGameCores(GameServiceCores* cores);
// The event passes' input and the input built-in variables.
void PlatformShell_InstallInput();
// The window's event pump as the runtime's message pump: a quit from the window ends the run.
void PlatformShell_InstallPump();
// The audio built-in variables (audio_bus_main).
void PlatformShell_InstallAudio();
void PlatformShell_Uninstall();
