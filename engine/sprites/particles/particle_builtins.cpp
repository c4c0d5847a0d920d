// The particle built-ins: types, systems, particles and emitters as scripts see them. Bad
// indices are left to the cores, which ignore them or answer their stated defaults.
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/particles/particles.h"

namespace {

#define PART_FN(name)                                                                                  \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,                     \
            [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void Real(RValue& r, double v) { RValueAssignReal(&r, v); }
int32_t I(const RValue* a, int n) { return Arg_GetInt32(a, n); }
float F(const RValue* a, int n) { return Arg_GetFloat(a, n); }
bool B(const RValue* a, int n) { return Arg_GetBool(a, n); }
CParticleType* T(const RValue* a) { return ParticleType_Get(I(a, 0)); }

// --- Types ---

PART_FN(F_TypeCreate) { Real(result, ParticleType_Create()); }
PART_FN(F_TypeDestroy) { ParticleType_Destroy(I(args, 0)); }
PART_FN(F_TypeExists) { Real(result, ParticleType_Exists(I(args, 0)) ? 1 : 0); }
PART_FN(F_TypeClear) { ParticleType_Clear(I(args, 0)); }
PART_FN(F_TypeShape) {
  if (CParticleType* t = T(args)) {
    t->shape = I(args, 1);
    t->sprite = -1;
  }
}
PART_FN(F_TypeSprite) {
  if (CParticleType* t = T(args)) {
    t->sprite = I(args, 1);
    t->animate = B(args, 2);
    t->stretch = B(args, 3);
    t->randomSubImage = B(args, 4);
  }
}
PART_FN(F_TypeSize) {
  if (CParticleType* t = T(args)) {
    t->sizeMin = F(args, 1);
    t->sizeMax = F(args, 2);
    t->sizeIncr = F(args, 3);
    t->sizeWiggle = F(args, 4);
  }
}
PART_FN(F_TypeScale) {
  if (CParticleType* t = T(args)) {
    t->xScale = F(args, 1);
    t->yScale = F(args, 2);
  }
}
PART_FN(F_TypeLife) {
  if (CParticleType* t = T(args)) {
    t->lifeMin = I(args, 1);
    t->lifeMax = I(args, 2);
  }
}
PART_FN(F_TypeStep) {
  if (CParticleType* t = T(args)) {
    t->stepNumber = I(args, 1);
    t->stepType = I(args, 2);
  }
}
PART_FN(F_TypeDeath) {
  if (CParticleType* t = T(args)) {
    t->deathNumber = I(args, 1);
    t->deathType = I(args, 2);
  }
}
PART_FN(F_TypeSpeed) {
  if (CParticleType* t = T(args)) {
    t->speedMin = F(args, 1);
    t->speedMax = F(args, 2);
    t->speedIncr = F(args, 3);
    t->speedWiggle = F(args, 4);
  }
}
PART_FN(F_TypeDirection) {
  if (CParticleType* t = T(args)) {
    t->dirMin = F(args, 1);
    t->dirMax = F(args, 2);
    t->dirIncr = F(args, 3);
    t->dirWiggle = F(args, 4);
  }
}
PART_FN(F_TypeOrientation) {
  if (CParticleType* t = T(args)) {
    t->angMin = F(args, 1);
    t->angMax = F(args, 2);
    t->angIncr = F(args, 3);
    t->angWiggle = F(args, 4);
    t->angRelative = B(args, 5);
  }
}
PART_FN(F_TypeGravity) {
  if (CParticleType* t = T(args)) {
    t->gravity = F(args, 1);
    t->gravityDir = F(args, 2);
  }
}
// Sets the mode, then only the parameters given; the rest keep their values.
void Colours(const RValue* args, int32_t mode, int count) {
  CParticleType* t = T(args);
  if (!t) return;
  t->colourMode = mode;
  for (int i = 0; i < count; ++i) t->colour[i] = I(args, i + 1);
}
PART_FN(F_TypeColourMix) { Colours(args, 5, 2); }
PART_FN(F_TypeColourRgb) { Colours(args, 3, 6); }
PART_FN(F_TypeColourHsv) { Colours(args, 4, 6); }
PART_FN(F_TypeColour1) { Colours(args, 0, 1); }
PART_FN(F_TypeColour2) { Colours(args, 1, 2); }
PART_FN(F_TypeColour3) { Colours(args, 2, 3); }
PART_FN(F_TypeAlpha1) {
  if (CParticleType* t = T(args)) t->alpha1 = t->alpha2 = t->alpha3 = F(args, 1);
}
PART_FN(F_TypeAlpha2) {
  if (CParticleType* t = T(args)) {
    t->alpha1 = F(args, 1);
    t->alpha3 = F(args, 2);
    t->alpha2 = (t->alpha1 + t->alpha3) / 2.0f;
  }
}
PART_FN(F_TypeAlpha3) {
  if (CParticleType* t = T(args)) {
    t->alpha1 = F(args, 1);
    t->alpha2 = F(args, 2);
    t->alpha3 = F(args, 3);
  }
}
PART_FN(F_TypeBlend) {
  if (CParticleType* t = T(args)) t->additive = B(args, 1);
}

// --- Systems ---

// A layer given by id or by name, in the room layer built-ins address; its id or -1.
int32_t LayerArg(const RValue* args, int n) {
  const CLayer* l = Layer_ArgToLayer(Layer_GetTargetRoom(), &args[n]);
  return l ? l->id : -1;
}

PART_FN(F_SystemCreate) {
  int32_t index = -1;
  if (argc < 1) index = ParticleSystem_CreateEmpty(-1, true);
  else if (ParticleSystemAsset_Exists(I(args, 0))) index = ParticleSystem_CreateFromAsset(I(args, 0), -1, true);
  Real(result, index);
}
PART_FN(F_SystemCreateLayer) {
  int32_t index = -1;
  const int32_t layer = argc >= 1 ? LayerArg(args, 0) : -1;
  if (layer != -1) {
    const bool persistent = argc >= 2 && B(args, 1);
    if (argc < 3) index = ParticleSystem_CreateEmpty(layer, persistent);
    else if (ParticleSystemAsset_Exists(I(args, 2)))
      index = ParticleSystem_CreateFromAsset(I(args, 2), layer, persistent);
  }
  Real(result, index);
}
PART_FN(F_SystemGetLayer) { Real(result, ParticleSystem_GetLayer(I(args, 0))); }
PART_FN(F_SystemLayer) {
  const int32_t layer = LayerArg(args, 1);
  if (layer != -1) ParticleSystem_SetLayer(I(args, 0), layer);
  Real(result, -1);
}
PART_FN(F_SystemDestroy) { ParticleSystem_Destroy(I(args, 0)); }
PART_FN(F_SystemExists) { Real(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0); }
PART_FN(F_SystemClear) { ParticleSystem_Clear(I(args, 0), true); }
PART_FN(F_SystemDrawOrder) { ParticleSystem_SetDrawOrder(I(args, 0), B(args, 1)); }
PART_FN(F_SystemDepth) { ParticleSystem_SetDepth(I(args, 0), F(args, 1)); }
PART_FN(F_SystemPosition) { ParticleSystem_SetPosition(I(args, 0), F(args, 1), F(args, 2)); }
PART_FN(F_SystemAutoUpdate) { ParticleSystem_SetAutoUpdate(I(args, 0), B(args, 1)); }
PART_FN(F_SystemAutoDraw) { ParticleSystem_SetAutoDraw(I(args, 0), B(args, 1)); }
PART_FN(F_SystemUpdate) { ParticleSystem_Update(I(args, 0)); }
PART_FN(F_SystemDrawIt) { ParticleSystem_Draw(I(args, 0), 0xFFFFFFu, 1.0f); }

// --- Particles ---

PART_FN(F_ParticlesCreate) { Particles_Create(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
PART_FN(F_ParticlesCreateColour) {
  Particles_CreateColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), static_cast<uint32_t>(I(args, 4)),
                         I(args, 5));
}
PART_FN(F_ParticlesClear) { ParticleSystem_ClearParticles(I(args, 0)); }
PART_FN(F_ParticlesCount) { Real(result, ParticleSystem_CountParticles(I(args, 0))); }

// --- Emitters ---

PART_FN(F_EmitterCreate) { Real(result, ParticleEmitter_Create(I(args, 0))); }
PART_FN(F_EmitterDestroy) { ParticleEmitter_Destroy(I(args, 0), I(args, 1)); }
PART_FN(F_EmitterDestroyAll) { ParticleEmitter_DestroyAll(I(args, 0)); }
PART_FN(F_EmitterExists) { Real(result, ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1 : 0); }
PART_FN(F_EmitterClear) { ParticleEmitter_Clear(I(args, 0), I(args, 1)); }
PART_FN(F_EmitterRegion) {
  ParticleEmitter_Region(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                         I(args, 7));
}
PART_FN(F_EmitterBurst) { ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
PART_FN(F_EmitterStream) { ParticleEmitter_Stream(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }

// --- Built-in effects ---

PART_FN(F_EffectBelow) {
  Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), static_cast<uint32_t>(I(args, 4)));
}
PART_FN(F_EffectAbove) {
  Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), static_cast<uint32_t>(I(args, 4)));
}
PART_FN(F_EffectClear) { Effect_Clear(); }

#undef PART_FN

}  // namespace

void Particles_RegisterBuiltins() {
  Function_Add("part_type_create", F_TypeCreate, 0);
  Function_Add("part_type_destroy", F_TypeDestroy, 1);
  Function_Add("part_type_exists", F_TypeExists, 1);
  Function_Add("part_type_clear", F_TypeClear, 1);
  Function_Add("part_type_shape", F_TypeShape, 2);
  Function_Add("part_type_sprite", F_TypeSprite, 5);
  Function_Add("part_type_size", F_TypeSize, 5);
  Function_Add("part_type_scale", F_TypeScale, 3);
  Function_Add("part_type_life", F_TypeLife, 3);
  Function_Add("part_type_step", F_TypeStep, 3);
  Function_Add("part_type_death", F_TypeDeath, 3);
  Function_Add("part_type_speed", F_TypeSpeed, 5);
  Function_Add("part_type_direction", F_TypeDirection, 5);
  Function_Add("part_type_orientation", F_TypeOrientation, 6);
  Function_Add("part_type_gravity", F_TypeGravity, 3);
  Function_Add("part_type_color_mix", F_TypeColourMix, 3);
  Function_Add("part_type_colour_mix", F_TypeColourMix, 3);
  Function_Add("part_type_color_rgb", F_TypeColourRgb, 7);
  Function_Add("part_type_colour_rgb", F_TypeColourRgb, 7);
  Function_Add("part_type_color_hsv", F_TypeColourHsv, 7);
  Function_Add("part_type_colour_hsv", F_TypeColourHsv, 7);
  Function_Add("part_type_color1", F_TypeColour1, 2);
  Function_Add("part_type_colour1", F_TypeColour1, 2);
  Function_Add("part_type_color2", F_TypeColour2, 3);
  Function_Add("part_type_colour2", F_TypeColour2, 3);
  Function_Add("part_type_color3", F_TypeColour3, 4);
  Function_Add("part_type_colour3", F_TypeColour3, 4);
  Function_Add("part_type_alpha1", F_TypeAlpha1, 2);
  Function_Add("part_type_alpha2", F_TypeAlpha2, 3);
  Function_Add("part_type_alpha3", F_TypeAlpha3, 4);
  Function_Add("part_type_blend", F_TypeBlend, 2);
  Function_Add("part_system_create", F_SystemCreate, -1);
  Function_Add("part_system_destroy", F_SystemDestroy, 1);
  Function_Add("part_system_exists", F_SystemExists, 1);
  Function_Add("part_system_clear", F_SystemClear, 1);
  Function_Add("part_system_draw_order", F_SystemDrawOrder, 2);
  Function_Add("part_system_depth", F_SystemDepth, 2);
  Function_Add("part_system_position", F_SystemPosition, 3);
  Function_Add("part_system_automatic_update", F_SystemAutoUpdate, 2);
  Function_Add("part_system_automatic_draw", F_SystemAutoDraw, 2);
  Function_Add("part_system_update", F_SystemUpdate, 1);
  Function_Add("part_system_drawit", F_SystemDrawIt, 1);
  if (Layers_Active()) {
    Function_Add("part_system_create_layer", F_SystemCreateLayer, -1);
    Function_Add("part_system_get_layer", F_SystemGetLayer, 1);
    Function_Add("part_system_layer", F_SystemLayer, 2);
  }
  Function_Add("part_particles_create", F_ParticlesCreate, 5);
  Function_Add("part_particles_create_color", F_ParticlesCreateColour, 6);
  Function_Add("part_particles_create_colour", F_ParticlesCreateColour, 6);
  Function_Add("part_particles_clear", F_ParticlesClear, 1);
  Function_Add("part_particles_count", F_ParticlesCount, 1);
  Function_Add("part_emitter_create", F_EmitterCreate, 1);
  Function_Add("part_emitter_destroy", F_EmitterDestroy, 2);
  Function_Add("part_emitter_destroy_all", F_EmitterDestroyAll, 1);
  Function_Add("part_emitter_exists", F_EmitterExists, 2);
  Function_Add("part_emitter_clear", F_EmitterClear, 2);
  Function_Add("part_emitter_region", F_EmitterRegion, 8);
  Function_Add("part_emitter_burst", F_EmitterBurst, 4);
  Function_Add("part_emitter_stream", F_EmitterStream, 4);
  Function_Add("effect_create_below", F_EffectBelow, 5);
  Function_Add("effect_create_above", F_EffectAbove, 5);
  Function_Add("effect_clear", F_EffectClear, 0);
}
