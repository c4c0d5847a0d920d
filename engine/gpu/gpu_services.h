// Puts the graphics device into the runner's service tables: graphics start and end, frames,
// display resets, the display values the frame tick reads and the display variables.
#pragma once

#include "engine/gpu/gpu_backend.h"

struct SDL_Window;

// Installs a back end the caller keeps (tests: the recording back end); null removes the
// device layer's entries again.
void Gpu_InstallServices(GpuBackend* backend);

// Installs the OpenGL back end, made at graphics start-up on the window windowSource gives, or
// on an EGL surfaceless context when there is none (null source: always headless).
void Gpu_InstallGl(SDL_Window* (*windowSource)());
// Removes the device layer's entries and frees the OpenGL back end made by Gpu_InstallGl.
void Gpu_Uninstall();
