// What physics debug drawing needs of the drawing layer, which sits above this one: the draw
// layer (or a test) fills it; without it debug drawing draws nothing.
#pragma once
#include <cstdint>

struct PhysicsDrawSeam {
  void (*setColour)(int32_t bgr);  // 0xBBGGRR; the current alpha stays
  void (*line)(float x1, float y1, float x2, float y2);
  void (*triangle)(float x1, float y1, float x2, float y2, float x3, float y3);
  void (*ellipse)(float x1, float y1, float x2, float y2, bool outline);
};
extern const PhysicsDrawSeam* g_PhysicsDrawSeam;

// A Box2D colour component (0 to 1) as a byte: 1.0 is 255.
int32_t PhysicsDraw_ColourByte(float component);
