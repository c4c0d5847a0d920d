// What the runner may ask of the surfaces the drawing layer keeps: one surface's record by id.
#pragma once
#include <cstdint>

struct RunnerSurfaceRecord {
  int32_t id;
  int32_t texture;
  int32_t width;
  int32_t height;
};

// False when the id names no surface (or the drawing layer is not installed).
bool Surface_GetRecord(int32_t id, RunnerSurfaceRecord* out);
// Filled by the drawing layer at start-up; null until then.
extern bool (*g_SurfaceGetHook)(int32_t id, RunnerSurfaceRecord* out);
