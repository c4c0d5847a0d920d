// Puts the drawing layer behind the runner's service tables.
#pragma once

struct RunnerServices;

// Pre-initialisation, the drawing built-ins, the draw colour at game preparation and its reset
// at the end of a game.
void Draw_FillRunnerServices(RunnerServices* services);
