// obj_opto_master: thins the effects by load. Each step the live effect instances (children
// included) make a weighted count, and the effect spawners read the resulting factor, scaled
// by the player's particle option, never below a fifth.
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

auto& particle_scaler = kit::var<"particle_scaler">;

// The effect kinds counted, with the weight of one instance.
struct Counted {
  int32_t object;
  double weight;
};
constexpr Counted kCounted[] = {{OBJ_sprite_chunk, 1},     {OBJ_corpseSmoke, 1},    {OBJ_corpsefire, 1}, {OBJ_blood, 1},
                                {OBJ_dustcloud, 1},        {OBJ_spark_particle, 1}, {OBJ_rubble, 1},     {OBJ_spark, 1},
                                {OBJ_staticparticle, 0.5}, {OBJ_smokecloud, 0.5},   {OBJ_fog, 0.5}};

// The load at which effects are down to nothing before the floor applies.
constexpr double kFullLoad = 300;
constexpr double kFloor = 0.2;

}  // namespace

KIT_OBJECT_EVENT(obj_opto_master, Step, 0) {
  Value load = 0;
  for (const Counted& c : kCounted) load += call(kit::builtin<"instance_number">, c.object) * c.weight;
  Value scaler = 1.0 - load / kFullLoad;
  scaler = global.get(kit::var<"particle_scaler_custom">) * scaler;
  if (scaler < kFloor) scaler = kFloor;
  global.set(particle_scaler, scaler);
}

// Full effects until the first step in the new room has counted.
KIT_OBJECT_EVENT(obj_opto_master, Other, 4) { global.set(particle_scaler, 1); }
