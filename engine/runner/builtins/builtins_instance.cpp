// Instance, collision, room and game built-ins: thin layers that read their arguments, call the
// instance, collision and room cores and write their results.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/args.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/global_variables.h"
#include "engine/core/instance_seam.h"
#include "engine/core/rvalue.h"
#include "engine/core/with_iter.h"
#include "engine/platform/timing.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_list.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_search.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/saves/game_save.h"
#include "engine/runner/saves/game_save_format.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"

namespace {

constexpr int32_t kNoInstance = -4;
constexpr uint64_t kRefPayload = 0x7FF8000000000000ull;

bool s_GameEndInProgress = false;
bool s_GameEndCodeDone = false;  // the game-end list runs once per run

void SetRefOrNone(RValue& result, const CInstance* found) {
  if (found) {
    Builtin_SetInstanceRef(&result, found->id);
  } else {
    RValueFromReal(&result, kNoInstance);
  }
}

bool Gone(const KXObjectBase* object) {
  return object->objectKind == OBJECT_KIND_INSTANCE &&
         (static_cast<const CInstance*>(object)->flags & INSTANCE_GONE_MASK) != 0;
}

// -1 and -2 as self's and other's ids (when there is one); other targets as they are.
int32_t ResolveSelfOther(int32_t target, KXObjectBase* self, KXObjectBase* other) {
  if (target == -1) {
    if (CInstance* s = Builtin_SelfInstance(self)) return s->id;
  } else if (target == -2) {
    if (CInstance* o = Builtin_SelfInstance(other)) return o->id;
  }
  return target;
}

#define VN_SERVICE(member, what) \
  ((g_GameServiceCores && g_GameServiceCores->member) ? g_GameServiceCores : (GameCores_Missing(what, "the game service"), nullptr))

// Sort key: NaN distances order after every number, so the comparison stays a strict weak order.
bool CloserThan(const std::pair<double, int32_t>& a, const std::pair<double, int32_t>& b) {
  const bool an = std::isnan(a.first), bn = std::isnan(b.first);
  if (an || bn) return !an && bn;
  return a.first < b.first;
}

// Appends the instances found to the script's list as references, in the order met or by
// increasing squared distance from (px, py) to their positions.
void AppendToDsList(CDS_List* list, const CollisionList& found, bool ordered, double px, double py) {
  std::vector<std::pair<double, int32_t>> keyed;
  keyed.reserve(found.size());
  for (const CInstance* in : found) {
    const double dx = static_cast<double>(in->x) - px, dy = static_cast<double>(in->y) - py;
    keyed.emplace_back(dx * dx + dy * dy, in->id);
  }
  if (ordered) std::stable_sort(keyed.begin(), keyed.end(), CloserThan);
  for (const auto& k : keyed) {
    RValue ref;
    Builtin_SetInstanceRef(&ref, k.second);
    list->Add(&ref);
  }
}

// The list variants: the list is checked first (a missing one raises and leaves the result
// undefined), then the query collects, then the found instances are appended.
template <typename Query>
void CollectIntoList(RValue& result, const RValue* args, int listArg, int orderedArg, int argc, double px,
                     double py, Query query) {
  CDS_List* list = DsList_Get(Arg_GetInt32(args, listArg));
  if (!list) return;
  const bool ordered = orderedArg < argc && Arg_GetBool(args, orderedArg);
  CollisionList found;
  query(&found);
  AppendToDsList(list, found, ordered, px, py);
  RValueFromReal(&result, static_cast<double>(found.size()));
}

// Collision shapes read as floats in their argument order; obj, prec and not me follow.
struct ShapeArgs {
  float a, b, c, d;
  int32_t target;
  bool precise, notMe;
};
ShapeArgs ReadRectangleArgs(const RValue* args) {
  return ShapeArgs{Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                   Arg_GetInt32(args, 4),  Arg_GetBool(args, 5),  Arg_GetBool(args, 6)};
}

using ShapeQuery = CInstance* (*)(KXObjectBase*, float, float, float, float, int32_t, bool, bool, CollisionList*);

void ShapeSingle(RValue& result, KXObjectBase* self, int argc, RValue* args, ShapeQuery query) {
  if (!Builtin_HasArgs(argc, 7)) return;
  const ShapeArgs s = ReadRectangleArgs(args);
  SetRefOrNone(result, query(self, s.a, s.b, s.c, s.d, s.target, s.precise, s.notMe, nullptr));
}

// centre: order by the shape's centre; otherwise by its first point.
void ShapeList(RValue& result, KXObjectBase* self, int argc, RValue* args, ShapeQuery query, bool centre) {
  if (!Builtin_HasArgs(argc, 8)) return;
  const ShapeArgs s = ReadRectangleArgs(args);
  const double px = centre ? (static_cast<double>(s.a) + s.c) / 2.0 : s.a;
  const double py = centre ? (static_cast<double>(s.b) + s.d) / 2.0 : s.b;
  CollectIntoList(result, args, 7, 8, argc, px, py, [&](CollisionList* found) {
    query(self, s.a, s.b, s.c, s.d, s.target, s.precise, s.notMe, found);
  });
}

// Reads the 5th argument of the creation built-ins: a struct, or null after raising.
KXObjectBase* CreationStruct(int argc, const RValue* args) {
  if (argc < 5) return nullptr;
  if (RValueKindOf(&args[4]) == RVK_STRUCT && args[4].pObj &&
      args[4].pObj->objectKind != OBJECT_KIND_INSTANCE) {
    return args[4].pObj;
  }
  Error_Raise("argument 5 needs to be a struct");
  return nullptr;
}

}  // namespace

CInstance* Builtin_SelfInstance(KXObjectBase* self) {
  return (self && self->objectKind == OBJECT_KIND_INSTANCE) ? static_cast<CInstance*>(self) : nullptr;
}

void Builtin_SetInstanceRef(RValue* out, int32_t id) {
  out->v64 = static_cast<int64_t>(kRefPayload | static_cast<uint32_t>(id));
  out->flags = 0;
  out->kind = RVK_REF;
}

// ---- Instances ----

#define BUILTIN(name)                                                                                  \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,                     \
            [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// ---- Instances ----

BUILTIN(F_InstanceCreateDepth) {
  if (!Builtin_HasArgs(argc, 4)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), depth = Arg_GetFloat(args, 2);
  const int32_t object = Arg_GetInt32(args, 3);
  KXObjectBase* init = CreationStruct(argc, args);
  CInstance* made = Instance_CreateDepth(object, x, y, depth, nullptr, init);
  Builtin_SetInstanceRef(&result, made ? made->id : -1);
}

BUILTIN(F_InstanceCreateLayer) {
  if (!Builtin_HasArgs(argc, 4)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t object = Arg_GetInt32(args, 3);
  KXObjectBase* init = CreationStruct(argc, args);
  CInstance* made = nullptr;
  // A table that serves creation on layers takes precedence over the runner's own cores.
  const GameServiceCores* c = g_GameServiceCores;
  if (RValueKindOf(&args[2]) == RVK_STRING) {
    const char* layer = Arg_GetString(args, 2);
    made = c && c->createOnNamedLayer ? c->createOnNamedLayer(object, x, y, layer, init)
                                      : Instance_CreateOnNamedLayer(object, x, y, layer, nullptr, init);
  } else {
    const int32_t layer = Arg_GetInt32(args, 2);
    made = c && c->createOnLayer ? c->createOnLayer(object, x, y, layer, init)
                                 : Instance_CreateOnLayer(object, x, y, layer, nullptr, init);
  }
  Builtin_SetInstanceRef(&result, made ? made->id : kNoInstance);
}

BUILTIN(F_InstanceCopy) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const bool runEvents = Arg_GetBool(args, 0);
  CInstance* me = Builtin_SelfInstance(self);
  CInstance* made = me ? Instance_Copy(me, runEvents) : nullptr;
  if (made) {
    Builtin_SetInstanceRef(&result, made->id);
  } else {
    RValueFromReal(&result, -1.0);
  }
}

BUILTIN(F_InstanceChange) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t object = Arg_GetInt32(args, 0);
  const bool runEvents = Arg_GetBool(args, 1);
  CInstance* me = Builtin_SelfInstance(self);
  if (me && (me->flags & INSTANCE_FLAG_MANAGED)) Instance_Change(me, object, runEvents);
}

void Instance_DestroyFromArgs(KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  const int32_t target = argc > 0 ? Arg_GetInt32(args, 0) : -1;
  const bool runEvent = argc > 1 ? Arg_GetBool(args, 1) : true;
  Instance_Destroy(self, other, target, runEvent, false);
}

BUILTIN(F_InstanceDestroy) { Instance_DestroyFromArgs(self, other, argc, args); }

namespace {

// Visits what target names as a `with` would (with self and other); visit answers false to stop.
template <typename Visit>
void ForEachTarget(KXObjectBase* self, KXObjectBase* other, const RValue* target, Visit visit) {
  WithIterator it;
  KXObjectBase* s = self;
  KXObjectBase* o = other;
  const int32_t count = VM_WithBegin(&it, &s, &o, target);
  struct End {
    WithIterator* it;
    KXObjectBase** s;
    KXObjectBase** o;
    ~End() { VM_WithEnd(it, s, o); }
  } end{&it, &s, &o};
  if (count <= 0) return;
  do {
    if (!visit(s)) return;
  } while (VM_WithNext(&it, &s, &o));
}

}  // namespace

BUILTIN(F_InstanceExists) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const uint32_t kind = RValueKindOf(&args[0]);
  bool found = false;
  if (kind != RVK_UNDEFINED && kind != RVK_ARRAY) {
    ForEachTarget(self, other, &args[0], [&](KXObjectBase* o) {
      found = o && !Gone(o);
      return !found;
    });
  }
  RValueFromReal(&result, found ? 1.0 : 0.0);
}

BUILTIN(F_InstanceNumber) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t target = Arg_GetInt32(args, 0);
  int32_t n = 0;
  if (target == -2) {
    n = (other && !Gone(other)) ? 1 : 0;
  } else if (target == -1) {
    n = self ? 1 : 0;
  } else {
    n = Instance_Number(target);
  }
  RValueFromReal(&result, n);
}

BUILTIN(F_InstanceFind) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t target = Arg_GetInt32(args, 0), n = Arg_GetInt32(args, 1);
  SetRefOrNone(result, Builtin_SelfInstance(Instance_Find(self, other, target, n)));
}

BUILTIN(F_InstanceIdGet) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t n = Arg_GetInt32(args, 0);
  const int32_t id = Variable_FindBuiltIn("instance_id");
  if (id >= 0) Variable_GetBuiltIn(self, id, n, &result);
}

BUILTIN(F_InstanceNearest) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  SetRefOrNone(result, Instance_Nearest(x, y, Arg_GetInt32(args, 2)));
}

BUILTIN(F_InstanceFurthest) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  SetRefOrNone(result, Instance_Furthest(x, y, Arg_GetInt32(args, 2)));
}

BUILTIN(F_InstancePlace) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  SetRefOrNone(result, Instance_Place(self, x, y, Arg_GetInt32(args, 2), nullptr));
}

BUILTIN(F_InstancePlaceList) {
  if (!Builtin_HasArgs(argc, 4)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t target = Arg_GetInt32(args, 2);
  CollectIntoList(result, args, 3, 4, argc, x, y,
                  [&](CollisionList* found) { Instance_Place(self, x, y, target, found); });
}

BUILTIN(F_InstancePosition) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  SetRefOrNone(result, Instance_Position(x, y, Arg_GetInt32(args, 2), nullptr));
}

BUILTIN(F_InstancePositionList) {
  if (!Builtin_HasArgs(argc, 4)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t target = Arg_GetInt32(args, 2);
  CollectIntoList(result, args, 3, 4, argc, x, y,
                  [&](CollisionList* found) { Instance_Position(x, y, target, found); });
}

BUILTIN(F_PositionEmpty) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  RValueFromReal(&result, Instance_PositionOccupied(x, y, -3) ? 0.0 : 1.0);
}

BUILTIN(F_PositionMeeting) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t target = ResolveSelfOther(Arg_GetInt32(args, 2), self, other);
  RValueFromBool(&result, Instance_PositionMeeting(self, other, x, y, target));
}

BUILTIN(F_PositionDestroy) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  Instance_DestroyAtPosition(x, y);
}

BUILTIN(F_PositionChange) {
  if (!Builtin_HasArgs(argc, 4)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t object = Arg_GetInt32(args, 2);
  const bool runEvents = Arg_GetBool(args, 3);
  Instance_ChangeAtPosition(x, y, object, runEvents);
}

BUILTIN(F_InstanceDeactivateAll) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Instance_DeactivateAll(self, Arg_GetBool(args, 0));
}

BUILTIN(F_InstanceDeactivateObject) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Instance_DeactivateObject(self, other, Arg_GetInt32(args, 0));
}

BUILTIN(F_InstanceDeactivateRegion) {
  if (!Builtin_HasArgs(argc, 6)) return;
  const float l = Arg_GetFloat(args, 0), t = Arg_GetFloat(args, 1), w = Arg_GetFloat(args, 2),
              h = Arg_GetFloat(args, 3);
  const bool inside = Arg_GetBool(args, 4), notMe = Arg_GetBool(args, 5);
  Instance_DeactivateRegion(self, l, t, w, h, inside, notMe);
}

BUILTIN(F_InstanceActivateAll) { Instance_ActivateAll(); }

BUILTIN(F_InstanceActivateObject) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Instance_ActivateObject(self, other, Arg_GetInt32(args, 0));
}

BUILTIN(F_InstanceActivateRegion) {
  if (!Builtin_HasArgs(argc, 5)) return;
  const float l = Arg_GetFloat(args, 0), t = Arg_GetFloat(args, 1), w = Arg_GetFloat(args, 2),
              h = Arg_GetFloat(args, 3);
  const bool inside = Arg_GetBool(args, 4);
  Instance_ActivateRegion(l, t, w, h, inside);
}

// ---- Collision and placement ----

BUILTIN(F_CollisionPoint) {
  if (!Builtin_HasArgs(argc, 5)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t target = Arg_GetInt32(args, 2);
  const bool precise = Arg_GetBool(args, 3), notMe = Arg_GetBool(args, 4);
  SetRefOrNone(result, Collision_Point(self, x, y, target, precise, notMe, nullptr));
}

BUILTIN(F_CollisionPointList) {
  if (!Builtin_HasArgs(argc, 6)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t target = Arg_GetInt32(args, 2);
  const bool precise = Arg_GetBool(args, 3), notMe = Arg_GetBool(args, 4);
  CollectIntoList(result, args, 5, 6, argc, x, y,
                  [&](CollisionList* found) { Collision_Point(self, x, y, target, precise, notMe, found); });
}

BUILTIN(F_CollisionRectangle) { ShapeSingle(result, self, argc, args, Collision_Rectangle); }
BUILTIN(F_CollisionRectangleList) { ShapeList(result, self, argc, args, Collision_Rectangle, true); }
BUILTIN(F_CollisionEllipse) { ShapeSingle(result, self, argc, args, Collision_Ellipse); }
BUILTIN(F_CollisionEllipseList) { ShapeList(result, self, argc, args, Collision_Ellipse, true); }
BUILTIN(F_CollisionLine) { ShapeSingle(result, self, argc, args, Collision_Line); }
BUILTIN(F_CollisionLineList) { ShapeList(result, self, argc, args, Collision_Line, false); }

BUILTIN(F_CollisionCircle) {
  if (!Builtin_HasArgs(argc, 6)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), r = Arg_GetFloat(args, 2);
  const int32_t target = Arg_GetInt32(args, 3);
  const bool precise = Arg_GetBool(args, 4), notMe = Arg_GetBool(args, 5);
  SetRefOrNone(result, Collision_Ellipse(self, x - r, y - r, x + r, y + r, target, precise, notMe, nullptr));
}

BUILTIN(F_CollisionCircleList) {
  if (!Builtin_HasArgs(argc, 7)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), r = Arg_GetFloat(args, 2);
  const int32_t target = Arg_GetInt32(args, 3);
  const bool precise = Arg_GetBool(args, 4), notMe = Arg_GetBool(args, 5);
  CollectIntoList(result, args, 6, 7, argc, x, y, [&](CollisionList* found) {
    Collision_Ellipse(self, x - r, y - r, x + r, y + r, target, precise, notMe, found);
  });
}

BUILTIN(F_PlaceFree) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  RValueFromReal(&result, Instance_PlaceFree(self, x, y) ? 1.0 : 0.0);
}

BUILTIN(F_PlaceEmpty) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t target = argc == 3 ? Arg_GetInt32(args, 2) : -3;
  RValueFromReal(&result, Instance_PlaceEmpty(self, x, y, target) ? 1.0 : 0.0);
}

BUILTIN(F_PlaceMeeting) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t target = ResolveSelfOther(Arg_GetInt32(args, 2), self, other);
  const bool meets = target != kNoInstance && Instance_PlaceMeeting(self, target, x, y);
  RValueFromReal(&result, meets ? 1.0 : 0.0);
}

BUILTIN(F_PlaceSnapped) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const double hsnap = Arg_GetReal(args, 0), vsnap = Arg_GetReal(args, 1);
  CInstance* me = Builtin_SelfInstance(self);
  bool snapped = true;
  if (me) {
    auto off = [](double v, double snap) {
      return snap > 0.0 && std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001;
    };
    snapped = !off(me->x, hsnap) && !off(me->y, vsnap);
  }
  RValueFromReal(&result, snapped ? 1.0 : 0.0);
}

BUILTIN(F_DistanceToPoint) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const double x = Arg_GetReal(args, 0), y = Arg_GetReal(args, 1);
  CInstance* me = Builtin_SelfInstance(self);
  if (!me) return RValueFromReal(&result, 0.0);
  if (me->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(me, true);
  const double dx = x < me->bboxLeft ? x - me->bboxLeft : (x > me->bboxRight ? x - me->bboxRight : 0.0);
  const double dy = y < me->bboxTop ? y - me->bboxTop : (y > me->bboxBottom ? y - me->bboxBottom : 0.0);
  RValueFromReal(&result, std::sqrt(dx * dx + dy * dy));
}

BUILTIN(F_DistanceToObject) {
  if (!Builtin_HasArgs(argc, 1)) return;
  CInstance* me = Builtin_SelfInstance(self);
  double best = 1000000.0;
  if (me) {
    ForEachTarget(self, other, &args[0], [&](KXObjectBase* found) {
      CInstance* in = Builtin_SelfInstance(found);
      if (in && in != me && !Gone(in)) best = std::min(best, static_cast<double>(Instance_BoxDistance(me, in)));
      return true;
    });
  }
  RValueFromReal(&result, best);
}

// ---- Rooms and game ----

namespace {

bool GameEnding() { return g_NewRoomCode == ROOM_CODE_ABORT || g_NewRoomCode == ROOM_CODE_END_GAME; }

}  // namespace

int32_t Room_CurrentIndex() {
  if (!Room_Current()) return -1;
  if (g_GameServiceCores && g_GameServiceCores->currentRoomIndex) return g_GameServiceCores->currentRoomIndex();
  // The frame step keeps the index; the saved-game world it installs reports it.
  const GameSaveWorld* world = GameSave_World();
  if (world && world->currentRoom) return world->currentRoom();
  if (!world || !world->getState) return -1;
  SavedGlobalState state;
  world->getState(&state);
  return state.room;
}

int32_t RoomOrder_End(bool last) {
  if (RoomOrder_Count() <= 0) return -1;
  return last ? RoomOrder_Last() : RoomOrder_First();
}

void Room_Goto(int32_t room) {
  if (GameEnding()) {
    g_ErrorConsole->Output("Unable to change room when exiting the game\n");
    return;
  }
  // Checked first: a script that catches the error stays where it is.
  if (!Room_Exists(room)) {
    Error_Raise("Unexisting room number: %d", room);
    g_NewRoomCode = ROOM_CODE_ABORT;
    return;
  }
  g_RunValues.transitionKind = 0;
  g_NewRoomCode = room;
}

void Room_GotoNext() {
  const int32_t current = Room_CurrentIndex();
  if (current == RoomOrder_End(true)) {
    Error_Raise("Moving to next room after the last room.");
    g_NewRoomCode = ROOM_CODE_ABORT;
    return;
  }
  Room_Goto(RoomOrder_Next(current));
}

void Room_GotoPrevious() {
  const int32_t current = Room_CurrentIndex();
  if (current == RoomOrder_End(false)) {
    Error_Raise("Moving to previous room before the first room.");
    g_NewRoomCode = ROOM_CODE_ABORT;
    return;
  }
  Room_Goto(RoomOrder_Previous(current));
}

void Game_RequestRestart() {
  g_NewRoomCode = ROOM_CODE_RESTART_GAME;
  const DataHeader& h = Data_GetHeader();
  if (Data_NewFormat() && !h.quiet && g_GameServiceCores && g_GameServiceCores->debugMessage) {
    g_GameServiceCores->debugMessage("Game restarted", 2);
  }
}

void Game_End() {
  const bool debuggerRestart = g_GameServiceCores && g_GameServiceCores->restartFromDebugger &&
                               g_GameServiceCores->restartFromDebugger();
  if (!debuggerRestart) s_GameEndInProgress = true;
  struct Clear {
    ~Clear() { s_GameEndInProgress = false; }
  } clear;
  if (!s_GameEndCodeDone) {
    s_GameEndCodeDone = true;  // before running: an entry that ends the game again runs nothing
    int32_t count = 0;
    const int32_t* codes = Data_GameEndCode(&count);
    for (int32_t i = 0; codes && i < count; ++i) {
      CCode code(codes[i], 0);
      RValue unused;
      unused.v64 = 0;
      unused.flags = 0;
      unused.kind = RVK_UNDEFINED;
      Code_Execute(g_GlobalObject, g_GlobalObject, &code, &unused, 0);
      RValueDestroy(&unused);
    }
  }
  g_NewRoomCode = ROOM_CODE_END_GAME;
}

void Game_ResetEnd() {
  s_GameEndInProgress = false;
  s_GameEndCodeDone = false;
}

void Game_EndFromArgs(int argc, RValue* args) {
  if (argc >= 1) g_ExitCode = Arg_GetInt32(args, 0);
  if (s_GameEndInProgress) return;
  g_ReleaseConsole->Output("###game_end###%d\n", g_ExitCode);
  Game_End();
}

BUILTIN(F_RoomGoto) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Room_Goto(Arg_GetInt32(args, 0));
}
BUILTIN(F_RoomGotoNext) { Room_GotoNext(); }
BUILTIN(F_RoomGotoPrevious) { Room_GotoPrevious(); }
BUILTIN(F_RoomRestart) { Room_Goto(Room_CurrentIndex()); }

BUILTIN(F_RoomNext) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t room = Arg_GetInt32(args, 0);
  RValueFromReal(&result, (Room_Exists(room) && room != RoomOrder_End(true)) ? RoomOrder_Next(room) : -1);
}

BUILTIN(F_RoomPrevious) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t room = Arg_GetInt32(args, 0);
  RValueFromReal(&result, (Room_Exists(room) && room != RoomOrder_End(false)) ? RoomOrder_Previous(room) : -1);
}

BUILTIN(F_GameEnd) { Game_EndFromArgs(argc, args); }
BUILTIN(F_GameRestart) { Game_RequestRestart(); }

BUILTIN(F_GameLoad) {
  if (!Builtin_HasArgs(argc, 1)) return;
  GameLoad_FromFile(Arg_GetString(args, 0));
}
BUILTIN(F_GameSave) {
  if (!Builtin_HasArgs(argc, 1)) return;
  GameSave_ToFile(Arg_GetString(args, 0));
}
BUILTIN(F_GameLoadBuffer) {
  if (!Builtin_HasArgs(argc, 1)) return;
  GameLoad_FromBuffer(Arg_GetInt32(args, 0));
}
BUILTIN(F_GameSaveBuffer) {
  if (!Builtin_HasArgs(argc, 1)) return;
  GameSave_ToBuffer(Arg_GetInt32(args, 0));
}

BUILTIN(F_TransitionDefine) { RValueFromReal(&result, -1.0); }
BUILTIN(F_TransitionExists) { RValueFromReal(&result, -1.0); }

BUILTIN(F_Sleep) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t ms = Arg_GetInt32(args, 0);
  if (ms <= 0) return;
  const int64_t us = std::min<int64_t>(static_cast<int64_t>(ms) * 1000, 3000000);
  if (g_GameServiceCores && g_GameServiceCores->sleepUs) {
    g_GameServiceCores->sleepUs(us);
  } else {
    Timing_SleepUs(us, false);
  }
}

BUILTIN(F_SchedulerResolutionSet) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t ms = Arg_GetInt32(args, 0);
  if (const GameServiceCores* c = VN_SERVICE(setTimerResolution, "scheduler_resolution_set")) c->setTimerResolution(ms);
}

BUILTIN(F_SchedulerResolutionGet) {
  const bool known = g_GameServiceCores && g_GameServiceCores->timerResolution;
  RValueFromReal(&result, known ? g_GameServiceCores->timerResolution() : -1);
}
