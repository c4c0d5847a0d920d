// InitResourceFunctions: asset lookup by name, script calls by number, and the object, room,
// path, timeline and tag built-ins. Families whose subsystems are not here yet raise that
// their service is missing.
#include "engine/runner/builtins/builtins_resource.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/js_value.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/lib/array_support.h"
#include "engine/platform/console.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/datafile/tags.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"

AssetNameSeam g_AssetNameSeams[ASSET_KIND_COUNT] = {};

namespace {

#define RB(fn) \
  void fn([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self, [[maybe_unused]] KXObjectBase* other, \
          [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// Arguments a built-in reads beyond those passed are refused, never read.
bool NeedArgs(const char* name, int argc, int needed) {
  if (argc >= needed) return true;
  Error_Raise("%s: expected %d arguments, got %d", name, needed, argc);
  return false;
}

void SetText(RValue& result, const char* text) {
  RValueDestroy(&result);
  RValueSetString(&result, text);
}

// ---- Asset lookup ----

int32_t FindInSeam(int32_t kind, const char* name) {
  const AssetNameSeam& s = g_AssetNameSeams[kind];
  return s.find ? s.find(name) : -1;
}

int32_t FindScript(const char* name) { return Script_FindIdByName(name); }

}  // namespace

int32_t Asset_FindByName(const char* name, int32_t* kind) {
  if (!name) return -1;
  const int32_t background = g_RunnerOptions.newFormat ? ASSET_TILESET : ASSET_BACKGROUND;
  struct Step {
    int32_t kind;
    int32_t (*find)(const char*);
  };
  const Step order[] = {
      {ASSET_OBJECT, Object_FindByName},
      {ASSET_SPRITE, nullptr},
      {ASSET_SOUND, nullptr},
      {background, nullptr},
      {ASSET_PATH, Path_FindByName},
      {ASSET_FONT, nullptr},
      {ASSET_TIMELINE, TimeLine_FindIndex},
      {ASSET_SCRIPT, FindScript},
      {ASSET_ROOM, Room_FindByName},
      {ASSET_SHADER, nullptr},
      {ASSET_SEQUENCE, nullptr},
      {ASSET_ANIMCURVE, nullptr},
      {ASSET_PARTICLE_SYSTEM, nullptr},
  };
  for (const Step& s : order) {
    const int32_t index = s.find ? s.find(name) : FindInSeam(s.kind == ASSET_TILESET ? ASSET_BACKGROUND : s.kind, name);
    if (index >= 0) {
      if (kind) *kind = s.kind;
      return index;
    }
  }
  return -1;
}

const char* Asset_GetNameByType(int32_t index, int32_t kind) {
  switch (kind) {
    case ASSET_OBJECT: return Object_Exists(index) ? Object_GetName(index) : nullptr;
    case ASSET_ROOM: return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_PATH: return Path_Exists(index) ? Path_GetName(index) : nullptr;
    case ASSET_TIMELINE: return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
    case ASSET_SCRIPT: return Script_Exists(index) ? Script_GetName(index < SCRIPT_ID_BASE ? index + SCRIPT_ID_BASE : index) : nullptr;
    case ASSET_TILESET: kind = ASSET_BACKGROUND; [[fallthrough]];
    case ASSET_SPRITE:
    case ASSET_SOUND:
    case ASSET_BACKGROUND:
    case ASSET_FONT:
    case ASSET_SHADER:
    case ASSET_SEQUENCE:
    case ASSET_ANIMCURVE: {
      const AssetNameSeam& s = g_AssetNameSeams[kind];
      return s.name ? s.name(index) : nullptr;
    }
    default: return nullptr;
  }
}

namespace {

RB(F_AssetGetIndex) {
  RValueAssignReal(&result, -1);
  if (!NeedArgs("asset_get_index", argc, 1)) return;
  int32_t kind = -1;
  const int32_t index = Asset_FindByName(Arg_GetString(args, 0), &kind);
  if (index >= 0) RValueAssignReal(&result, index);
}

RB(F_AssetGetType) {
  RValueAssignReal(&result, -1);
  if (!NeedArgs("asset_get_type", argc, 1)) return;
  int32_t kind = -1;
  Asset_FindByName(Arg_GetString(args, 0), &kind);
  RValueAssignReal(&result, kind);
}

// ---- Script calls ----

int32_t ScriptIdOf(int32_t n) {
  // The table's own reading: 100000 + index, or a plain index.
  const int64_t rest = static_cast<int64_t>(n) - SCRIPT_ID_BASE;
  if (rest < 0) return -1;
  int32_t id = static_cast<int32_t>(rest);
  if (id >= SCRIPT_ID_BASE) id -= SCRIPT_ID_BASE;
  return Script_Exists(id) ? id : -1;
}

RB(F_ScriptExists) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("script_exists", argc, 1)) return;
  const int32_t n = static_cast<int32_t>(static_cast<int64_t>(Arg_GetReal(args, 0)));
  RValueAssignReal(&result, n >= 0 && Script_Exists(n) ? 1 : 0);
}

// The function index of a method value: 100000 + script index, a built-in's index, or -1.
int32_t MethodFunctionIndex(const RValue* v) {
  if (RValueKindOf(v) != RVK_STRUCT || !v->pObj) return -1;
  const CScriptRef* ref = dynamic_cast<const CScriptRef*>(v->pObj);
  if (!ref) return -1;
  if (ref->function) {
    const CScript* s = Script_FindByFunction(ref->function);
    for (int32_t i = 0; s && i < Script_Count(); ++i)
      if (Script_Get(i) == s) return SCRIPT_ID_BASE + i;
  }
  if (ref->script) {
    for (int32_t i = 0; i < Script_Count(); ++i)
      if (Script_Get(i) == ref->script) return SCRIPT_ID_BASE + i;
  }
  if (ref->builtin) {
    for (int32_t i = 0; i < Function_Count(); ++i) {
      const BuiltinFunctionEntry* e = Function_GetEntry(i);
      if (e && e->function == ref->builtin) return i;
    }
  }
  return -1;
}

RB(F_ScriptGetName) {
  if (!NeedArgs("script_get_name", argc, 1)) return;
  if (RValueKindOf(&args[0]) == RVK_STRUCT && JS_IsCallable(&args[0])) {
    const int32_t f = MethodFunctionIndex(&args[0]);
    if (f >= SCRIPT_ID_BASE) {
      SetText(result, Script_GetName(f));
    } else if (f >= 0) {
      SetText(result, Function_GetEntry(f)->name);
    }
    return;
  }
  const int32_t n = Arg_GetInt32(args, 0);
  if (n < 0) return SetText(result, "<undefined>");
  if (n >= SCRIPT_ID_BASE) return SetText(result, Script_GetName(n));
  if (n < Function_Count()) return SetText(result, Function_GetEntry(n)->name);
  SetText(result, "<unknown>");
}

// The copied argument list: a bounded area on the stack, the heap above it, so a long list
// cannot overflow the stack. Whatever the callee left is released here.
class ArgumentCopies {
 public:
  explicit ArgumentCopies(int32_t count) : count_(count < 0 ? 0 : count) {
    values_ = count_ <= kInline ? inline_
                                : static_cast<RValue*>(VN_ALLOC(sizeof(RValue) * static_cast<size_t>(count_)));
    for (int32_t i = 0; i < count_; ++i) {
      values_[i].v64 = 0;
      values_[i].flags = 0;
      values_[i].kind = RVK_UNDEFINED;
    }
  }
  ~ArgumentCopies() {
    for (int32_t i = 0; i < count_; ++i) RValueDestroy(&values_[i]);
    if (values_ != inline_) VN_FREE(values_);
  }
  ArgumentCopies(const ArgumentCopies&) = delete;
  ArgumentCopies& operator=(const ArgumentCopies&) = delete;
  RValue* data() { return values_; }

 private:
  static constexpr int32_t kInline = 64;
  RValue inline_[kInline];
  RValue* values_;
  int32_t count_;
};

bool IsBuiltinNumber(int32_t n) { return static_cast<uint32_t>(n) <= 99999u && n < Function_Count(); }

// Runs script number n with argc values, keeping the caller's argument count.
void RunScript(int32_t n, RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* values) {
  const int32_t id = ScriptIdOf(n);
  if (id < 0) {
    Error_Raise("Trying to execute non-existing script.");
    return;
  }
  struct CountScope {
    int32_t saved = g_ScriptArgumentCount;
    ~CountScope() { g_ScriptArgumentCount = saved; }
  } scope;
  g_ScriptArgumentCount = argc;
  RValue scratch;
  RValueFromReal(&scratch, 0);
  Script_Perform(id, self, other, argc, &scratch, values);
  RValueDestroy(&result);
  result = scratch;  // the reference moves with it
}

RB(F_ScriptExecute) {
  if (!NeedArgs("script_execute", argc, 1)) return;
  const int32_t n = Arg_GetInt32(args, 0);
  const int count = argc - 1;
  // Built-ins read their arguments in place; a script gets its own copies.
  if (IsBuiltinNumber(n)) {
    Function_CallByIndex(n, result, self, other, count, args + 1);
    return;
  }
  ArgumentCopies copies(count);
  for (int i = 0; i < count; ++i) RValueCopyConstruct(&copies.data()[i], &args[i + 1]);
  RunScript(n, result, self, other, count, copies.data());
}

RB(F_ScriptExecuteExt) {
  if (!NeedArgs("script_execute_ext", argc, 1)) return;
  const RValue* list = nullptr;
  int32_t length = 0;
  const bool isArray = argc >= 2 && RValueKindOf(&args[1]) == RVK_ARRAY && args[1].pArray;
  if (isArray) {
    list = args[1].pArray->items;
    length = list ? args[1].pArray->length : 0;
  }
  if (argc >= 3) {
    const int32_t offset = Arg_GetInt32(args, 2);
    if (offset < 0 || offset > length) {
      Error_Raise("array base offset %d is out of range 0..%d", offset, length);
      return;
    }
    if (list) list += offset;
    length -= offset;
  }
  if (argc >= 4) {
    const int32_t count = Arg_GetInt32(args, 3);
    length = count < 0 ? 0 : (count < length ? count : length);
  }
  if (!isArray) {
    Error_Raise("script_execute_ext : argument 2 is not an array");
    return;
  }
  const int32_t n = Arg_GetInt32(args, 0);
  ArgumentCopies copies(length);
  for (int32_t i = 0; i < length; ++i) RValueCopyConstruct(&copies.data()[i], &list[i]);
  if (IsBuiltinNumber(n)) {
    Function_CallByIndex(n, result, self, other, length, copies.data());
    return;
  }
  RunScript(n, result, self, other, length, copies.data());
}

// ---- Objects ----

CObjectDef* ObjectArg(const RValue* args, int n) { return Object_FindByIndex(Arg_GetInt32(args, n)); }

#define OBJECT_GETTER(fn, name, start, expr)   \
  RB(fn) {                                     \
    RValueAssignReal(&result, start);          \
    if (!NeedArgs(name, argc, 1)) return;      \
    const CObjectDef* d = ObjectArg(args, 0);  \
    if (d) RValueAssignReal(&result, (expr));  \
  }

RB(F_ObjectExists) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("object_exists", argc, 1)) return;
  RValueAssignReal(&result, Object_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
RB(F_ObjectGetName) {
  if (!NeedArgs("object_get_name", argc, 1)) return;
  const int32_t i = Arg_GetInt32(args, 0);
  SetText(result, Object_Exists(i) ? Object_GetName(i) : "<undefined>");
}
OBJECT_GETTER(F_ObjectGetSprite, "object_get_sprite", -1, d->spriteIndex)
OBJECT_GETTER(F_ObjectGetMask, "object_get_mask", -1, d->maskIndex)
OBJECT_GETTER(F_ObjectGetParent, "object_get_parent", -1, d->parentIndex)
OBJECT_GETTER(F_ObjectGetSolid, "object_get_solid", 0, (d->flags & OBJECT_FLAG_SOLID) ? 1 : 0)
OBJECT_GETTER(F_ObjectGetVisible, "object_get_visible", 0, (d->flags & OBJECT_FLAG_VISIBLE) ? 1 : 0)
OBJECT_GETTER(F_ObjectGetPersistent, "object_get_persistent", 0, (d->flags & OBJECT_FLAG_PERSISTENT) ? 1 : 0)
OBJECT_GETTER(F_ObjectGetPhysics, "object_get_physics", 0, d->usesPhysics ? 1 : 0)

RB(F_ObjectIsAncestor) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("object_is_ancestor", argc, 2)) return;
  const CObjectDef* d = ObjectArg(args, 0);
  const int32_t ancestor = Arg_GetInt32(args, 1);
  // A chain that loops is walked at most once per object.
  for (int32_t guard = Object_Count() + 1; d && guard > 0; --guard) {
    if (d->parentIndex == ancestor) {
      RValueAssignReal(&result, 1);
      return;
    }
    d = d->parentIndex < 0 ? nullptr : Object_FindByIndex(d->parentIndex);
  }
}

RB(F_ObjectSetSprite) {
  if (!NeedArgs("object_set_sprite", argc, 2)) return;
  if (CObjectDef* d = ObjectArg(args, 0)) d->spriteIndex = Arg_GetInt32(args, 1);
}
RB(F_ObjectSetMask) {
  if (!NeedArgs("object_set_mask", argc, 2)) return;
  if (CObjectDef* d = ObjectArg(args, 0)) d->maskIndex = Arg_GetInt32(args, 1);
}
void SetObjectFlag(const char* name, int argc, RValue* args, uint32_t bit) {
  if (!NeedArgs(name, argc, 2)) return;
  CObjectDef* d = ObjectArg(args, 0);
  if (!d) return;
  if (Arg_GetBool(args, 1)) {
    d->flags |= bit;
  } else {
    d->flags &= ~bit;
  }
}
RB(F_ObjectSetSolid) { SetObjectFlag("object_set_solid", argc, args, OBJECT_FLAG_SOLID); }
RB(F_ObjectSetVisible) { SetObjectFlag("object_set_visible", argc, args, OBJECT_FLAG_VISIBLE); }
RB(F_ObjectSetPersistent) { SetObjectFlag("object_set_persistent", argc, args, OBJECT_FLAG_PERSISTENT); }

RB(F_ObjectSetParent) {
  if (!NeedArgs("object_set_parent", argc, 2)) return;
  const int32_t index = Arg_GetInt32(args, 0);
  const int32_t parent = Arg_GetInt32(args, 1);
  CObjectDef* d = Object_FindByIndex(index);
  if (index == parent || !d) return;
  if (parent >= 0) {
    if (!Object_FindByIndex(parent)) {
      Error_Raise("Setting a non-existing parent.");
      return;
    }
    if (Object_IsChildOf(Object_FindByIndex(parent), index)) {
      Error_Raise("Creating a cycle in the parent relation.");
      return;
    }
  }
  Object_SetParent(index, parent < 0 ? -1 : parent);
}

RB(F_ObjectAdd) { RValueAssignReal(&result, Object_CreateInternal()); }
RB(F_ObjectDelete) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("object_delete", argc, 1)) return;
  const int32_t i = Arg_GetInt32(args, 0);
  if (!Object_Exists(i)) {
    Error_Raise("Trying to delete non-existing object.");
    return;
  }
  RValueAssignReal(&result, Object_Delete(i) ? 1 : 0);
}
RB(F_ObjectEventClear) {
  if (!NeedArgs("object_event_clear", argc, 3)) return;
  CObjectDef* d = ObjectArg(args, 0);
  // Compiled events stay: clearing only rebuilds the per-event lists.
  if (d && d->FindOwnEvent(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2))) ObjectLists_Build();
}
RB(F_ObjectEventAdd) { g_DebugConsole->Output("object_event_add :: deprecated function\n"); }

// ---- Rooms ----

CRoom* RoomArg(const RValue* args, int n) { return Room_Find(Arg_GetInt32(args, n)); }
RoomView* ViewArg(CRoom* room, const RValue* args, int n) {
  const uint32_t v = static_cast<uint32_t>(Arg_GetInt32(args, n));
  return room && room->views && v < 8u ? &room->views[v] : nullptr;
}

RB(F_RoomExists) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("room_exists", argc, 1)) return;
  RValueAssignReal(&result, Room_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
RB(F_RoomGetName) {
  if (!NeedArgs("room_get_name", argc, 1)) return;
  SetText(result, Room_GetName(Arg_GetInt32(args, 0)));
}
RB(F_RoomSetWidth) {
  if (!NeedArgs("room_set_width", argc, 2)) return;
  if (CRoom* r = RoomArg(args, 0)) r->width = Arg_GetInt32(args, 1);
}
RB(F_RoomSetHeight) {
  if (!NeedArgs("room_set_height", argc, 2)) return;
  if (CRoom* r = RoomArg(args, 0)) r->height = Arg_GetInt32(args, 1);
}
RB(F_RoomSetCaption) {
  if (!NeedArgs("room_set_caption", argc, 2)) return;
  CRoom* r = RoomArg(args, 0);
  if (!r) return;
  const char* text = Arg_GetString(args, 1);
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(VN_ALLOC(n));
  std::memcpy(copy, text, n);
  VN_FREE(r->caption);
  r->caption = copy;
}
RB(F_RoomSetPersistent) {
  if (!NeedArgs("room_set_persistent", argc, 2)) return;
  if (CRoom* r = RoomArg(args, 0)) r->persistent = Arg_GetBool(args, 1);
}
RB(F_RoomSetBackgroundColour) {
  if (!NeedArgs("room_set_background_colour", argc, 3)) return;
  if (CRoom* r = RoomArg(args, 0)) {
    r->colour = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    r->showColour = Arg_GetBool(args, 2);
  }
}
RB(F_RoomSetViewEnabled) {
  if (!NeedArgs("room_set_view_enabled", argc, 2)) return;
  if (CRoom* r = RoomArg(args, 0)) r->viewsEnabled = Arg_GetBool(args, 1);
}
RB(F_RoomSetViewport) {
  if (!NeedArgs("room_set_viewport", argc, 7)) return;
  if (RoomView* v = ViewArg(RoomArg(args, 0), args, 1)) {
    v->visible = Arg_GetBool(args, 2);
    v->portX = Arg_GetInt32(args, 3);
    v->portY = Arg_GetInt32(args, 4);
    v->portWidth = Arg_GetInt32(args, 5);
    v->portHeight = Arg_GetInt32(args, 6);
  }
}
RB(F_RoomGetViewport) {
  double values[5] = {0, 0, 0, 0, 0};
  if (argc >= 2) {
    if (const RoomView* v = ViewArg(RoomArg(args, 0), args, 1)) {
      values[0] = v->visible ? 1 : 0;
      values[1] = v->portX;
      values[2] = v->portY;
      values[3] = v->portWidth;
      values[4] = v->portHeight;
    }
  }
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!array_support::SetLengthChecked(a, 5)) return;
  for (int i = 0; i < 5; ++i) RValueFromReal(&a->items[i], values[i]);
  if (!NeedArgs("room_get_viewport", argc, 2)) return;
}
RB(F_RoomGetCamera) {
  RValueAssignReal(&result, -1);
  if (!NeedArgs("room_get_camera", argc, 2)) return;
  if (const RoomView* v = ViewArg(RoomArg(args, 0), args, 1)) RValueAssignReal(&result, v->cameraId);
}
RB(F_RoomSetCamera) {
  if (!NeedArgs("room_set_camera", argc, 3)) return;
  if (RoomView* v = ViewArg(RoomArg(args, 0), args, 1)) v->cameraId = Arg_GetInt32(args, 2);
}
RB(F_RoomAdd) { RValueAssignReal(&result, Room_Add()); }
RB(F_RoomDuplicate) {
  RValueAssignReal(&result, -1);
  if (!NeedArgs("room_duplicate", argc, 1)) return;
  const int32_t i = Arg_GetInt32(args, 0);
  if (Room_Exists(i)) RValueAssignReal(&result, Room_Duplicate(i));
}
RB(F_RoomAssign) {
  if (!NeedArgs("room_assign", argc, 2)) return;
  const int32_t to = Arg_GetInt32(args, 0);
  const int32_t from = Arg_GetInt32(args, 1);
  if (!Room_Exists(to) || !Room_Exists(from) || !Room_Assign(to, from)) Error_Raise("Error assigning a room.");
}
RB(F_RoomInstanceAdd) {
  if (!NeedArgs("room_instance_add", argc, 4)) return;
  CRoom* r = RoomArg(args, 0);
  int32_t id = -1;
  if (r) id = r->AddInstanceRecord(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetInt32(args, 3));
  RValueDestroy(&result);
  Builtin_SetInstanceRef(&result, id);
}
RB(F_RoomInstanceClear) {
  if (!NeedArgs("room_instance_clear", argc, 1)) return;
  if (CRoom* r = RoomArg(args, 0)) r->ClearInstanceRecords();
}

// ---- Paths ----

CPath* PathArg(const RValue* args, int n) { return Path_Find(Arg_GetInt32(args, n)); }

#define PATH_GETTER(fn, name, start, expr) \
  RB(fn) {                                 \
    RValueAssignReal(&result, start);      \
    if (!NeedArgs(name, argc, 1)) return;  \
    const CPath* p = PathArg(args, 0);     \
    if (p) RValueAssignReal(&result, (expr)); \
  }
#define PATH_POINT(fn, name, field)                                              \
  RB(fn) {                                                                       \
    RValueAssignReal(&result, -1);                                               \
    if (!NeedArgs(name, argc, 2)) return;                                        \
    const CPath* p = PathArg(args, 0);                                           \
    if (p) RValueAssignReal(&result, p->GetPoint(Arg_GetInt32(args, 1)).field); \
  }

RB(F_PathExists) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("path_exists", argc, 1)) return;
  RValueAssignReal(&result, Path_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
RB(F_PathGetName) {
  if (!NeedArgs("path_get_name", argc, 1)) return;
  SetText(result, Path_GetName(Arg_GetInt32(args, 0)));
}
PATH_GETTER(F_PathGetLength, "path_get_length", -1, p->GetLength())
PATH_GETTER(F_PathGetKind, "path_get_kind", -1, p->GetKind())
PATH_GETTER(F_PathGetClosed, "path_get_closed", 0, p->GetClosed() ? 1 : 0)
PATH_GETTER(F_PathGetPrecision, "path_get_precision", -1, p->GetPrecision())
PATH_GETTER(F_PathGetNumber, "path_get_number", -1, p->GetCount())
PATH_POINT(F_PathGetPointX, "path_get_point_x", x)
PATH_POINT(F_PathGetPointY, "path_get_point_y", y)
PATH_POINT(F_PathGetPointSpeed, "path_get_point_speed", speed)

RB(F_PathGetX) {
  RValueAssignReal(&result, -1);
  if (!NeedArgs("path_get_x", argc, 2)) return;
  if (const CPath* p = PathArg(args, 0)) RValueAssignReal(&result, Path_GetX(p, Arg_GetFloat(args, 1)));
}
RB(F_PathGetY) {
  RValueAssignReal(&result, -1);
  if (!NeedArgs("path_get_y", argc, 2)) return;
  if (const CPath* p = PathArg(args, 0)) RValueAssignReal(&result, Path_GetY(p, Arg_GetFloat(args, 1)));
}
RB(F_PathGetSpeed) {
  RValueAssignReal(&result, -1);
  if (!NeedArgs("path_get_speed", argc, 2)) return;
  if (const CPath* p = PathArg(args, 0)) RValueAssignReal(&result, p->GetSpeed(Arg_GetFloat(args, 1)));
}
RB(F_PathSetKind) {
  if (!NeedArgs("path_set_kind", argc, 2)) return;
  if (CPath* p = PathArg(args, 0)) {
    const uint32_t k = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    p->SetKind(k <= 1u ? static_cast<int32_t>(k) : 0);
  }
}
RB(F_PathSetClosed) {
  if (!NeedArgs("path_set_closed", argc, 2)) return;
  if (CPath* p = PathArg(args, 0)) p->SetClosed(Arg_GetBool(args, 1));
}
RB(F_PathSetPrecision) {
  if (!NeedArgs("path_set_precision", argc, 2)) return;
  if (CPath* p = PathArg(args, 0)) {
    int32_t v = Arg_GetInt32(args, 1);
    v = v < 0 ? 0 : (v > PATH_PRECISION_MAX ? PATH_PRECISION_MAX : v);
    p->SetPrecision(v);
  }
}
RB(F_PathAdd) { RValueAssignReal(&result, Path_Add()); }
RB(F_PathDuplicate) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("path_duplicate", argc, 1)) return;
  const int32_t i = Arg_GetInt32(args, 0);
  if (!Path_Exists(i)) {
    Error_Raise("Trying to duplicate non-existing path.");
    return;
  }
  RValueAssignReal(&result, Path_Duplicate(i));
}
RB(F_PathAssign) {
  if (!NeedArgs("path_assign", argc, 2)) return;
  if (!Path_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_Raise("Error assigning a path.");
}
RB(F_PathAppend) {
  if (!NeedArgs("path_append", argc, 2)) return;
  CPath* to = PathArg(args, 0);
  CPath* from = PathArg(args, 1);
  if (!to) {
    Error_Raise("Appending to non-existing path.");
    return;
  }
  if (!from) {
    Error_Raise("Appending a non-existing path.");
    return;
  }
  to->Append(from);
}
RB(F_PathDelete) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("path_delete", argc, 1)) return;
  const int32_t i = Arg_GetInt32(args, 0);
  if (!Path_Exists(i)) {
    Error_Raise("Trying to delete non-existing path.");
    return;
  }
  RValueAssignReal(&result, Path_Delete(i) ? 1 : 0);
}
RB(F_PathAddPoint) {
  if (!NeedArgs("path_add_point", argc, 4)) return;
  if (CPath* p = PathArg(args, 0)) p->AddPoint(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
RB(F_PathInsertPoint) {
  if (!NeedArgs("path_insert_point", argc, 5)) return;
  CPath* p = PathArg(args, 0);
  if (!p) return;
  const int32_t n = Arg_GetInt32(args, 1);
  if (n < 0 || n > p->GetCount()) return;
  p->InsertPoint(n, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}
RB(F_PathChangePoint) {
  if (!NeedArgs("path_change_point", argc, 5)) return;
  CPath* p = PathArg(args, 0);
  if (!p) return;
  const int32_t n = Arg_GetInt32(args, 1);
  if (n < 0 || n >= p->GetCount()) return;
  p->ChangePoint(n, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}
RB(F_PathDeletePoint) {
  if (!NeedArgs("path_delete_point", argc, 2)) return;
  CPath* p = PathArg(args, 0);
  if (!p) return;
  const int32_t n = Arg_GetInt32(args, 1);
  if (n >= 0 && n < p->GetCount()) p->DeletePoint(n);
}
#define PATH_OP(fn, name, call)          \
  RB(fn) {                               \
    if (!NeedArgs(name, argc, 1)) return; \
    if (CPath* p = PathArg(args, 0)) p->call(); \
  }
PATH_OP(F_PathClearPoints, "path_clear_points", ClearPoints)
PATH_OP(F_PathReverse, "path_reverse", Reverse)
PATH_OP(F_PathMirror, "path_mirror", Mirror)
PATH_OP(F_PathFlip, "path_flip", Flip)
RB(F_PathRotate) {
  if (!NeedArgs("path_rotate", argc, 2)) return;
  if (CPath* p = PathArg(args, 0)) p->Rotate(Arg_GetFloat(args, 1));
}
RB(F_PathRescale) {
  if (!NeedArgs("path_rescale", argc, 3)) return;
  if (CPath* p = PathArg(args, 0)) p->Scale(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RB(F_PathShift) {
  if (!NeedArgs("path_shift", argc, 3)) return;
  if (CPath* p = PathArg(args, 0)) p->Shift(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

// ---- Timelines ----

RB(F_TimelineExists) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("timeline_exists", argc, 1)) return;
  RValueAssignReal(&result, TimeLine_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
RB(F_TimelineGetName) {
  if (!NeedArgs("timeline_get_name", argc, 1)) return;
  const int32_t i = Arg_GetInt32(args, 0);
  SetText(result, TimeLine_Exists(i) ? TimeLine_GetName(i) : "<undefined>");
}
RB(F_TimelineAdd) { RValueAssignReal(&result, TimeLine_Add()); }
RB(F_TimelineDelete) {
  RValueAssignReal(&result, 0);
  if (!NeedArgs("timeline_delete", argc, 1)) return;
  const int32_t i = Arg_GetInt32(args, 0);
  if (!TimeLine_Exists(i)) {
    Error_Raise("Trying to delete non-existing timeline.");
    return;
  }
  RValueAssignReal(&result, TimeLine_Delete(i) ? 1 : 0);
}
RB(F_TimelineMomentClear) {
  if (!NeedArgs("timeline_moment_clear", argc, 2)) return;
  if (CTimeLine* t = TimeLine_Find(Arg_GetInt32(args, 0))) t->ClearMoment(Arg_GetInt32(args, 1));
}
RB(F_TimelineClear) {
  if (!NeedArgs("timeline_clear", argc, 1)) return;
  if (CTimeLine* t = TimeLine_Find(Arg_GetInt32(args, 0))) t->Clear();
}
RB(F_TimelineMomentAdd) { g_DebugConsole->Output("timeline_moment_add :: deprecated function\n"); }
RB(F_TimelineMomentAddScript) {
  if (!NeedArgs("timeline_moment_add_script", argc, 3)) return;
  CTimeLine* t = TimeLine_Find(Arg_GetInt32(args, 0));
  if (!t) return;
  const int32_t step = Arg_GetInt32(args, 1);
  const bool callable = RValueKindOf(&args[2]) == RVK_STRUCT && JS_IsCallable(&args[2]);
  const int32_t script = callable ? MethodFunctionIndex(&args[2]) : Arg_GetInt32(args, 2);
  if (t->FindMoment(step) >= 0) {
    t->SetMomentScript(step, script);
  } else {
    t->AddScriptMoment(step, script);
  }
}
RB(F_TimelineSize) {
  RValueAssignReal(&result, -1);
  if (!NeedArgs("timeline_size", argc, 1)) return;
  if (const CTimeLine* t = TimeLine_Find(Arg_GetInt32(args, 0))) RValueAssignReal(&result, t->Count());
}
RB(F_TimelineMaxMoment) {
  RValueAssignReal(&result, -1);
  if (!NeedArgs("timeline_max_moment", argc, 1)) return;
  if (const CTimeLine* t = TimeLine_Find(Arg_GetInt32(args, 0)))
    RValueAssignReal(&result, t->Count() > 0 ? t->GetTime(t->Count() - 1) : 0);
}

// ---- Tags ----

// The string tags of argument n; false (after a console line) when it is no tag list.
bool TagList(const RValue* args, int n, const char* name, std::vector<const char*>* out) {
  const RValue* v = &args[n];
  if (RValueKindOf(v) == RVK_STRING) {
    out->push_back(Arg_GetString(args, n));
    return true;
  }
  if (RValueKindOf(v) == RVK_ARRAY) {
    const RefDynamicArrayOfRValue* a = v->pArray;
    // An empty array keeps no storage here: it is an empty list, not a broken one.
    if (!a || (!a->items && a->length > 0)) {
      g_DebugConsole->Output("%s: array parameter %d invalid\n", name, n + 1);
      return false;
    }
    for (int32_t i = 0; i < a->length; ++i)
      if (RValueKindOf(&a->items[i]) == RVK_STRING) out->push_back(Arg_GetString(a->items, i));
    return true;
  }
  g_DebugConsole->Output("%s: parameter %d should be string or array of strings\n", name, n + 1);
  return false;
}

// The asset of argument 0 and its kind from argument kindAt; false after the report.
bool TagAsset(const RValue* args, int argc, int kindAt, const char* name, int32_t* index, int32_t* kind) {
  if (RValueKindOf(&args[0]) == RVK_STRING) {
    *kind = -1;
    *index = Asset_FindByName(Arg_GetString(args, 0), kind);
    return true;
  }
  if (argc <= kindAt) {
    Error_Raise("%s() - asset type argument is required", name);
    return false;
  }
  *index = Arg_GetInt32(args, 0);
  *kind = Arg_GetInt32(args, kindAt);
  return true;
}

bool TagCount(const char* name, int argc, int low, int high) {
  if (argc >= low && argc <= high) return true;
  Error_Raise("%s() - wrong number of arguments", name);
  return false;
}

void TagEdit(RValue& result, int argc, RValue* args, const char* name, bool add) {
  RValueAssignReal(&result, 0);
  if (!TagCount(name, argc, 2, 3)) return;
  int32_t index = -1, kind = -1;
  if (!TagAsset(args, argc, 2, name, &index, &kind)) return;
  std::vector<const char*> tags;
  if (!TagList(args, 1, name, &tags)) return;
  if (index < 0) return;
  const int32_t n = static_cast<int32_t>(tags.size());
  const bool changed = add ? Tags_AddTags(index, kind, tags.data(), n) : Tags_RemoveTags(index, kind, tags.data(), n);
  RValueAssignReal(&result, changed ? 1 : 0);
}
RB(F_AssetAddTags) { TagEdit(result, argc, args, "asset_add_tags", true); }
RB(F_AssetRemoveTags) { TagEdit(result, argc, args, "asset_remove_tags", false); }

void TagHas(RValue& result, int argc, RValue* args, const char* name, bool all) {
  RValueAssignReal(&result, 0);
  if (!TagCount(name, argc, 2, 3)) return;
  int32_t index = -1, kind = -1;
  if (!TagAsset(args, argc, 2, name, &index, &kind)) return;
  std::vector<const char*> tags;
  if (!TagList(args, 1, name, &tags)) return;
  RValueAssignReal(&result, Tags_HasTags(index, kind, tags.data(), static_cast<int32_t>(tags.size()), all) ? 1 : 0);
}
RB(F_AssetHasTags) { TagHas(result, argc, args, "asset_has_tag", true); }
RB(F_AssetHasAnyTag) { TagHas(result, argc, args, "asset_has_any_tag", false); }

RB(F_AssetClearTags) {
  RValueAssignReal(&result, 0);
  if (!TagCount("asset_clear_tags", argc, 1, 2)) return;
  int32_t index = -1, kind = -1;
  if (!TagAsset(args, argc, 1, "asset_clear_tags", &index, &kind)) return;
  RValueAssignReal(&result, Tags_ClearTags(index, kind) ? 1 : 0);
}

void PushText(RefDynamicArrayOfRValue* a, const char* text) {
  const int32_t at = a->length;
  if (!array_support::SetLengthChecked(a, at + 1)) return;
  RValueSetString(&a->items[at], text);
}

RB(F_AssetGetTags) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!TagCount("asset_get_tags", argc, 1, 2)) return;
  int32_t index = -1, kind = -1;
  if (!TagAsset(args, argc, 1, "asset_get_tags", &index, &kind)) return;
  const ::TagList* list = Tags_GetTags(index, kind);
  for (int32_t i = 0; list && i < list->count; ++i) PushText(a, list->items[i]);
}

RB(F_TagGetAssets) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!TagCount("tag_get_assets", argc, 1, 1)) return;
  std::vector<const char*> tags;
  if (!TagList(args, 0, "tag_get_assets", &tags)) return;
  int32_t count = 0;
  const char** names = Tags_GetAssetsWithTags(tags.data(), static_cast<int32_t>(tags.size()), &count);
  for (int32_t i = 0; i < count; ++i) PushText(a, names[i]);
  VN_FREE(names);
}

RB(F_TagGetAssetIds) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!TagCount("tag_get_asset_ids", argc, 2, 2)) return;
  std::vector<const char*> tags;
  if (!TagList(args, 0, "tag_get_asset_ids", &tags)) return;
  int32_t count = 0;
  int32_t* ids = Tags_GetAssetIdsWithTags(tags.data(), Arg_GetInt32(args, 1), static_cast<int32_t>(tags.size()), &count);
  if (count > 0 && array_support::SetLengthChecked(a, count))
    for (int32_t i = 0; i < count; ++i) RValueFromReal(&a->items[i], ids[i]);
  VN_FREE(ids);
}

const char* TagAssetName(int32_t kind, int32_t index) { return Asset_GetNameByType(index, kind); }

// ---- Families still to come ----

RB(F_Zero) { RValueAssignReal(&result, 0); }

// A body per missing service: the current built-in's name leads the message.
#define MISSING(fn, service) \
  RB(fn) { GameCores_Missing(Builtin_CurrentName(), service); }

MISSING(F_NoSprites, "sprites")
MISSING(F_NoTextures, "textures")
MISSING(F_NoFonts, "fonts")
MISSING(F_NoSequences, "sequences")
MISSING(F_NoCurves, "animation curves")
MISSING(F_NoEffects, "effects")

struct Entry {
  const char* name;
  TSLBuiltinFn function;
  int32_t argumentCount;
  bool gated;  // only for data of the newer format
};

// Compiled code calls built-ins by index: this order is fixed.
const Entry kEntries[] = {
    {"sprite_exists", F_NoSprites, 1, false},
    {"sprite_get_name", F_NoSprites, 1, false},
    {"sprite_get_number", F_NoSprites, 1, false},
    {"sprite_get_width", F_NoSprites, 1, false},
    {"sprite_get_height", F_NoSprites, 1, false},
    {"sprite_get_xoffset", F_NoSprites, 1, false},
    {"sprite_get_yoffset", F_NoSprites, 1, false},
    {"sprite_get_bbox_mode", F_NoSprites, 1, false},
    {"sprite_get_bbox_left", F_NoSprites, 1, false},
    {"sprite_get_bbox_right", F_NoSprites, 1, false},
    {"sprite_get_bbox_top", F_NoSprites, 1, false},
    {"sprite_get_bbox_bottom", F_NoSprites, 1, false},
    {"sprite_collision_mask", F_NoSprites, 9, false},
    {"sprite_set_cache_size", F_Zero, 2, false},
    {"sprite_set_cache_size_ext", F_Zero, 3, false},
    {"font_set_cache_size", F_Zero, 2, false},
    {"sprite_get_tpe", F_Zero, 2, false},
    {"sprite_set_offset", F_NoSprites, 3, false},
    {"sprite_set_bbox_mode", F_NoSprites, 2, false},
    {"sprite_set_bbox", F_NoSprites, 5, false},
    {"sprite_set_alpha_from_sprite", F_NoSprites, 2, false},
    {"sprite_add", F_NoSprites, 6, false},
    {"sprite_create_from_surface", F_NoSprites, 9, false},
    {"sprite_add_from_surface", F_NoSprites, 8, false},
    {"sprite_replace", F_NoSprites, 7, false},
    {"sprite_save_strip", F_NoSprites, 2, false},
    {"sprite_delete", F_NoSprites, 1, false},
    {"sprite_duplicate", F_NoSprites, 1, false},
    {"sprite_assign", F_NoSprites, 2, false},
    {"sprite_merge", F_NoSprites, 2, false},
    {"sprite_save", F_NoSprites, 3, false},
    {"sprite_prefetch", F_NoSprites, 1, false},
    {"sprite_prefetch_multi", F_NoSprites, 1, false},
    {"sprite_flush", F_NoSprites, 1, false},
    {"sprite_flush_multi", F_NoSprites, 1, false},
    {"sprite_set_speed", F_NoSprites, 3, true},
    {"sprite_get_speed_type", F_NoSprites, 1, true},
    {"sprite_get_speed", F_NoSprites, 1, true},
    {"sprite_get_nineslice", F_NoSprites, 1, false},
    {"sprite_set_nineslice", F_NoSprites, 2, false},
    {"sprite_nineslice_create", F_NoSprites, 0, false},
    {"texture_is_ready", F_NoTextures, 1, true},
    {"texture_prefetch", F_NoTextures, 1, true},
    {"texture_flush", F_NoTextures, 1, true},
    {"texturegroup_get_textures", F_NoTextures, 1, true},
    {"texturegroup_get_sprites", F_NoTextures, 1, true},
    {"texturegroup_get_fonts", F_NoTextures, 1, true},
    {"texturegroup_get_tilesets", F_NoTextures, 1, true},
    {"texturegroup_load", F_NoTextures, -1, true},
    {"texturegroup_unload", F_NoTextures, 1, true},
    {"texturegroup_get_status", F_NoTextures, 1, true},
    {"texturegroup_set_mode", F_NoTextures, -1, true},
    {"texture_debug_messages", F_NoTextures, 1, true},
    {"font_exists", F_NoFonts, 1, false},
    {"font_get_name", F_NoFonts, 1, false},
    {"font_get_fontname", F_NoFonts, 1, false},
    {"font_get_size", F_NoFonts, 1, false},
    {"font_get_bold", F_NoFonts, 1, false},
    {"font_get_italic", F_NoFonts, 1, false},
    {"font_get_first", F_NoFonts, 1, false},
    {"font_get_last", F_NoFonts, 1, false},
    {"font_add_enable_aa", F_NoFonts, 1, false},
    {"font_add_get_enable_aa", F_NoFonts, 0, false},
    {"font_add", F_NoFonts, 6, false},
    {"font_add_sprite", F_NoFonts, 4, false},
    {"font_add_sprite_ext", F_NoFonts, 4, false},
    {"font_replace_sprite", F_NoFonts, 5, false},
    {"font_replace_sprite_ext", F_NoFonts, 5, false},
    {"font_delete", F_NoFonts, 1, false},
    {"script_exists", F_ScriptExists, 1, false},
    {"script_get_name", F_ScriptGetName, 1, false},
    {"script_execute", F_ScriptExecute, -1, false},
    {"script_execute_ext", F_ScriptExecuteExt, -1, false},
    {"path_exists", F_PathExists, 1, false},
    {"path_get_name", F_PathGetName, 1, false},
    {"path_get_length", F_PathGetLength, 1, false},
    {"path_get_kind", F_PathGetKind, 1, false},
    {"path_get_closed", F_PathGetClosed, 1, false},
    {"path_get_precision", F_PathGetPrecision, 1, false},
    {"path_get_number", F_PathGetNumber, 1, false},
    {"path_get_point_x", F_PathGetPointX, 2, false},
    {"path_get_point_y", F_PathGetPointY, 2, false},
    {"path_get_point_speed", F_PathGetPointSpeed, 2, false},
    {"path_get_x", F_PathGetX, 2, false},
    {"path_get_y", F_PathGetY, 2, false},
    {"path_get_speed", F_PathGetSpeed, 2, false},
    {"path_set_kind", F_PathSetKind, 2, false},
    {"path_set_closed", F_PathSetClosed, 2, false},
    {"path_set_precision", F_PathSetPrecision, 2, false},
    {"path_add", F_PathAdd, 0, false},
    {"path_duplicate", F_PathDuplicate, 1, false},
    {"path_assign", F_PathAssign, 2, false},
    {"path_append", F_PathAppend, 2, false},
    {"path_delete", F_PathDelete, 1, false},
    {"path_add_point", F_PathAddPoint, 4, false},
    {"path_insert_point", F_PathInsertPoint, 5, false},
    {"path_change_point", F_PathChangePoint, 5, false},
    {"path_delete_point", F_PathDeletePoint, 2, false},
    {"path_clear_points", F_PathClearPoints, 1, false},
    {"path_reverse", F_PathReverse, 1, false},
    {"path_mirror", F_PathMirror, 1, false},
    {"path_flip", F_PathFlip, 1, false},
    {"path_rotate", F_PathRotate, 2, false},
    {"path_rescale", F_PathRescale, 3, false},
    {"path_shift", F_PathShift, 3, false},
    {"timeline_exists", F_TimelineExists, 1, false},
    {"timeline_get_name", F_TimelineGetName, 1, false},
    {"timeline_add", F_TimelineAdd, 0, false},
    {"timeline_delete", F_TimelineDelete, 1, false},
    {"timeline_moment_clear", F_TimelineMomentClear, 2, false},
    {"timeline_clear", F_TimelineClear, 1, false},
    {"timeline_moment_add", F_TimelineMomentAdd, 3, false},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3, false},
    {"timeline_size", F_TimelineSize, 1, false},
    {"timeline_max_moment", F_TimelineMaxMoment, 1, false},
    {"object_exists", F_ObjectExists, 1, false},
    {"object_get_name", F_ObjectGetName, 1, false},
    {"object_get_sprite", F_ObjectGetSprite, 1, false},
    {"object_get_solid", F_ObjectGetSolid, 1, false},
    {"object_get_visible", F_ObjectGetVisible, 1, false},
    {"object_get_persistent", F_ObjectGetPersistent, 1, false},
    {"object_get_mask", F_ObjectGetMask, 1, false},
    {"object_get_parent", F_ObjectGetParent, 1, false},
    {"object_get_physics", F_ObjectGetPhysics, 1, false},
    {"object_is_ancestor", F_ObjectIsAncestor, 2, false},
    {"object_set_sprite", F_ObjectSetSprite, 2, false},
    {"object_set_solid", F_ObjectSetSolid, 2, false},
    {"object_set_visible", F_ObjectSetVisible, 2, false},
    {"object_set_persistent", F_ObjectSetPersistent, 2, false},
    {"object_set_mask", F_ObjectSetMask, 2, false},
    {"object_set_parent", F_ObjectSetParent, 2, false},
    {"object_add", F_ObjectAdd, 0, false},
    {"object_delete", F_ObjectDelete, 1, false},
    {"object_event_clear", F_ObjectEventClear, 3, false},
    {"object_event_add", F_ObjectEventAdd, 4, false},
    {"room_exists", F_RoomExists, 1, false},
    {"room_get_name", F_RoomGetName, 1, false},
    {"room_set_width", F_RoomSetWidth, 2, false},
    {"room_set_height", F_RoomSetHeight, 2, false},
    {"room_set_caption", F_RoomSetCaption, 2, false},
    {"room_set_persistent", F_RoomSetPersistent, 2, false},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3, false},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3, false},
    {"room_set_viewport", F_RoomSetViewport, 7, true},
    {"room_get_viewport", F_RoomGetViewport, 2, true},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2, false},
    {"room_add", F_RoomAdd, 0, false},
    {"room_duplicate", F_RoomDuplicate, 1, false},
    {"room_assign", F_RoomAssign, 2, false},
    {"room_instance_add", F_RoomInstanceAdd, 4, false},
    {"room_instance_clear", F_RoomInstanceClear, 1, false},
    {"room_get_camera", F_RoomGetCamera, 2, true},
    {"room_set_camera", F_RoomSetCamera, 3, true},
    {"asset_get_index", F_AssetGetIndex, 1, false},
    {"asset_get_type", F_AssetGetType, 1, false},
    {"sequence_length", F_NoSequences, 2, true},
    {"sequence_fps", F_NoSequences, 2, true},
    {"sequence_loopmode", F_NoSequences, 2, true},
    {"sequence_name", F_NoSequences, 2, true},
    {"sequence_get_length", F_NoSequences, 1, true},
    {"sequence_get_fps", F_NoSequences, 1, true},
    {"sequence_get_loopmode", F_NoSequences, 1, true},
    {"sequence_get_name", F_NoSequences, 1, true},
    {"sequence_get_tracks", F_NoSequences, 1, true},
    {"sequence_track_get_name", F_NoSequences, 1, true},
    {"sequence_track_get_type", F_NoSequences, 1, true},
    {"sequence_track_get_animcurves", F_NoSequences, 1, true},
    {"sequence_track_get_numkeyframes", F_NoSequences, 1, true},
    {"sequence_track_get_keyframe", F_NoSequences, 2, true},
    {"sequence_track_get_tracks", F_NoSequences, 1, true},
    {"animcurve_get", F_NoCurves, 1, true},
    {"animcurve_get_channel", F_NoCurves, 2, true},
    {"animcurve_get_channel_index", F_NoCurves, 2, true},
    {"animcurve_channel_evaluate", F_NoCurves, 2, true},
    {"sequence_create", F_NoSequences, 0, true},
    {"sequence_destroy", F_NoSequences, 1, true},
    {"sequence_get", F_NoSequences, 1, true},
    {"sequence_exists", F_NoSequences, 1, true},
    {"animcurve_create", F_NoCurves, 0, true},
    {"animcurve_destroy", F_NoCurves, 1, true},
    {"animcurve_exists", F_NoCurves, 1, true},
    {"animcurve_channel_new", F_NoCurves, 0, true},
    {"animcurve_point_new", F_NoCurves, 0, true},
    {"sequence_keyframe_new", F_NoSequences, 1, true},
    {"sequence_keyframedata_new", F_NoSequences, 1, true},
    {"sequence_track_new", F_NoSequences, 1, true},
    {"sequence_get_objects", F_NoSequences, 1, true},
    {"sequence_instance_override_object", F_NoSequences, 3, true},
    {"fx_create", F_NoEffects, 1, true},
    {"fx_get_name", F_NoEffects, 1, true},
    {"fx_get_parameter_names", F_NoEffects, 1, true},
    {"fx_get_parameter", F_NoEffects, 2, true},
    {"fx_get_parameters", F_NoEffects, 1, true},
    {"fx_get_single_layer", F_NoEffects, 1, true},
    {"fx_set_parameter", F_NoEffects, -1, true},
    {"fx_set_parameters", F_NoEffects, 2, true},
    {"fx_set_single_layer", F_NoEffects, 2, true},
    {"layer_set_fx", F_NoEffects, 2, true},
    {"layer_get_fx", F_NoEffects, 1, true},
    {"layer_clear_fx", F_NoEffects, 1, true},
    {"layer_enable_fx", F_NoEffects, 2, true},
    {"layer_fx_is_enabled", F_NoEffects, 1, true},
    {"tag_get_asset_ids", F_TagGetAssetIds, 2, false},
    {"tag_get_assets", F_TagGetAssets, 1, false},
    {"asset_get_tags", F_AssetGetTags, 1, false},
    {"asset_add_tags", F_AssetAddTags, 2, false},
    {"asset_remove_tags", F_AssetRemoveTags, 2, false},
    {"asset_has_tags", F_AssetHasTags, 2, false},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2, false},
    {"asset_clear_tags", F_AssetClearTags, 1, false},
};

}  // namespace

int32_t ResourceFunctions_Count() { return static_cast<int32_t>(sizeof kEntries / sizeof kEntries[0]); }
int32_t ResourceFunctions_GatedCount() {
  int32_t n = 0;
  for (const Entry& e : kEntries) n += e.gated ? 1 : 0;
  return n;
}
const char* ResourceFunctions_Name(int32_t i) {
  return i >= 0 && i < ResourceFunctions_Count() ? kEntries[i].name : nullptr;
}
bool ResourceFunctions_Gated(int32_t i) { return i >= 0 && i < ResourceFunctions_Count() && kEntries[i].gated; }

void (*g_ResourceSpriteFunctions)() = nullptr;
void (*g_ResourceSequenceFunctions)() = nullptr;

void InitResourceFunctions() {
  g_TagsAssetName = TagAssetName;
  const bool newFormat = g_RunnerOptions.newFormat;
  for (const Entry& e : kEntries)
    if (!e.gated || newFormat) Function_Add(e.name, e.function, e.argumentCount);
  if (g_ResourceSpriteFunctions) g_ResourceSpriteFunctions();
  if (g_ResourceSequenceFunctions) g_ResourceSequenceFunctions();
}
