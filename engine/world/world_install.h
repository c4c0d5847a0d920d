// Puts the world subsystem behind the runner's service tables.
#pragma once

struct RunnerServices;

// The time-source entries of the runner's table.
void World_FillRunnerServices(RunnerServices* services);
// The motion-planning table and the physics seams.
void World_Install();
