// The instance block of the built-in variables: each getter and setter acts on the instance it
// is read or written through.
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/instance_seam.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/builtins/builtin_vars_internal.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"

int32_t g_EventData = -1;

namespace {

using namespace builtin_vars;

#define INSTANCE_OR_FAIL                 \
  CInstance* in = Builtin_SelfInstance(self); \
  if (!in) return false

// ---- position and motion ----

GETTER(GetX) { INSTANCE_OR_FAIL; return Real(out, in->x); }
SETTER(SetX) {
  INSTANCE_OR_FAIL;
  in->SetPosition(static_cast<float>(Num(value)), in->y);
  return true;
}
GETTER(GetY) { INSTANCE_OR_FAIL; return Real(out, in->y); }
SETTER(SetY) {
  INSTANCE_OR_FAIL;
  in->SetPosition(in->x, static_cast<float>(Num(value)));
  return true;
}

// The fields stored unchanged.
#define PLAIN_FIELD(getter, setter, field)          \
  GETTER(getter) { INSTANCE_OR_FAIL; return Real(out, in->field); } \
  SETTER(setter) {                                  \
    INSTANCE_OR_FAIL;                               \
    in->field = static_cast<float>(Num(value));     \
    return true;                                    \
  }
PLAIN_FIELD(GetXPrevious, SetXPrevious, xprevious)
PLAIN_FIELD(GetYPrevious, SetYPrevious, yprevious)
PLAIN_FIELD(GetXStart, SetXStart, xstart)
PLAIN_FIELD(GetYStart, SetYStart, ystart)
PLAIN_FIELD(GetFriction, SetFriction, friction)
PLAIN_FIELD(GetGravity, SetGravity, gravity)
PLAIN_FIELD(GetGravityDirection, SetGravityDirection, gravityDirection)
PLAIN_FIELD(GetImageSpeed, SetImageSpeed, imageSpeed)

// The fields written through a setter of the instance.
#define METHOD_FIELD(getter, setter, field, method) \
  GETTER(getter) { INSTANCE_OR_FAIL; return Real(out, in->field); } \
  SETTER(setter) {                                  \
    INSTANCE_OR_FAIL;                               \
    in->method(static_cast<float>(Num(value)));     \
    return true;                                    \
  }
METHOD_FIELD(GetHSpeed, SetHSpeed, hspeed, SetHSpeed)
METHOD_FIELD(GetVSpeed, SetVSpeed, vspeed, SetVSpeed)
METHOD_FIELD(GetDirection, SetDirection, direction, SetDirection)
METHOD_FIELD(GetSpeed, SetSpeed, speed, SetSpeed)
METHOD_FIELD(GetImageXScale, SetImageXScale, xscale, SetImageXScale)
METHOD_FIELD(GetImageYScale, SetImageYScale, yscale, SetImageYScale)
METHOD_FIELD(GetImageAngle, SetImageAngle, angle, SetImageAngle)

// ---- identity, state flags and alarms ----

GETTER(GetInCollisionTree) { INSTANCE_OR_FAIL; return Real(out, (in->flags & INSTANCE_FLAG_IN_TREE) ? 1 : 0); }
GETTER(GetObjectIndex) { INSTANCE_OR_FAIL; return Real(out, in->objectIndex); }

GETTER(GetId) {
  if (CInstance* in = Builtin_SelfInstance(self)) {
    Builtin_SetInstanceRef(out, in->id);
    return true;
  }
  if (self && self->objectKind == OBJECT_KIND_STRUCT) return Real(out, -1);
  return false;
}

GETTER(GetAlarm) { INSTANCE_OR_FAIL; return Real(out, in->GetAlarm(Slot(index, INSTANCE_ALARM_COUNT))); }
SETTER(SetAlarm) {
  INSTANCE_OR_FAIL;
  in->SetAlarm(Slot(index, INSTANCE_ALARM_COUNT), Truncated(Num(value)));
  return true;
}

GETTER(GetSolid) { INSTANCE_OR_FAIL; return Real(out, (in->flags & INSTANCE_FLAG_SOLID) ? 1 : 0); }
SETTER(SetSolid) {
  INSTANCE_OR_FAIL;
  if (FlagNonZero(Num(value))) {
    in->flags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
    Instance_QueueCollisionUpdate(in);
    return true;
  }
  in->flags &= ~INSTANCE_FLAG_SOLID;
  const uint32_t keep = OBJECT_FLAG_IN_TREE | OBJECT_FLAG_COLLISION_EVENT;
  const bool objectTakesPart = in->objectDef && (in->objectDef->flags & keep) != 0;
  if (!g_CollisionAllInTree && !objectTakesPart) Instance_CollisionTreeRemove(in);
  return true;
}

#define FLAG_FIELD(getter, setter, bit, test)               \
  GETTER(getter) { INSTANCE_OR_FAIL; return Real(out, (in->flags & (bit)) ? 1 : 0); } \
  SETTER(setter) {                                          \
    INSTANCE_OR_FAIL;                                       \
    if (test(Num(value))) {                                 \
      in->flags |= (bit);                                   \
    } else {                                                \
      in->flags &= ~(bit);                                  \
    }                                                       \
    return true;                                            \
  }
FLAG_FIELD(GetVisible, SetVisible, INSTANCE_FLAG_VISIBLE, FlagNonZero)
FLAG_FIELD(GetPersistent, SetPersistent, INSTANCE_FLAG_PERSISTENT, FlagNonZero)
FLAG_FIELD(GetTimelineRunning, SetTimelineRunning, INSTANCE_FLAG_TIMELINE_RUNNING, FlagAtLeastOne)
FLAG_FIELD(GetTimelineLoop, SetTimelineLoop, INSTANCE_FLAG_TIMELINE_LOOP, FlagAtLeastOne)
GETTER(GetManaged) { INSTANCE_OR_FAIL; return Real(out, (in->flags & INSTANCE_FLAG_MANAGED) ? 1 : 0); }
GETTER(GetInSequence) { INSTANCE_OR_FAIL; return Real(out, (in->flags & INSTANCE_FLAG_IN_SEQUENCE) ? 1 : 0); }

GETTER(GetDepth) {
  if (!self) return false;
  return Real(out, Instance_DepthOf(self));
}
SETTER(SetDepth) {
  INSTANCE_OR_FAIL;
  const float d = static_cast<float>(Num(value));
  if (d == in->depth) return true;
  in->depth = d;
  InstancePending_Add(INSTANCE_PENDING_DEPTH_CHANGES, in);  // lists each instance once
  return true;
}

#define BBOX_FIELD(getter, field)                                             \
  GETTER(getter) {                                                            \
    INSTANCE_OR_FAIL;                                                         \
    if (in->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(in, true);  \
    return Real(out, in->field);                                              \
  }
BBOX_FIELD(GetBBoxLeft, bboxLeft)
BBOX_FIELD(GetBBoxRight, bboxRight)
BBOX_FIELD(GetBBoxTop, bboxTop)
BBOX_FIELD(GetBBoxBottom, bboxBottom)

// ---- sprite and image ----

GETTER(GetSpriteIndex) { INSTANCE_OR_FAIL; return Real(out, in->spriteIndex); }
SETTER(SetSpriteIndex) {
  INSTANCE_OR_FAIL;
  in->SetSpriteIndex(RValueToInt32(value));
  return true;
}
GETTER(GetImageIndex) { INSTANCE_OR_FAIL; return Real(out, in->GetImageIndex()); }
SETTER(SetImageIndex) {
  INSTANCE_OR_FAIL;
  in->imageIndex = static_cast<float>(Num(value));
  return true;
}
GETTER(GetImageSingle) { INSTANCE_OR_FAIL; return Real(out, in->imageSpeed == 0.0f ? in->imageIndex : -1.0f); }
SETTER(SetImageSingle) {
  INSTANCE_OR_FAIL;
  const double v = Num(value);
  if (v < 0.0) {
    in->imageSpeed = 1.0f;
  } else {
    in->imageIndex = static_cast<float>(v);
    in->imageSpeed = 0.0f;
  }
  return true;
}
GETTER(GetImageNumber) { INSTANCE_OR_FAIL; return Real(out, in->GetImageNumber()); }

// Sprite sizes and origins come from the sprite layer; without one no sprite exists.
bool SpriteMeasure(RValue* out, const char* name, KXObjectBase* self, int32_t index) {
  const VariableServiceCores* s = g_VariableServices[VARIABLE_SERVICE_SPRITES];
  if (s && s->read) return s->read(name, self, index, out);
  return Real(out, 0);
}
GETTER(GetSpriteWidth) { INSTANCE_OR_FAIL; return SpriteMeasure(out, "sprite_width", in, index); }
GETTER(GetSpriteHeight) { INSTANCE_OR_FAIL; return SpriteMeasure(out, "sprite_height", in, index); }
GETTER(GetSpriteXOffset) { INSTANCE_OR_FAIL; return SpriteMeasure(out, "sprite_xoffset", in, index); }
GETTER(GetSpriteYOffset) { INSTANCE_OR_FAIL; return SpriteMeasure(out, "sprite_yoffset", in, index); }

GETTER(GetImageAlpha) { INSTANCE_OR_FAIL; return Real(out, in->alpha); }
SETTER(SetImageAlpha) {
  INSTANCE_OR_FAIL;
  in->alpha = static_cast<float>(Num(value));
  in->UpdateSimpleDrawFlag();
  return true;
}
GETTER(GetImageBlend) { INSTANCE_OR_FAIL; return Real(out, in->blend); }
SETTER(SetImageBlend) {
  INSTANCE_OR_FAIL;
  in->blend = Arg_GetUInt32(value, 0);
  in->UpdateSimpleDrawFlag();
  return true;
}

GETTER(GetMaskIndex) { INSTANCE_OR_FAIL; return Real(out, in->maskIndex); }
SETTER(SetMaskIndex) {
  INSTANCE_OR_FAIL;
  const int32_t mask = Rounded(static_cast<float>(Num(value)));
  if (mask != in->maskIndex) {
    in->maskIndex = mask;
    in->flags |= INSTANCE_FLAG_BBOX_DIRTY;
    Instance_QueueCollisionUpdate(in);
  }
  return true;
}

// ---- path and timeline ----

#define RECORD_GETTER(getter, field, missing)                                   \
  GETTER(getter) {                                                              \
    INSTANCE_OR_FAIL;                                                           \
    return Real(out, in->pathTimeline ? in->pathTimeline->field : (missing));  \
  }
RECORD_GETTER(GetPathIndex, pathIndex, -1)
RECORD_GETTER(GetPathPosition, pathPosition, 0)
RECORD_GETTER(GetPathPositionPrevious, pathPositionPrevious, 0)
RECORD_GETTER(GetPathSpeed, pathSpeed, 0)
RECORD_GETTER(GetPathScale, pathScale, 0)
RECORD_GETTER(GetPathOrientation, pathOrientation, 0)
RECORD_GETTER(GetPathEndAction, pathEndAction, 0)
RECORD_GETTER(GetTimelineIndex, timelineIndex, -1)
RECORD_GETTER(GetTimelinePosition, timelinePosition, -1)
RECORD_GETTER(GetTimelineSpeed, timelineSpeed, -1)

#define RECORD_SETTER(setter, method, convert) \
  SETTER(setter) {                             \
    INSTANCE_OR_FAIL;                          \
    in->method(convert(Num(value)));           \
    return true;                               \
  }
float AsFloat(double v) { return static_cast<float>(v); }
int32_t AsRoundedFloat(double v) { return Rounded(static_cast<float>(v)); }
RECORD_SETTER(SetPathPosition, SetPathPosition, AsFloat)
RECORD_SETTER(SetPathPositionPrevious, SetPathPositionPrevious, AsFloat)
RECORD_SETTER(SetPathSpeed, SetPathSpeed, AsFloat)
RECORD_SETTER(SetPathScale, SetPathScale, AsFloat)
RECORD_SETTER(SetPathOrientation, SetPathOrientation, AsFloat)
RECORD_SETTER(SetPathEndAction, SetPathEndAction, AsRoundedFloat)
RECORD_SETTER(SetTimelineIndex, SetTimelineIndex, AsRoundedFloat)
RECORD_SETTER(SetTimelinePosition, SetTimelinePosition, AsFloat)
RECORD_SETTER(SetTimelineSpeed, SetTimelineSpeed, AsFloat)

// ---- asynchronous event data ----

GETTER(GetAsyncLoad) { return Real(out, g_AsyncLoad); }
GETTER(GetEventData) { return Real(out, g_EventData); }
GETTER(GetIapData) { return Real(out, -1); }

// ---- physics ----

// Without a body a read is undefined; with one the physics layer answers.
bool PhysicsRead(const char* name, KXObjectBase* self, int32_t index, RValue* out) {
  CInstance* in = Builtin_SelfInstance(self);
  if (!in || !in->physicsObject) return true;  // left unset: reads as undefined
  const VariableServiceCores* s = g_VariableServices[VARIABLE_SERVICE_PHYSICS];
  if (!s || !s->read) {
    GameCores_Missing(name, "physics");
    return false;
  }
  return s->read(name, self, index, out);
}

bool PhysicsWrite(const char* name, KXObjectBase* self, int32_t index, const RValue* value) {
  CInstance* in = Builtin_SelfInstance(self);
  if (!in) return false;
  if (!in->physicsObject) {
    const char* object = Object_GetName(in->objectIndex);
    Error_Raise("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
                object ? object : "<undefined>");
    return false;
  }
  const VariableServiceCores* s = g_VariableServices[VARIABLE_SERVICE_PHYSICS];
  if (!s || !s->write) {
    GameCores_Missing(name, "physics");
    return false;
  }
  return s->write(name, self, index, value);
}

#define PHYSICS_GETTER(getter, name) \
  GETTER(getter) { return PhysicsRead(name, self, index, out); }
#define PHYSICS_SETTER(setter, name) \
  SETTER(setter) { return PhysicsWrite(name, self, index, value); }
#define PHYSICS_BOTH(getter, setter, name) PHYSICS_GETTER(getter, name) PHYSICS_SETTER(setter, name)
PHYSICS_BOTH(GetPhyRotation, SetPhyRotation, "phy_rotation")
PHYSICS_BOTH(GetPhyPositionX, SetPhyPositionX, "phy_position_x")
PHYSICS_BOTH(GetPhyPositionY, SetPhyPositionY, "phy_position_y")
PHYSICS_BOTH(GetPhyAngularVelocity, SetPhyAngularVelocity, "phy_angular_velocity")
PHYSICS_BOTH(GetPhyLinearVelocityX, SetPhyLinearVelocityX, "phy_linear_velocity_x")
PHYSICS_BOTH(GetPhyLinearVelocityY, SetPhyLinearVelocityY, "phy_linear_velocity_y")
PHYSICS_BOTH(GetPhySpeedX, SetPhySpeedX, "phy_speed_x")
PHYSICS_BOTH(GetPhySpeedY, SetPhySpeedY, "phy_speed_y")
PHYSICS_BOTH(GetPhyAngularDamping, SetPhyAngularDamping, "phy_angular_damping")
PHYSICS_BOTH(GetPhyLinearDamping, SetPhyLinearDamping, "phy_linear_damping")
PHYSICS_BOTH(GetPhyBullet, SetPhyBullet, "phy_bullet")
PHYSICS_BOTH(GetPhyFixedRotation, SetPhyFixedRotation, "phy_fixed_rotation")
PHYSICS_BOTH(GetPhyActive, SetPhyActive, "phy_active")
PHYSICS_GETTER(GetPhyMass, "phy_mass")
PHYSICS_GETTER(GetPhyInertia, "phy_inertia")
PHYSICS_GETTER(GetPhyComX, "phy_com_x")
PHYSICS_GETTER(GetPhyComY, "phy_com_y")
PHYSICS_GETTER(GetPhySpeed, "phy_speed")
PHYSICS_GETTER(GetPhyDynamic, "phy_dynamic")
PHYSICS_GETTER(GetPhyKinematic, "phy_kinematic")
PHYSICS_GETTER(GetPhySleeping, "phy_sleeping")
PHYSICS_GETTER(GetPhyPositionXPrevious, "phy_position_xprevious")
PHYSICS_GETTER(GetPhyPositionYPrevious, "phy_position_yprevious")
PHYSICS_GETTER(GetPhyCollisionPoints, "phy_collision_points")

// The contact arrays refuse a negative index before anything else.
#define PHYSICS_CONTACT(getter, name)                                  \
  GETTER(getter) {                                                     \
    if (index < 0 && index != ARRAY_INDEX_WHOLE) {                     \
      Error_Raise("Invalid index passed to " name " %d", index);       \
      return false;                                                    \
    }                                                                  \
    return PhysicsRead(name, self, index, out);                        \
  }
PHYSICS_CONTACT(GetPhyCollisionX, "phy_collision_x")
PHYSICS_CONTACT(GetPhyCollisionY, "phy_collision_y")
PHYSICS_CONTACT(GetPhyColNormalX, "phy_col_normal_x")
PHYSICS_CONTACT(GetPhyColNormalY, "phy_col_normal_y")

// ---- display, timing, layers and sequences ----

GETTER(GetDisplayAA) { return Service(VARIABLE_SERVICE_DISPLAY, "display_aa", self, index, out); }
GETTER(GetDeltaTime) { return Real(out, static_cast<double>(g_FrameTiming.stepInterval)); }
GETTER(GetWebglEnabled) { return Real(out, 1); }
GETTER(GetLayer) { INSTANCE_OR_FAIL; return Service(VARIABLE_SERVICE_LAYERS, "layer", in, index, out); }
SETTER(SetLayer) { INSTANCE_OR_FAIL; return ServiceWrite(VARIABLE_SERVICE_LAYERS, "layer", in, index, value); }
GETTER(GetSequenceInstance) {
  INSTANCE_OR_FAIL;
  if (!in->sequenceInstance) {
    out->v64 = 0;
    out->flags = 0;
    out->kind = RVK_UNDEFINED;
    return true;
  }
  out->pObj = in->sequenceInstance;
  out->flags = 0;
  out->kind = RVK_STRUCT;
  return true;
}
GETTER(GetDrawnBySequence) {
  INSTANCE_OR_FAIL;
  return Real(out, (in->flags & INSTANCE_FLAG_DRAWN_BY_SEQUENCE) ? 1 : 0);
}
SETTER(SetDrawnBySequence) {
  INSTANCE_OR_FAIL;
  if (Arg_GetBool(value, 0)) {
    in->flags |= INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
  } else {
    in->flags &= ~INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
  }
  return true;
}

struct Row {
  const char* name;
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;
};

// The registration order is fixed: ids below the boundary are these rows' positions.
const Row kInstanceRows[] = {
    {"x", GetX, SetX},
    {"y", GetY, SetY},
    {"xprevious", GetXPrevious, SetXPrevious},
    {"yprevious", GetYPrevious, SetYPrevious},
    {"xstart", GetXStart, SetXStart},
    {"ystart", GetYStart, SetYStart},
    {"hspeed", GetHSpeed, SetHSpeed},
    {"vspeed", GetVSpeed, SetVSpeed},
    {"direction", GetDirection, SetDirection},
    {"speed", GetSpeed, SetSpeed},
    {"friction", GetFriction, SetFriction},
    {"gravity", GetGravity, SetGravity},
    {"gravity_direction", GetGravityDirection, SetGravityDirection},
    {"in_collision_tree", GetInCollisionTree, nullptr},
    {"object_index", GetObjectIndex, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetSolid, SetSolid},
    {"visible", GetVisible, SetVisible},
    {"managed", GetManaged, nullptr},
    {"persistent", GetPersistent, SetPersistent},
    {"depth", GetDepth, SetDepth},
    {"bbox_left", GetBBoxLeft, nullptr},
    {"bbox_right", GetBBoxRight, nullptr},
    {"bbox_top", GetBBoxTop, nullptr},
    {"bbox_bottom", GetBBoxBottom, nullptr},
    {"sprite_index", GetSpriteIndex, SetSpriteIndex},
    {"image_index", GetImageIndex, SetImageIndex},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteWidth, nullptr},
    {"sprite_height", GetSpriteHeight, nullptr},
    {"sprite_xoffset", GetSpriteXOffset, nullptr},
    {"sprite_yoffset", GetSpriteYOffset, nullptr},
    {"image_xscale", GetImageXScale, SetImageXScale},
    {"image_yscale", GetImageYScale, SetImageYScale},
    {"image_angle", GetImageAngle, SetImageAngle},
    {"image_alpha", GetImageAlpha, SetImageAlpha},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", GetImageSpeed, SetImageSpeed},
    {"mask_index", GetMaskIndex, SetMaskIndex},
    {"path_index", GetPathIndex, nullptr},
    {"path_position", GetPathPosition, SetPathPosition},
    {"path_positionprevious", GetPathPositionPrevious, SetPathPositionPrevious},
    {"path_speed", GetPathSpeed, SetPathSpeed},
    {"path_scale", GetPathScale, SetPathScale},
    {"path_orientation", GetPathOrientation, SetPathOrientation},
    {"path_endaction", GetPathEndAction, SetPathEndAction},
    {"timeline_index", GetTimelineIndex, SetTimelineIndex},
    {"timeline_position", GetTimelinePosition, SetTimelinePosition},
    {"timeline_speed", GetTimelineSpeed, SetTimelineSpeed},
    {"timeline_running", GetTimelineRunning, SetTimelineRunning},
    {"timeline_loop", GetTimelineLoop, SetTimelineLoop},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
    {"iap_data", GetIapData, nullptr},
    {"phy_rotation", GetPhyRotation, SetPhyRotation},
    {"phy_position_x", GetPhyPositionX, SetPhyPositionX},
    {"phy_position_y", GetPhyPositionY, SetPhyPositionY},
    {"phy_angular_velocity", GetPhyAngularVelocity, SetPhyAngularVelocity},
    {"phy_linear_velocity_x", GetPhyLinearVelocityX, SetPhyLinearVelocityX},
    {"phy_linear_velocity_y", GetPhyLinearVelocityY, SetPhyLinearVelocityY},
    {"phy_speed_x", GetPhySpeedX, SetPhySpeedX},
    {"phy_speed_y", GetPhySpeedY, SetPhySpeedY},
    {"phy_angular_damping", GetPhyAngularDamping, SetPhyAngularDamping},
    {"phy_linear_damping", GetPhyLinearDamping, SetPhyLinearDamping},
    {"phy_bullet", GetPhyBullet, SetPhyBullet},
    {"phy_fixed_rotation", GetPhyFixedRotation, SetPhyFixedRotation},
    {"phy_active", GetPhyActive, SetPhyActive},
    {"phy_mass", GetPhyMass, nullptr},
    {"phy_inertia", GetPhyInertia, nullptr},
    {"phy_com_x", GetPhyComX, nullptr},
    {"phy_com_y", GetPhyComY, nullptr},
    {"phy_speed", GetPhySpeed, nullptr},
    {"phy_dynamic", GetPhyDynamic, nullptr},
    {"phy_kinematic", GetPhyKinematic, nullptr},
    {"phy_sleeping", GetPhySleeping, nullptr},
    {"phy_position_xprevious", GetPhyPositionXPrevious, nullptr},
    {"phy_position_yprevious", GetPhyPositionYPrevious, nullptr},
    {"phy_collision_points", GetPhyCollisionPoints, nullptr},
    {"phy_collision_x", GetPhyCollisionX, nullptr},
    {"phy_collision_y", GetPhyCollisionY, nullptr},
    {"phy_col_normal_x", GetPhyColNormalX, nullptr},
    {"phy_col_normal_y", GetPhyColNormalY, nullptr},
    {"display_aa", GetDisplayAA, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetWebglEnabled, nullptr},
    {"layer", GetLayer, SetLayer},
    {"in_sequence", GetInSequence, nullptr},
    {"sequence_instance", GetSequenceInstance, nullptr},
    {"drawn_by_sequence", GetDrawnBySequence, SetDrawnBySequence},
};
static_assert(sizeof(kInstanceRows) / sizeof(kInstanceRows[0]) == 91, "91 instance variables");

}  // namespace

void Variable_BuiltIn_RegisterInstance() {
  for (const Row& r : kInstanceRows) Variable_RegisterBuiltIn(r.name, r.getter, r.setter);
}
