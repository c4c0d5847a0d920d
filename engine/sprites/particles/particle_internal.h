// The particle tables as the update and drawing files share them.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/sprites/particles/particles.h"

namespace particles {

extern std::vector<CParticleType*> g_Types;
extern std::vector<CParticleSystem*> g_Systems;
extern int32_t g_LiveEmitters;

// Frees a system's emitters and record and nulls its entry; its layer element is destroyed too
// when touchLayers is set.
void DestroySystemRecord(int32_t index, bool touchLayers);
void ForgetPendingAndNames();

inline CParticleType* TypeAt(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < g_Types.size() ? g_Types[static_cast<size_t>(index)] : nullptr;
}

// Triangle wave over [0, 4): -1 at 0, 1 at 2.
inline float Tri(float t) { return (t > 2.0f ? 4.0f - t : t) - 1.0f; }

}  // namespace particles
