// Paths drawn as line strips in the draw colour.
#pragma once
#include <cstdint>

class CPath;

// A strip can be no longer than this many vertices: a path millions of pixels long would
// otherwise ask the batch for more than it can hold.
constexpr int32_t PATH_DRAW_MAX_VERTICES = 1 << 20;

// Absolute: the points where they lie, moved by (x, y); else moved so the start lies at (x, y).
void Path_Draw(const CPath* path, float x, float y, bool absolute);
