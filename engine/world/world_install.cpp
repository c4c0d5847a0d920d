// The world subsystem's entries in the runner's service tables.
#include "engine/world/world_install.h"

#include "engine/platform/runner_options.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/builtins/resource_counts.h"
#include "engine/runner/runner_services.h"
#include "engine/world/motion_plan.h"
#include "engine/world/physics/physics_builtins.h"
#include "engine/world/physics/physics_checks.h"
#include "engine/world/physics/physics_fixture.h"
#include "engine/world/physics/physics_install.h"
#include "engine/world/time_builtins.h"
#include "engine/world/time_source.h"

namespace {

// A new run: built-ins in their place, and no grid left from an earlier run.
void StartRun() {
  MPGrid_FreeAll();
  TimeFunctions_Register();
  Physics_RegisterFunctions();
  if (g_RunnerOptions.debug) Physics_InstallAssertHandler();
}

const MotionPlanCores kPlanCores = {
    MotionPlan_LinearStep,  MotionPlan_LinearPath,  MotionPlan_PotentialSettings, MotionPlan_PotentialStep,
    MotionPlan_PotentialPath, MPGrid_Create,        MPGrid_Destroy,               MPGrid_ClearAll,
    MPGrid_ClearCell,       MPGrid_ClearRectangle,  MPGrid_AddCell,               MPGrid_GetCell,
    MPGrid_AddRectangle,    MPGrid_AddInstance,     MPGrid_Path,                  MPGrid_Draw,
    MPGrid_ToDsGrid,
};

int32_t CountTimeSources() { return static_cast<int32_t>(TimeSource_Count()); }

}  // namespace

void World_FillRunnerServices(RunnerServices* services) {
  services->advanceRootTimeSources = TimeSource_AdvanceRoots;
  services->stepTimeSources = TimeSource_UpdateRoots;
  services->registerTimeFunctions = StartRun;
  services->freeWorldResources = CPhysicsFixture_DeleteAll;
}

void World_Install() {
  g_MotionPlanCores = &kPlanCores;
  g_ResourceCountHooks.motionGrids = MPGrid_Count;
  g_ResourceCountHooks.timeSources = CountTimeSources;
  Physics_Install();
  g_VariableServices[VARIABLE_SERVICE_PHYSICS] = Physics_Variables();
}
