// Motion, path, motion-planning and geometry built-ins: moving self against solid or other
// instances, starting and ending paths, the planning front ends and the pure predicates.
#include <algorithm>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/instance_seam.h"
#include "engine/core/rvalue.h"
#include "engine/core/with_iter.h"
#include "engine/lib/array_support.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/maths.h"
#include "engine/core/random.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_search.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/paths/path.h"

#define BUILTIN(name)                                                                                  \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,                     \
            [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kHalfRoot2 = 0.70710677f;
// Unit steps of move_contact_* and move_outside_*: a larger maximum is clamped to this before it
// becomes an integer, so an infinite or huge maximum ends.
constexpr double kMaxContactSteps = 1000000.0;

double Nearest(double v) { return std::nearbyint(v); }  // ties to even (default rounding mode)

CInstance* SelfOrRaise(KXObjectBase* self, const char* message) {
  CInstance* me = Builtin_SelfInstance(self);
  if (!me) Error_Raise("%s", message);
  return me;
}

// Free for the solid variant: no solid instance there; for the all variant: no instance at all.
bool FreeAt(CInstance* me, float x, float y, bool all) {
  return all ? Instance_PlaceEmpty(me, x, y, -3) : Instance_PlaceFree(me, x, y);
}

// The step count of the contact and outside moves: 1000 for a maximum of 0 or less (or NaN),
// otherwise the maximum rounded, at most kMaxContactSteps.
int32_t ContactSteps(double maximum) {
  if (!(maximum > 0.0)) return 1000;
  return static_cast<int32_t>(Nearest(std::min(maximum, kMaxContactSteps)));
}

// The self instance, unit step and step count of a contact or outside move (direction and
// maximum arguments); false when the call is refused.
struct UnitMove {
  CInstance* me;
  double ux, uy;
  int32_t steps;
};
bool ReadUnitMove(KXObjectBase* self, int argc, RValue* args, UnitMove* m) {
  if (!Builtin_HasArgs(argc, 2)) return false;
  const double d = Arg_GetReal(args, 0), maximum = Arg_GetReal(args, 1);
  m->me = SelfOrRaise(self, "current self is not an instance");
  if (!m->me) return false;
  const double rad = d * kPi / 180.0;
  m->ux = std::cos(rad);
  m->uy = -std::sin(rad);
  m->steps = ContactSteps(maximum);
  return true;
}

void MoveContact(KXObjectBase* self, int argc, RValue* args, bool all) {
  UnitMove m;
  if (!ReadUnitMove(self, argc, args, &m)) return;
  CInstance* me = m.me;
  if (!FreeAt(me, me->x, me->y, all)) return;
  for (int32_t i = 0; i < m.steps; ++i) {
    const float nx = static_cast<float>(me->x + m.ux), ny = static_cast<float>(me->y + m.uy);
    if (!FreeAt(me, nx, ny, all)) break;
    me->SetPosition(nx, ny);
  }
}

void MoveOutside(KXObjectBase* self, int argc, RValue* args, bool all) {
  UnitMove m;
  if (!ReadUnitMove(self, argc, args, &m)) return;
  CInstance* me = m.me;
  if (FreeAt(me, me->x, me->y, all)) return;
  for (int32_t i = 0; i < m.steps; ++i) {
    me->SetPosition(static_cast<float>(me->x + m.ux), static_cast<float>(me->y + m.uy));
    if (FreeAt(me, me->x, me->y, all)) break;
  }
}

void MoveBounce(KXObjectBase* self, int argc, RValue* args, bool all) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const bool advanced = Arg_GetBool(args, 0);
  CInstance* me = SelfOrRaise(self, "current self is not an instance");
  if (!me) return;
  bool contact = false;
  if (!FreeAt(me, me->x, me->y, all)) {
    me->SetPosition(me->xprevious, me->yprevious);
    contact = true;
  }
  if (advanced) {
    const double d0 = Nearest(me->direction / 10.0) * 10.0;
    auto freeToward = [&](double dir) {
      const double rad = dir * kPi / 180.0;
      return FreeAt(me, static_cast<float>(me->x + me->speed * std::cos(rad)),
                    static_cast<float>(me->y - me->speed * std::sin(rad)), all);
    };
    double down = d0 - 350.0;
    for (int k = 1; k <= 35; ++k) {
      if (freeToward(d0 - 10.0 * k)) {
        down = d0 - 10.0 * k;
        break;
      }
      contact = true;
    }
    double up = d0 + 350.0;
    for (int k = 1; k <= 35; ++k) {
      if (freeToward(d0 + 10.0 * k)) {
        if (!contact) return;
        up = d0 + 10.0 * k;
        break;
      }
      contact = true;
    }
    me->SetDirection(static_cast<float>(up + down + 180.0 - d0));
    return;
  }
  const float h = me->hspeed, v = me->vspeed;
  const bool hFree = FreeAt(me, me->x + h, me->y, all);
  const bool vFree = FreeAt(me, me->x, me->y + v, all);
  const bool dFree = FreeAt(me, me->x + h, me->y + v, all);
  if (!hFree) {
    me->SetHSpeed(-h);
    if (!vFree) me->SetVSpeed(-v);
  } else if (vFree) {
    if (!dFree) {
      me->SetHSpeed(-h);
      me->SetVSpeed(-v);
    }
  } else {
    me->SetVSpeed(-v);
  }
}

const MotionPlanCores* Plan(const char* what, bool present) {
  if (present) return g_MotionPlanCores;
  GameCores_Missing(what, "motion planning");
  return nullptr;
}
#define VN_PLAN(member, what) Plan(what, g_MotionPlanCores && g_MotionPlanCores->member)

// The path built-ins refuse a path that does not exist.
bool PathChecked(int32_t path) {
  if (Path_Exists(path)) return true;
  Error_Raise("Trying to assign to a non-existing path.");
  return false;
}

void SetFlag(RValue& result, bool on) { RValueFromReal(&result, on ? 1.0 : 0.0); }

// mp_linear_step, mp_potential_step and their _object forms: x, y and step, then whether to
// check all instances or (toObject) the object to check against.
using PlanStepCore = bool (*)(CInstance* self, float x, float y, float step, int32_t target, bool checkAll);
void PlanStep(RValue& result, KXObjectBase* self, int argc, RValue* args, PlanStepCore MotionPlanCores::*core,
              const char* what, bool toObject) {
  if (!Builtin_HasArgs(argc, 4)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), step = Arg_GetFloat(args, 2);
  const bool checkAll = toObject || Arg_GetBool(args, 3);
  const int32_t target = toObject ? Arg_GetInt32(args, 3) : -3;
  CInstance* me = Builtin_SelfInstance(self);
  if (const MotionPlanCores* c = Plan(what, g_MotionPlanCores && g_MotionPlanCores->*core)) {
    SetFlag(result, me && (c->*core)(me, x, y, step, target, checkAll));
  }
}

}  // namespace

BUILTIN(F_MotionSet) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const float d = Arg_GetFloat(args, 0), s = Arg_GetFloat(args, 1);
  if (CInstance* me = Builtin_SelfInstance(self)) {
    me->SetDirection(d);
    me->SetSpeed(s);
  }
}

BUILTIN(F_MotionAdd) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const float d = Arg_GetFloat(args, 0), s = Arg_GetFloat(args, 1);
  if (CInstance* me = Builtin_SelfInstance(self)) me->AddMotion(d, s);
}

BUILTIN(F_MoveTowardsPoint) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), s = Arg_GetFloat(args, 2);
  if (CInstance* me = Builtin_SelfInstance(self)) {
    me->SetHSpeed(x - me->x);
    me->SetVSpeed(y - me->y);
    me->SetSpeed(s);
  }
}

BUILTIN(F_MoveSnap) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const double hsnap = Arg_GetReal(args, 0), vsnap = Arg_GetReal(args, 1);
  CInstance* me = SelfOrRaise(self, "current self is not an instance");
  if (!me) return;
  double x = me->x, y = me->y;
  if (hsnap > 0.0) x = Nearest(x / hsnap) * hsnap;
  if (vsnap > 0.0) y = Nearest(y / vsnap) * vsnap;
  me->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

BUILTIN(F_MoveWrap) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const bool horizontal = Arg_GetBool(args, 0), vertical = Arg_GetBool(args, 1);
  const double m = Arg_GetReal(args, 2);
  CInstance* me = Builtin_SelfInstance(self);
  CRoom* room = Room_Current();
  if (!me || !room) return;
  const double w = room->width, h = room->height;
  if (horizontal) {
    if (me->x < -m) me->SetPosition(static_cast<float>(me->x + w + 2 * m), me->y);
    if (me->x > w + m) me->SetPosition(static_cast<float>(me->x - w - 2 * m), me->y);
  }
  if (vertical) {
    if (me->y < -m) me->SetPosition(me->x, static_cast<float>(me->y + h + 2 * m));
    if (me->y > h + m) me->SetPosition(me->x, static_cast<float>(me->y - h - 2 * m));
  }
}

BUILTIN(F_MoveRandom) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t hsnap = Arg_GetInt32(args, 0), vsnap = Arg_GetInt32(args, 1);
  CInstance* me = Builtin_SelfInstance(self);
  CRoom* room = Room_Current();
  if (!me || !room) return;
  const double w = room->width, h = room->height;
  double xmin = 0, xmax = w, ymin = 0, ymax = h;
  const InstanceSpriteSeam* sprites = g_InstanceSpriteSeam;
  const bool hasSprite = sprites && sprites->exists && (sprites->exists(me->spriteIndex) || sprites->exists(me->maskIndex));
  if (hasSprite) {
    if (me->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(me, true);
    xmin = Nearest(me->x - me->bboxLeft);
    xmax = Nearest(w + me->x - me->bboxRight);
    ymin = Nearest(me->y - me->bboxTop);
    ymax = Nearest(h + me->y - me->bboxBottom);
  }
  // An empty range (a room as wide as the box) leaves only its start: no draw below 0.
  auto pick = [](double lo, double hi) {
    const double span = std::fabs(hi - lo);
    if (!(span >= 1.0)) return lo;
    return lo + Random_Below(static_cast<int32_t>(std::min(span, 2147483647.0)));
  };
  for (int attempt = 0; attempt < 100; ++attempt) {
    double nx = pick(xmin, xmax), ny = pick(ymin, ymax);
    if (hsnap > 0) nx = hsnap * std::floor(nx / hsnap);
    if (vsnap > 0) ny = vsnap * std::floor(ny / vsnap);
    if (Instance_PlaceFree(me, static_cast<float>(nx), static_cast<float>(ny))) {
      me->SetPosition(static_cast<float>(nx), static_cast<float>(ny));
      return;
    }
  }
}

BUILTIN(F_MoveContactSolid) { MoveContact(self, argc, args, false); }
BUILTIN(F_MoveContactAll) { MoveContact(self, argc, args, true); }
BUILTIN(F_MoveOutsideSolid) { MoveOutside(self, argc, args, false); }
BUILTIN(F_MoveOutsideAll) { MoveOutside(self, argc, args, true); }
BUILTIN(F_MoveBounceSolid) { MoveBounce(self, argc, args, false); }
BUILTIN(F_MoveBounceAll) { MoveBounce(self, argc, args, true); }

namespace {

bool Present(int argc, const RValue* args, int n) {
  return n < argc && RValueKindOf(&args[n]) != RVK_UNDEFINED;
}

// Appends the reference of the instance met unless the array holds it already.
void AppendOnce(RefDynamicArrayOfRValue* met, const CInstance* in) {
  if (!in) return;
  for (int32_t i = 0; i < met->length; ++i) {
    if (RValueKindOf(&met->items[i]) == RVK_REF && met->items[i].v32 == in->id) return;
  }
  const int32_t at = met->length;
  if (!array_support::SetLengthChecked(met, static_cast<int64_t>(at) + 1)) return;
  RValue ref;
  Builtin_SetInstanceRef(&ref, in->id);
  array_support::StoreAt(met, at, &ref);
}

}  // namespace

BUILTIN(F_MoveAndCollide) {
  CInstance* me = Builtin_SelfInstance(self);
  if (!me) {
    Error_Raise("Error:: move_and_collide::current self is not an instance");
    return;
  }
  if (!Builtin_HasArgs(argc, 3)) return;
  RefDynamicArrayOfRValue* met = array_support::NewResultArray(result);
  const double dx = Arg_GetReal(args, 0), dy = Arg_GetReal(args, 1);
  int32_t target = Arg_GetInt32(args, 2);
  int32_t iterations = 4;
  double sx = 0.0, sy = 0.0, maxX = -1.0, maxY = -1.0;
  if (argc >= 4 && Present(argc, args, 3)) iterations = Arg_GetInt32(args, 3);
  if (argc >= 6) {
    if (Present(argc, args, 4)) sx = Arg_GetReal(args, 4);
    if (Present(argc, args, 5)) sy = Arg_GetReal(args, 5);
  }
  if (argc >= 8) {
    if (Present(argc, args, 6)) maxX = Arg_GetReal(args, 6);
    if (Present(argc, args, 7)) maxY = Arg_GetReal(args, 7);
  }
  if (target == -1) {
    target = me->id;
  } else if (target == -2) {
    if (CInstance* o = Builtin_SelfInstance(other)) target = o->id;
  }
  if (target == -4) return;
  if (Instance_Place(me, me->x, me->y, target, nullptr)) return;
  const double eps = Math_GetEpsilon();
  if (std::fabs(dx) < eps && std::fabs(dy) < eps) return;

  const double x0 = me->x, y0 = me->y;
  auto clampX = [&](double x) { return maxX >= 0.0 ? std::clamp(x, x0 - maxX, x0 + maxX) : x; };
  auto clampY = [&](double y) { return maxY >= 0.0 ? std::clamp(y, y0 - maxY, y0 + maxY) : y; };
  const bool defaultSlide = sx == 0.0 && sy == 0.0;
  if (!defaultSlide) {
    const double len = std::sqrt(sx * sx + sy * sy);
    sx /= len;
    sy /= len;
  }
  double remaining = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(remaining) || iterations <= 0) return;  // no move toward NaN or infinity
  const double ux = dx / remaining, uy = dy / remaining;
  const double s = remaining / iterations;
  // Moves to the candidate when it is free of target; otherwise lists what it met.
  auto tryMove = [&](double cx, double cy) {
    const float fx = static_cast<float>(clampX(cx)), fy = static_cast<float>(clampY(cy));
    CInstance* hit = Instance_Place(me, fx, fy, target, nullptr);
    if (!hit) {
      me->SetPosition(fx, fy);
      return true;
    }
    AppendOnce(met, hit);
    return false;
  };
  int64_t j = static_cast<int64_t>(iterations) + 1;
  for (int32_t i = 0; i < iterations; ++i, --j) {
    if (remaining <= 0.0) return;
    const double f = s > remaining ? remaining : s;
    if (tryMove(me->x + f * ux, me->y + f * uy)) {
      remaining -= f;
      continue;
    }
    if (j <= 1) return;
    bool moved = false;
    for (int64_t k = 1; k <= j - 1 && !moved; ++k) {
      const double h = kHalfRoot2 * f;
      const double kd = static_cast<double>(k);
      if (defaultSlide) {
        if (tryMove(me->x + (ux + kd * uy) * h, me->y + (uy - kd * ux) * h) ||
            tryMove(me->x + (ux - kd * uy) * h, me->y + (kd * ux + uy) * h)) {
          moved = true;
        }
      } else if (tryMove(me->x + (ux + kd * sx) * h, me->y + (uy + kd * sy) * h)) {
        moved = true;
      }
      if (moved) remaining -= kd * f;
    }
    if (!moved) return;
  }
}

BUILTIN(F_PathStart) {
  if (!Builtin_HasArgs(argc, 4)) return;
  const int32_t path = Arg_GetInt32(args, 0);
  const float speed = Arg_GetFloat(args, 1);
  const int32_t endAction = Arg_GetInt32(args, 2);
  const bool absolute = Arg_GetBool(args, 3);
  if (CInstance* me = Builtin_SelfInstance(self)) me->StartPath(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

BUILTIN(F_PathEnd) {
  if (CInstance* me = Builtin_SelfInstance(self)) me->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

// ---- Motion planning ----

BUILTIN(F_MpLinearStep) {
  PlanStep(result, self, argc, args, &MotionPlanCores::linearStep, "mp_linear_step", false);
}

BUILTIN(F_MpLinearStepObject) {
  PlanStep(result, self, argc, args, &MotionPlanCores::linearStep, "mp_linear_step_object", true);
}

BUILTIN(F_MpLinearPath) {
  if (!Builtin_HasArgs(argc, 5)) return;
  const int32_t path = Arg_GetInt32(args, 0);
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), step = Arg_GetFloat(args, 3);
  const bool checkAll = Arg_GetBool(args, 4);
  const MotionPlanCores* c = VN_PLAN(linearPath, "mp_linear_path");
  if (!c || !PathChecked(path)) return;
  CInstance* me = Builtin_SelfInstance(self);
  SetFlag(result, me && c->linearPath(me, path, x, y, step, -3, checkAll));
}

BUILTIN(F_MpLinearPathObject) {
  if (!Builtin_HasArgs(argc, 5)) return;
  const int32_t path = Arg_GetInt32(args, 0);
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), step = Arg_GetFloat(args, 3);
  const int32_t target = Arg_GetInt32(args, 4);
  const MotionPlanCores* c = VN_PLAN(linearPath, "mp_linear_path_object");
  if (!c || !PathChecked(path)) return;
  CInstance* me = Builtin_SelfInstance(self);
  SetFlag(result, me && c->linearPath(me, path, x, y, step, target, true));
}

BUILTIN(F_MpPotentialSettings) {
  if (!Builtin_HasArgs(argc, 4)) return;
  const double a = Arg_GetReal(args, 0), b = Arg_GetReal(args, 1), ahead = Arg_GetReal(args, 2);
  const bool onSpot = Arg_GetBool(args, 3);
  if (const MotionPlanCores* c = VN_PLAN(potentialSettings, "mp_potential_settings")) {
    c->potentialSettings(a, b, ahead, onSpot);
  }
}

BUILTIN(F_MpPotentialStep) {
  PlanStep(result, self, argc, args, &MotionPlanCores::potentialStep, "mp_potential_step", false);
}

BUILTIN(F_MpPotentialStepObject) {
  PlanStep(result, self, argc, args, &MotionPlanCores::potentialStep, "mp_potential_step_object", true);
}

BUILTIN(F_MpPotentialPath) {
  if (!Builtin_HasArgs(argc, 6)) return;
  const int32_t path = Arg_GetInt32(args, 0);
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), step = Arg_GetFloat(args, 3),
              factor = Arg_GetFloat(args, 4);
  const bool checkAll = Arg_GetBool(args, 5);
  const MotionPlanCores* c = VN_PLAN(potentialPath, "mp_potential_path");
  if (!c || !PathChecked(path)) return;
  CInstance* me = Builtin_SelfInstance(self);
  SetFlag(result, me && c->potentialPath(me, path, x, y, step, factor, -3, checkAll));
}

BUILTIN(F_MpPotentialPathObject) {
  if (!Builtin_HasArgs(argc, 6)) return;
  const int32_t path = Arg_GetInt32(args, 0);
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), step = Arg_GetFloat(args, 3),
              factor = Arg_GetFloat(args, 4);
  const int32_t target = Arg_GetInt32(args, 5);
  const MotionPlanCores* c = VN_PLAN(potentialPath, "mp_potential_path_object");
  if (!c || !PathChecked(path)) return;
  CInstance* me = Builtin_SelfInstance(self);
  SetFlag(result, me && c->potentialPath(me, path, x, y, step, factor, target, true));
}

BUILTIN(F_MpGridCreate) {
  if (!Builtin_HasArgs(argc, 6)) return;
  int32_t v[6];
  for (int i = 0; i < 6; ++i) v[i] = Arg_GetInt32(args, i);
  if (const MotionPlanCores* c = VN_PLAN(gridCreate, "mp_grid_create")) {
    RValueFromReal(&result, c->gridCreate(v[0], v[1], v[2], v[3], v[4], v[5]));
  }
}

BUILTIN(F_MpGridDestroy) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t grid = Arg_GetInt32(args, 0);
  if (const MotionPlanCores* c = VN_PLAN(gridDestroy, "mp_grid_destroy")) c->gridDestroy(grid);
}

BUILTIN(F_MpGridClearAll) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t grid = Arg_GetInt32(args, 0);
  if (const MotionPlanCores* c = VN_PLAN(gridClearAll, "mp_grid_clear_all")) c->gridClearAll(grid);
}

BUILTIN(F_MpGridClearCell) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const int32_t grid = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1), v = Arg_GetInt32(args, 2);
  if (const MotionPlanCores* c = VN_PLAN(gridClearCell, "mp_grid_clear_cell")) c->gridClearCell(grid, h, v);
}

BUILTIN(F_MpGridClearRectangle) {
  if (!Builtin_HasArgs(argc, 5)) return;
  int32_t v[5];
  for (int i = 0; i < 5; ++i) v[i] = Arg_GetInt32(args, i);
  if (const MotionPlanCores* c = VN_PLAN(gridClearRectangle, "mp_grid_clear_rectangle")) {
    c->gridClearRectangle(v[0], v[1], v[2], v[3], v[4]);
  }
}

BUILTIN(F_MpGridAddCell) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const int32_t grid = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1), v = Arg_GetInt32(args, 2);
  if (const MotionPlanCores* c = VN_PLAN(gridAddCell, "mp_grid_add_cell")) c->gridAddCell(grid, h, v);
}

BUILTIN(F_MpGridGetCell) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const int32_t grid = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1), v = Arg_GetInt32(args, 2);
  if (const MotionPlanCores* c = VN_PLAN(gridGetCell, "mp_grid_get_cell")) {
    RValueFromReal(&result, c->gridGetCell(grid, h, v));
  }
}

BUILTIN(F_MpGridAddRectangle) {
  if (!Builtin_HasArgs(argc, 5)) return;
  int32_t v[5];
  for (int i = 0; i < 5; ++i) v[i] = Arg_GetInt32(args, i);
  if (const MotionPlanCores* c = VN_PLAN(gridAddRectangle, "mp_grid_add_rectangle")) {
    c->gridAddRectangle(v[0], v[1], v[2], v[3], v[4]);
  }
}

BUILTIN(F_MpGridAddInstances) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const int32_t grid = Arg_GetInt32(args, 0);
  const bool precise = Arg_GetBool(args, 2);
  const MotionPlanCores* c = VN_PLAN(gridAddInstance, "mp_grid_add_instances");
  if (!c) return;
  WithIterator it;
  KXObjectBase* s = self;
  KXObjectBase* o = other;
  const int32_t count = VM_WithBegin(&it, &s, &o, &args[1]);
  struct End {
    WithIterator* it;
    KXObjectBase** s;
    KXObjectBase** o;
    ~End() { VM_WithEnd(it, s, o); }
  } end{&it, &s, &o};
  if (count <= 0) return;
  do {
    CInstance* in = Builtin_SelfInstance(s);
    if (in && !(in->flags & INSTANCE_GONE_MASK)) c->gridAddInstance(grid, in, precise);
  } while (VM_WithNext(&it, &s, &o));
}

BUILTIN(F_MpGridPath) {
  if (!Builtin_HasArgs(argc, 7)) return;
  const int32_t grid = Arg_GetInt32(args, 0), path = Arg_GetInt32(args, 1);
  int32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = Arg_GetInt32(args, 2 + i);
  const bool diagonal = Arg_GetBool(args, 6);
  const MotionPlanCores* c = VN_PLAN(gridPath, "mp_grid_path");
  if (!c || !PathChecked(path)) return;
  SetFlag(result, c->gridPath(grid, path, v[0], v[1], v[2], v[3], diagonal));
}

BUILTIN(F_MpGridDraw) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t grid = Arg_GetInt32(args, 0);
  if (const MotionPlanCores* c = VN_PLAN(gridDraw, "mp_grid_draw")) c->gridDraw(grid);
}

BUILTIN(F_MpGridToDsGrid) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t grid = Arg_GetInt32(args, 0), dsGrid = Arg_GetInt32(args, 1);
  if (const MotionPlanCores* c = VN_PLAN(gridToDsGrid, "mp_grid_to_ds_grid")) c->gridToDsGrid(grid, dsGrid);
}

// ---- Geometry ----

bool Point_InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  const double ex = x2 - x1, ey = y2 - y1, fx = x3 - x1, fy = y3 - y1, qx = px - x1, qy = py - y1;
  const double ee = ex * ex + ey * ey, ef = ex * fx + ey * fy, ep = ex * qx + ey * qy;
  const double ff = fx * fx + fy * fy, fp = fx * qx + fy * qy;
  const double den = ee * ff - ef * ef;
  const double u = (ee * fp - ef * ep) / den, w = (ff * ep - ef * fp) / den;
  return u >= 0.0 && w >= 0.0 && u + w < 1.0;
}

int32_t Rectangle_InRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                              float dy2) {
  const float sl = std::min(sx1, sx2), sr = std::max(sx1, sx2), st = std::min(sy1, sy2), sb = std::max(sy1, sy2);
  const float dl = std::min(dx1, dx2), dr = std::max(dx1, dx2), dt = std::min(dy1, dy2), db = std::max(dy1, dy2);
  if (sl >= dl && sr <= dr && st >= dt && sb <= db) return 1;
  if (sl <= dr && sr >= dl && st <= db && sb >= dt) return 2;
  return 0;
}

namespace {

void Project(const float (*points)[2], int count, double ax, double ay, double* lo, double* hi) {
  *lo = *hi = points[0][0] * ax + points[0][1] * ay;
  for (int i = 1; i < count; ++i) {
    const double p = points[i][0] * ax + points[i][1] * ay;
    *lo = std::min(*lo, p);
    *hi = std::max(*hi, p);
  }
}

}  // namespace

int32_t Rectangle_InTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                             float x3, float y3) {
  const float corners[4][2] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
  int inside = 0;
  for (const auto& p : corners) inside += Point_InTriangle(p[0], p[1], x1, y1, x2, y2, x3, y3) ? 1 : 0;
  if (inside == 4) return 1;
  if (inside > 0) return 2;
  const float tri[3][2] = {{x1, y1}, {x2, y2}, {x3, y3}};
  const double axes[5][2] = {{0, 1}, {1, 0}, {y1 - y2, x2 - x1}, {y2 - y3, x3 - x2}, {y3 - y1, x1 - x3}};
  for (const auto& a : axes) {
    double tlo, thi, rlo, rhi;
    Project(tri, 3, a[0], a[1], &tlo, &thi);
    Project(corners, 4, a[0], a[1], &rlo, &rhi);
    if (tlo >= rhi || rlo >= thi) return 0;
  }
  return 2;
}

int32_t Rectangle_InCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r) {
  const double r2 = static_cast<double>(r) * r;
  const double nx = std::min(sx2, std::max(sx1, cx)), ny = std::min(sy2, std::max(sy1, cy));
  auto d2 = [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  if (d2(nx, ny) > r2) return 0;
  if (d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2) return 1;
  return 2;
}

namespace {

// Reads count float arguments; false (after the count error) when fewer were passed.
bool Floats(int argc, const RValue* args, int count, float* out) {
  if (!Builtin_HasArgs(argc, count)) return false;
  for (int i = 0; i < count; ++i) out[i] = Arg_GetFloat(args, i);
  return true;
}

}  // namespace

BUILTIN(F_PointInRectangle) {
  float a[6];
  if (!Floats(argc, args, 6, a)) return;
  SetFlag(result, a[2] <= a[0] && a[0] <= a[4] && a[3] <= a[1] && a[1] <= a[5]);
}

BUILTIN(F_PointInTriangle) {
  float a[8];
  if (!Floats(argc, args, 8, a)) return;
  SetFlag(result, Point_InTriangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
}

BUILTIN(F_PointInCircle) {
  float a[5];
  if (!Floats(argc, args, 5, a)) return;
  const double dx = static_cast<double>(a[0]) - a[2], dy = static_cast<double>(a[1]) - a[3];
  SetFlag(result, std::sqrt(dx * dx + dy * dy) <= a[4]);
}

BUILTIN(F_RectangleInRectangle) {
  float a[8];
  if (!Floats(argc, args, 8, a)) return;
  RValueFromReal(&result, Rectangle_InRectangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
}

BUILTIN(F_RectangleInTriangle) {
  float a[10];
  if (!Floats(argc, args, 10, a)) return;
  RValueFromReal(&result, Rectangle_InTriangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]));
}

BUILTIN(F_RectangleInCircle) {
  float a[7];
  if (!Floats(argc, args, 7, a)) return;
  RValueFromReal(&result, Rectangle_InCircle(a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
}
