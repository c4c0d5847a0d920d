// The particle systems' entries in the runner's seam.
#include "engine/runner/builtins/resource_counts.h"
#include "engine/runner/rooms/room_particle_seam.h"
#include "engine/sprites/particles/particles.h"

namespace {

const RoomParticleSeam kSeam = {
    ParticleSystem_UpdateAll, ParticleSystem_ApplyPendingDepths, ParticleSystem_RoomStart,
    ParticleSystem_RoomEnd,   Particles_Shutdown,
};

}  // namespace

void Particles_Install() {
  g_RoomParticleSeam = &kSeam;
  g_ResourceCountHooks.particleSystems = ParticleSystem_GetCounts;
  g_ResourceCountHooks.particleTypes = ParticleType_GetCounts;
  g_ResourceCountHooks.particleEmitters = ParticleEmitter_LiveCount;
}

void Particles_Uninstall() {
  if (g_RoomParticleSeam == &kSeam) g_RoomParticleSeam = nullptr;
  if (g_ResourceCountHooks.particleSystems == ParticleSystem_GetCounts) {
    g_ResourceCountHooks.particleSystems = nullptr;
    g_ResourceCountHooks.particleTypes = nullptr;
    g_ResourceCountHooks.particleEmitters = nullptr;
  }
}
