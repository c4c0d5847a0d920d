// The particle built-ins of scripts: single particles, groups from a shape, removal by index
// and by region, flags, drawing, particle records into byte buffers, group queries and the
// settings of the room's particle system. A call with fewer arguments than a built-in reads is
// refused before anything is read.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_list.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_builtins.h"
#include "engine/world/physics/physics_checks.h"
#include "engine/world/physics/physics_particles.h"
#include "engine/world/physics/physics_world.h"

namespace {

constexpr float kPi = 3.1415927f;

#define PARTICLE_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self, \
            [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void Number(RValue& result, double v) { RValueAssignReal(&result, v); }

bool Enough(int argc, int needed) {
  if (argc >= needed) return true;
  Error_Raise("%s() - wrong number of arguments", Builtin_CurrentName());
  return false;
}

// The room's world, or null after raising "<name>() The current room ...".
CPhysicsWorld* WorldOrRaise(const char* name) {
  CRoom* room = Room_Current();
  CPhysicsWorld* w = room ? room->physicsWorld : nullptr;
  if (!w) Error_Raise("%s() The current room does not have a physics world representation", name);
  return w;
}

// The common opening: the result set first when asked, the argument count, the world check.
CPhysicsWorld* Open(RValue& result, int argc, int needed, const char* name, bool resultMinusOne) {
  if (resultMinusOne) Number(result, -1);
  if (!Enough(argc, needed)) return nullptr;
  return WorldOrRaise(name ? name : Builtin_CurrentName());
}

// --- Particles ------------------------------------------------------------------------------------

PARTICLE_BUILTIN(F_ParticleCreate) {
  CPhysicsWorld* w = Open(result, argc, 8, nullptr, true);
  if (!w) return;
  Number(result, w->CreateParticle(Arg_GetUInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                   Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetInt32(args, 5),
                                   Arg_GetFloat(args, 6), Arg_GetInt32(args, 7)));
}

PARTICLE_BUILTIN(F_ParticleDelete) {
  if (CPhysicsWorld* w = Open(result, argc, 1, nullptr, false)) w->DeleteParticle(Arg_GetInt32(args, 0));
}

PARTICLE_BUILTIN(F_ParticleDeleteRegionCircle) {
  if (CPhysicsWorld* w = Open(result, argc, 3, nullptr, false))
    w->DeleteParticlesInCircle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

PARTICLE_BUILTIN(F_ParticleDeleteRegionBox) {
  if (CPhysicsWorld* w = Open(result, argc, 4, nullptr, false))
    w->DeleteParticlesInBox(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

PARTICLE_BUILTIN(F_ParticleDeleteRegionPoly) {
  CPhysicsWorld* w = Open(result, argc, 1, nullptr, false);
  if (!w) return;
  CDS_List* list = DsList_Get(Arg_GetInt32(args, 0));
  if (!list) {
    Error_Raise("Data structure with index does not exist.");
    return;
  }
  const int32_t n = list->Count();
  if (n <= 0) return;
  // Only the points the world uses are read: one of 20 values gives 10 points, 8 of them used.
  const int32_t points = std::min(n / 2, PHYSICS_PARTICLE_POLYGON_POINTS);
  float xy[2 * PHYSICS_PARTICLE_POLYGON_POINTS];
  for (int32_t k = 0; k < 2 * points; ++k) {
    const RValue* item = list->GetItem(k);
    xy[k] = item ? static_cast<float>(RValueToReal(item)) : 0.0f;
  }
  w->DeleteParticlesInPolygon(xy, points);
}

PARTICLE_BUILTIN(F_ParticleSetFlags) {
  if (CPhysicsWorld* w = Open(result, argc, 2, nullptr, false))
    w->SetParticleFlags(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}

PARTICLE_BUILTIN(F_ParticleSetCategoryFlags) {
  if (CPhysicsWorld* w = Open(result, argc, 2, nullptr, false))
    w->SetParticleFlagsWhere(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}

PARTICLE_BUILTIN(F_ParticleDraw) {
  CPhysicsWorld* w = Open(result, argc, 4, "physics_particles_draw", false);
  if (!w) return;
  w->DrawParticles(Arg_GetUInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}

PARTICLE_BUILTIN(F_ParticleDrawExt) {
  CPhysicsWorld* w = Open(result, argc, 9, "physics_particles_draw", false);
  if (!w) return;
  w->DrawParticlesExt(Arg_GetUInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                      Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6) * kPi / 180.0f,
                      Arg_GetInt32(args, 7), Arg_GetFloat(args, 8));
}

PARTICLE_BUILTIN(F_ParticleCount) {
  if (CPhysicsWorld* w = Open(result, argc, 0, nullptr, true)) Number(result, w->ParticleCount());
}

// The buffer named by args[at], or null after "Illegal Buffer Index".
IBuffer* BufferOrRaise(RValue* args, int at) {
  IBuffer* b = Buffer_Get(Arg_GetInt32(args, at));
  if (!b) Error_Raise("Illegal Buffer Index");
  return b;
}

PARTICLE_BUILTIN(F_ParticleGetData) {
  CPhysicsWorld* w = Open(result, argc, 2, "physics_particle_data", true);
  if (!w) return;
  if (IBuffer* b = BufferOrRaise(args, 0)) w->GetAllParticleData(b, Arg_GetUInt32(args, 1));
}

PARTICLE_BUILTIN(F_ParticleGetDataParticle) {
  CPhysicsWorld* w = Open(result, argc, 3, nullptr, true);
  if (!w) return;
  if (IBuffer* b = BufferOrRaise(args, 1)) w->GetSingleParticleData(Arg_GetInt32(args, 0), b, Arg_GetUInt32(args, 2));
}

// --- Groups -----------------------------------------------------------------------------------------

PARTICLE_BUILTIN(F_GroupBegin) {
  CPhysicsWorld* w = Open(result, argc, 12, nullptr, false);
  if (!w) return;
  w->BeginParticleGroup(Arg_GetUInt32(args, 0), Arg_GetUInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                        Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
                        Arg_GetInt32(args, 8), Arg_GetFloat(args, 9), Arg_GetFloat(args, 10), Arg_GetInt32(args, 11));
}

PARTICLE_BUILTIN(F_GroupCircle) {
  if (CPhysicsWorld* w = Open(result, argc, 1, nullptr, false)) w->SetParticleGroupCircle(Arg_GetFloat(args, 0));
}

PARTICLE_BUILTIN(F_GroupBox) {
  if (CPhysicsWorld* w = Open(result, argc, 2, nullptr, false))
    w->SetParticleGroupBox(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

PARTICLE_BUILTIN(F_GroupPolygon) {
  if (CPhysicsWorld* w = Open(result, argc, 0, nullptr, false)) w->SetParticleGroupPolygon();
}

PARTICLE_BUILTIN(F_GroupAddPoint) {
  if (CPhysicsWorld* w = Open(result, argc, 2, nullptr, false))
    w->AddParticleGroupPoint(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

PARTICLE_BUILTIN(F_GroupEnd) {
  if (CPhysicsWorld* w = Open(result, argc, 0, nullptr, true)) Number(result, w->EndParticleGroup());
}

PARTICLE_BUILTIN(F_GroupJoin) {
  if (CPhysicsWorld* w = Open(result, argc, 2, nullptr, false))
    w->JoinParticleGroups(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

PARTICLE_BUILTIN(F_GroupDelete) {
  if (CPhysicsWorld* w = Open(result, argc, 1, nullptr, false)) w->DeleteParticleGroup(Arg_GetInt32(args, 0));
}

PARTICLE_BUILTIN(F_GroupCount) {
  if (CPhysicsWorld* w = Open(result, argc, 1, nullptr, true)) Number(result, w->GetParticleGroupCount(Arg_GetInt32(args, 0)));
}

PARTICLE_BUILTIN(F_GroupGetData) {
  CPhysicsWorld* w = Open(result, argc, 3, nullptr, true);
  if (!w) return;
  if (IBuffer* b = BufferOrRaise(args, 1)) w->GetParticleGroupData(Arg_GetInt32(args, 0), b, Arg_GetUInt32(args, 2));
}

PARTICLE_BUILTIN(F_GroupSetFlags) {
  if (CPhysicsWorld* w = Open(result, argc, 2, nullptr, false))
    w->SetParticleGroupFlags(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}

PARTICLE_BUILTIN(F_GroupGetFlags) {
  if (CPhysicsWorld* w = Open(result, argc, 1, nullptr, true))
    Number(result, w->GetParticleGroupFlags(Arg_GetInt32(args, 0)));
}

template <float (CPhysicsWorld::*Get)(int32_t) const>
PARTICLE_BUILTIN(F_GroupQuery) {
  if (CPhysicsWorld* w = Open(result, argc, 1, nullptr, true)) Number(result, (w->*Get)(Arg_GetInt32(args, 0)));
}

// --- System settings --------------------------------------------------------------------------------

PARTICLE_BUILTIN(F_GetMaxCount) {
  if (CPhysicsWorld* w = Open(result, argc, 0, "physics_particle_max_count", true))
    Number(result, w->Particles()->maxCount);
}
PARTICLE_BUILTIN(F_GetRadius) {
  if (CPhysicsWorld* w = Open(result, argc, 0, "physics_particle_radius", true))
    Number(result, w->Particles()->radius / w->scale);
}
PARTICLE_BUILTIN(F_GetDensity) {
  if (CPhysicsWorld* w = Open(result, argc, 0, "physics_particle_density", true))
    Number(result, w->Particles()->density);
}
PARTICLE_BUILTIN(F_GetDamping) {
  if (CPhysicsWorld* w = Open(result, argc, 0, "physics_particle_damping", true))
    Number(result, w->Particles()->damping);
}
PARTICLE_BUILTIN(F_GetGravityScale) {
  if (CPhysicsWorld* w = Open(result, argc, 0, "physics_particle_gravity_scale", true))
    Number(result, w->Particles()->gravityScale);
}

PARTICLE_BUILTIN(F_SetMaxCount) {
  if (CPhysicsWorld* w = Open(result, argc, 1, nullptr, false)) w->Particles()->maxCount = Arg_GetInt32(args, 0);
}

// The solver divides by the radius and the density and multiplies by the rest: each must be a
// finite number, the first two above 0.
bool SettingRefused(const char* what, float v, bool positive) {
  if (std::isfinite(v) && std::fabs(v) <= kPhysicsMaxDensity && (!positive || v > 0.0f)) return false;
  Error_Raise("Particle %s refused: it must be a finite number%s", what, positive ? " above 0" : "");
  return true;
}

PARTICLE_BUILTIN(F_SetRadius) {
  CPhysicsWorld* w = Open(result, argc, 1, nullptr, false);
  if (!w) return;
  const float r = Arg_GetFloat(args, 0) * w->scale;
  if (SettingRefused("radius", r, true)) return;
  if (r < kPhysicsMinSize || r > kPhysicsMaxLength) {
    Error_Raise("Particle radius refused: it must lie between %g and %g metres", kPhysicsMinSize, kPhysicsMaxLength);
    return;
  }
  w->Particles()->radius = r;
}
PARTICLE_BUILTIN(F_SetDensity) {
  CPhysicsWorld* w = Open(result, argc, 1, nullptr, false);
  const float v = w ? Arg_GetFloat(args, 0) : 0.0f;
  if (w && !SettingRefused("density", v, true)) w->Particles()->density = v;
}
PARTICLE_BUILTIN(F_SetDamping) {
  CPhysicsWorld* w = Open(result, argc, 1, nullptr, false);
  const float v = w ? Arg_GetFloat(args, 0) : 0.0f;
  if (w && !SettingRefused("damping", v, false)) w->Particles()->damping = v;
}
PARTICLE_BUILTIN(F_SetGravityScale) {
  CPhysicsWorld* w = Open(result, argc, 1, nullptr, false);
  const float v = w ? Arg_GetFloat(args, 0) : 0.0f;
  if (w && !SettingRefused("gravity scale", v, false)) w->Particles()->gravityScale = v;
}

struct Entry {
  const char* name;
  TSLBuiltinFn function;
  int32_t argumentCount;  // as registered; each built-in checks the count it reads
};

const Entry kEntries[] = {
    {"physics_particle_create", F_ParticleCreate, 8},
    {"physics_particle_delete", F_ParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_ParticleDeleteRegionCircle, 3},
    {"physics_particle_delete_region_box", F_ParticleDeleteRegionBox, 4},
    {"physics_particle_delete_region_poly", F_ParticleDeleteRegionPoly, 1},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_ParticleDraw, 4},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9},
    {"physics_particle_count", F_ParticleCount, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 2},
    {"physics_particle_group_begin", F_GroupBegin, 12},
    {"physics_particle_group_circle", F_GroupCircle, 2},
    {"physics_particle_group_box", F_GroupBox, 3},
    {"physics_particle_group_polygon", F_GroupPolygon, 1},
    {"physics_particle_group_add_point", F_GroupAddPoint, 3},
    {"physics_particle_group_end", F_GroupEnd, 0},
    {"physics_particle_group_join", F_GroupJoin, 2},
    {"physics_particle_group_delete", F_GroupDelete, 1},
    {"physics_particle_group_count", F_GroupCount, 1},
    {"physics_particle_group_get_data", F_GroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupQuery<&CPhysicsWorld::GetParticleGroupMass>, 1},
    {"physics_particle_group_get_inertia", F_GroupQuery<&CPhysicsWorld::GetParticleGroupInertia>, 1},
    {"physics_particle_group_get_centre_x", F_GroupQuery<&CPhysicsWorld::GetParticleGroupCentreX>, 1},
    {"physics_particle_group_get_centre_y", F_GroupQuery<&CPhysicsWorld::GetParticleGroupCentreY>, 1},
    {"physics_particle_group_get_vel_x", F_GroupQuery<&CPhysicsWorld::GetParticleGroupVelocityX>, 1},
    {"physics_particle_group_get_vel_y", F_GroupQuery<&CPhysicsWorld::GetParticleGroupVelocityY>, 1},
    {"physics_particle_group_get_ang_vel", F_GroupQuery<&CPhysicsWorld::GetParticleGroupAngularVelocity>, 1},
    {"physics_particle_group_get_x", F_GroupQuery<&CPhysicsWorld::GetParticleGroupX>, 1},
    {"physics_particle_group_get_y", F_GroupQuery<&CPhysicsWorld::GetParticleGroupY>, 1},
    {"physics_particle_group_get_angle", F_GroupQuery<&CPhysicsWorld::GetParticleGroupAngle>, 1},
    {"physics_particle_set_group_flags", F_GroupSetFlags, 2},
    {"physics_particle_get_group_flags", F_GroupGetFlags, 1},
    {"physics_particle_get_max_count", F_GetMaxCount, 0},
    {"physics_particle_get_radius", F_GetRadius, 0},
    {"physics_particle_get_density", F_GetDensity, 0},
    {"physics_particle_get_damping", F_GetDamping, 0},
    {"physics_particle_get_gravity_scale", F_GetGravityScale, 0},
    {"physics_particle_set_max_count", F_SetMaxCount, 1},
    {"physics_particle_set_radius", F_SetRadius, 1},
    {"physics_particle_set_density", F_SetDensity, 1},
    {"physics_particle_set_damping", F_SetDamping, 1},
    {"physics_particle_set_gravity_scale", F_SetGravityScale, 1},
};

}  // namespace

void Physics_RegisterParticleFunctions() {
  for (const Entry& e : kEntries) Function_Add(e.name, e.function, e.argumentCount);
}
