// What drawing physics particles needs of the sprite layer, which sits above this one: the
// sprite layer (or a test) fills it; without it particles are not drawn.
#pragma once
#include <cstdint>

class PhysicsParticleSystem;

// The extended form's values: angle in radians, colour 0xBBGGRR.
struct PhysicsParticleDrawExt {
  float xscale, yscale, angle;
  int32_t colour;
  float alpha;
};

struct PhysicsParticleDrawSeam {
  // Draws the selected particles (PhysicsParticle_Selected) as quads of the sprite's frame at
  // their positions divided by scale; ext is null for the plain form. Nothing for a sprite
  // index that names no sprite.
  void (*draw)(const PhysicsParticleSystem& system, float scale, uint32_t typeMask, int32_t category,
               int32_t sprite, int32_t subimage, const PhysicsParticleDrawExt* ext);
};
extern const PhysicsParticleDrawSeam* g_PhysicsParticleDrawSeam;

// A particle is drawn when its flags are 0 or share a bit with the mask, and the category is 0
// or its own (the low 32 bits of its user value).
inline bool PhysicsParticle_Selected(uint32_t flags, int64_t user, uint32_t typeMask, int32_t category) {
  return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || static_cast<int32_t>(user) == category);
}
