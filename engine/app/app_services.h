// The runner's service tables assembled from every subsystem's install functions, once for the
// program, the test harness and the headless player alike.
#pragma once

struct RunnerServices;
struct GameServiceCores;

// Fills the runner's services and the game cores: the platform shell's (with or without a
// window), then the world's, drawing's and audio's entries.
void App_FillServices(RunnerServices* services, GameServiceCores* cores, bool window);
// Installs the subsystems' own seams and tables: world, network, sprites, layers and fonts.
void App_InstallSubsystems();
// Lets rollback states carry animation curves (the table the net layer reads them through).
void App_InstallRollbackCurves();
