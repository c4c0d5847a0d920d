// The world subsystem's entries in the runner's service tables.
#include "engine/world/world_install.h"

#include "engine/runner/runner_services.h"
#include "engine/world/time_builtins.h"
#include "engine/world/time_source.h"

void World_FillRunnerServices(RunnerServices* services) {
  services->advanceRootTimeSources = TimeSource_AdvanceRoots;
  services->stepTimeSources = TimeSource_UpdateRoots;
  services->registerTimeFunctions = TimeFunctions_Register;
}

void World_Install() {}
