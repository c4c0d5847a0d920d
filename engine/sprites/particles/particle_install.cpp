// The particle systems' entries in the runner's seam.
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/builtins/resource_counts.h"
#include "engine/runner/rooms/room_particle_seam.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/particles/particles.h"

namespace {

bool LoadAssets(const uint8_t* image, uint32_t imageSize, uint32_t psemOffset, uint32_t psemSize, uint32_t psysOffset,
                uint32_t psysSize) {
  ParticleAssets_Free();
  if (psemOffset != 0 && !PSEM_Load(image, imageSize, psemOffset, psemSize)) return false;
  return psysOffset == 0 || PSYS_Load(image, imageSize, psysOffset, psysSize);
}

// Effects from the room before are gone before anything of the new room runs.
void RoomStart() {
  Effect_Clear();
  ParticleSystem_RoomStart();
}

const RoomParticleSeam kSeam = {
    ParticleSystem_UpdateAll, ParticleSystem_ApplyPendingDepths, RoomStart,
    ParticleSystem_RoomEnd,   Particles_Shutdown,          Particles_RegisterBuiltins,
    LoadAssets,
};

LayerRuntimeSeam s_LayerSeam{};
const LayerRuntimeSeam* s_PreviousLayerSeam = nullptr;

}  // namespace

void Particles_Install() {
  g_RoomParticleSeam = &kSeam;
  g_ResourceCountHooks.particleSystems = ParticleSystem_GetCounts;
  g_ResourceCountHooks.particleTypes = ParticleType_GetCounts;
  g_ResourceCountHooks.particleEmitters = ParticleEmitter_LiveCount;
  if (g_LayerRuntimeSeam != &s_LayerSeam) {
    s_PreviousLayerSeam = g_LayerRuntimeSeam;
    s_LayerSeam = s_PreviousLayerSeam ? *s_PreviousLayerSeam : LayerRuntimeSeam{};  // keep the others' entries
  }
  s_LayerSeam.createParticleSystem = ParticleSystem_CreateForElement;
  g_LayerRuntimeSeam = &s_LayerSeam;
  g_AssetNameSeams[ASSET_PARTICLE_SYSTEM] = AssetNameSeam{ParticleSystemAsset_Find, ParticleSystemAsset_Name};
}

void Particles_Uninstall() {
  if (g_LayerRuntimeSeam == &s_LayerSeam) g_LayerRuntimeSeam = s_PreviousLayerSeam;
  if (g_AssetNameSeams[ASSET_PARTICLE_SYSTEM].find == ParticleSystemAsset_Find)
    g_AssetNameSeams[ASSET_PARTICLE_SYSTEM] = AssetNameSeam{};
  if (g_RoomParticleSeam == &kSeam) g_RoomParticleSeam = nullptr;
  if (g_ResourceCountHooks.particleSystems == ParticleSystem_GetCounts) {
    g_ResourceCountHooks.particleSystems = nullptr;
    g_ResourceCountHooks.particleTypes = nullptr;
    g_ResourceCountHooks.particleEmitters = nullptr;
  }
}
