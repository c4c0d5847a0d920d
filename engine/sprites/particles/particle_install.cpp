// The particle systems' entries in the runner's seam.
#include "engine/runner/rooms/room_particle_seam.h"
#include "engine/sprites/particles/particles.h"

namespace {

const RoomParticleSeam kSeam = {
    ParticleSystem_UpdateAll, ParticleSystem_ApplyPendingDepths, ParticleSystem_RoomStart,
    ParticleSystem_RoomEnd,   Particles_Shutdown,
};

}  // namespace

void Particles_Install() { g_RoomParticleSeam = &kSeam; }

void Particles_Uninstall() {
  if (g_RoomParticleSeam == &kSeam) g_RoomParticleSeam = nullptr;
}
