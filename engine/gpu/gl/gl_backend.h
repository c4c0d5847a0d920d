// The OpenGL 3.3 core back end: upper-left clip origin with zero-to-one depth, so projections,
// texture origin, viewports and read-back match the device model; only the copy to the window
// flips.
#pragma once
#include "engine/gpu/gpu_backend.h"

class GlSurface;

// Takes the surface; the back end owns it from then on.
GpuBackend* GlBackend_Create(GlSurface* surface);
