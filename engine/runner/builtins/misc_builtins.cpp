// Misc built-ins. Names whose services arrive later stay registered (a built-in's index is its
// place) and raise "<name>: <service> is not available".
#include "engine/runner/builtins/misc_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/cell_pool.h"
#include "engine/core/error.h"
#include "engine/core/exception_builtins.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/hash_map.h"
#include "engine/core/js_object.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"
#include "engine/core/var_names.h"
#include "engine/core/variables.h"
#include "engine/core/vm_call.h"
#include "engine/io/async_requests.h"
#include "engine/io/support.h"
#include "engine/lib/strings.h"
#include "engine/platform/console.h"
#include "engine/platform/runner_options.h"
#include "engine/platform/sdl/sdl_clipboard.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/runner/builtins/date_builtins.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/builtins/resource_counts.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/extensions/extension_builtins.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

#define MISC_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

constexpr uint32_t kMemberFlags = 0;
constexpr size_t kPiece = 1023;

bool RemoteDebuggerListens() { return Data_NewFormat() && !Data_GetHeader().quiet; }

void ToRemoteDebugger(const char* text) {
  if (!RemoteDebuggerListens()) return;
  if (g_GameServiceCores && g_GameServiceCores->debugMessage) g_GameServiceCores->debugMessage(text, 1);
}

#define MISC_MISSING(fn, name, service)                                                            \
  MISC_BUILTIN(fn) {                                                                               \
    (void)result;                                                                                  \
    (void)self;                                                                                    \
    (void)other;                                                                                   \
    (void)argc;                                                                                    \
    (void)args;                                                                                    \
    GameCores_Missing(name, service);                                                              \
  }

// Events.
MISC_BUILTIN(M_EventInherited) {
  (void)result;
  (void)argc;
  (void)args;
  Event_PerformInherited(self, other);
}
MISC_BUILTIN(M_EventPerform) {
  (void)result;
  (void)argc;
  const int32_t type = Arg_GetInt32(args, 0), subtype = Arg_GetInt32(args, 1);
  if (self) Event_Perform(self, other, type, subtype);
}
MISC_BUILTIN(M_EventPerformAsync) {
  (void)result;
  (void)self;
  (void)other;
  (void)argc;
  const int32_t subtype = Arg_GetInt32(args, 0), map = Arg_GetInt32(args, 1);
  AsyncEvent_Create(map, subtype);
}
MISC_BUILTIN(M_EventUser) {
  (void)result;
  (void)argc;
  Event_PerformUser(self, other, Arg_GetInt32(args, 0));
}
MISC_BUILTIN(M_EventPerformObject) {
  (void)result;
  (void)argc;
  const int32_t object = Arg_GetInt32(args, 0), type = Arg_GetInt32(args, 1), subtype = Arg_GetInt32(args, 2);
  if (self) PerformEvent(self, other, object, type, subtype);
}

// The overlay's frame-rate line: bit 0x02 of its flags word.
MISC_BUILTIN(M_ShowDebugOverlay) {
  (void)result;
  (void)self;
  (void)other;
  const bool on = argc > 0 && Arg_GetBool(args, 0);
  g_RunnerOptions.audioDebugLevel = on ? (g_RunnerOptions.audioDebugLevel | 0x02) : (g_RunnerOptions.audioDebugLevel & ~0x02);
}
MISC_MISSING(M_GifAddSurface, "gif_add_surface", "GIF recording")
MISC_MISSING(M_GifSave, "gif_save", "GIF recording")
MISC_MISSING(M_GifSaveBuffer, "gif_save_buffer", "GIF recording")
MISC_MISSING(M_GifOpen, "gif_open", "GIF recording")

// The window and the clipboard.
MISC_BUILTIN(M_WindowHandle) {
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_PTR;
  result.ptr = SdlWindow_Get();  // null before the window exists
}
// The graphics device's native context (an OpenGL context here); null before the device exists.
MISC_BUILTIN(M_WindowDevice) {
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_PTR;
  const VideoAdapterSeam* seam = g_VideoAdapterSeam;
  result.ptr = seam && seam->device ? seam->device() : nullptr;
}
MISC_BUILTIN(M_ClipboardHasText) {
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  RValueAssignReal(&result, Clipboard_HasText() ? 1 : 0);
}
MISC_BUILTIN(M_ClipboardGetText) {
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  RValueSetString(&result, Clipboard_GetText().c_str());
}
MISC_BUILTIN(M_ClipboardSetText) {
  (void)result;
  (void)self;
  (void)other;
  (void)argc;
  const char* text = Arg_GetString(args, 0);
  Clipboard_SetText(text ? text : "");
}

// Variable reflection.
KXObjectBase* s_Global() { return g_GlobalObject; }

void SetUndefined(RValue& result) {
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
}

const char* NameArg(const RValue* args, int n) {
  const char* name = Arg_GetString(args, n);
  return name ? name : "";
}

// A struct (an instance counts as one), self, other, global or an instance id give the object
// directly; object indexes and all go through the variable layer's target reads.
struct Target {
  KXObjectBase* object;
  int32_t id;
  bool viaTarget;
};
Target ResolveTarget(const RValue* args, int n, KXObjectBase* self, KXObjectBase* other) {
  const RValue* v = &args[n];
  if (RValueKindOf(v) == RVK_STRUCT) return {v->pObj, 0, false};
  const int32_t t = Arg_GetInt32(args, n);
  if (t == TARGET_SELF) return {self, 0, false};
  if (t == TARGET_OTHER) return {other, 0, false};
  if (t == TARGET_GLOBAL) return {s_Global(), 0, false};
  if (t >= TARGET_INSTANCE_ID_BASE) return {InstanceIdTable_Find(t), 0, false};
  if (t >= 0 || t == TARGET_ALL) return {nullptr, t, true};
  return {nullptr, 0, false};
}

// The value of the member or variable; false when there is none or it is unset.
bool ReadMember(const Target& target, int32_t id, RValue* out) {
  if (id < 0) return false;
  bool ok = false;
  if (target.object) {
    ok = Variable_GetSelf(target.object, id, ARRAY_INDEX_WHOLE, out, false, false);
  } else if (target.viaTarget) {
    try {
      ok = Variable_GetById(target.id, id, ARRAY_INDEX_WHOLE, out, false, false);
    } catch (const KXTSLException&) {
      ok = false;  // a variable no instance has is only a miss here
    }
  }
  return ok && RValueKindOf(out) != RVK_UNSET;
}

bool InternalName(const char* name) {
  if (name[0] == '@' && name[1] == '@') {
    Error_Raise("illegal to use internal names (names that start with @@)");
    return true;
  }
  return false;
}

KXObjectBase* WriteTarget(const Target& target) {
  if (target.object) return target.object;
  if (target.viaTarget && target.id >= 0) return Instance_FindFirstOfObject(target.id);
  return nullptr;
}

MISC_BUILTIN(M_VariableGlobalExists) {
  (void)self;
  (void)other;
  (void)argc;
  const int32_t id = VarName_FindForKind(NameArg(args, 0), 0);
  RValue out{};
  RValueInitUnset(&out);
  const bool found = s_Global() && ReadMember({s_Global(), 0, false}, id, &out);
  RValueDestroy(&out);
  RValueAssignBool(&result, found);
}

MISC_BUILTIN(M_VariableGlobalGet) {
  (void)self;
  (void)other;
  (void)argc;
  const int32_t id = VarName_FindForKind(NameArg(args, 0), 0);
  SetUndefined(result);
  // Instance built-ins are no globals.
  if (id < VARIABLE_ID_NAMED_BASE || !s_Global()) return;
  RValue out{};
  RValueInitUnset(&out);
  if (ReadMember({s_Global(), 0, false}, id, &out)) RValueAssign(&result, &out);
  RValueDestroy(&out);
}

MISC_BUILTIN(M_VariableGlobalSet) {
  (void)result;
  (void)self;
  (void)other;
  (void)argc;
  const char* name = NameArg(args, 0);
  if (InternalName(name)) return;
  const int32_t known = VarName_FindForKind(name, 0);
  if (known >= 0 && known < VARIABLE_ID_NAMED_BASE) return;  // instance built-in names are ignored
  const int32_t id = VarName_FindOrAdd(name);
  if (s_Global() && id >= 0) Variable_SetSelf(s_Global(), id, ARRAY_INDEX_WHOLE, &args[1]);
}

MISC_BUILTIN(M_VariableExists) {
  (void)argc;
  const Target target = ResolveTarget(args, 0, self, other);
  const int32_t id = VarName_FindForKind(NameArg(args, 1), 0);
  RValue out{};
  RValueInitUnset(&out);
  const bool found = ReadMember(target, id, &out);
  RValueDestroy(&out);
  RValueAssignBool(&result, found);
}

MISC_BUILTIN(M_VariableGet) {
  (void)argc;
  const Target target = ResolveTarget(args, 0, self, other);
  const int32_t id = VarName_FindForKind(NameArg(args, 1), 0);
  SetUndefined(result);
  RValue out{};
  RValueInitUnset(&out);
  if (ReadMember(target, id, &out)) RValueAssign(&result, &out);
  RValueDestroy(&out);
}

// Stores the value; the value read before when old is given.
void StoreMember(KXObjectBase* self, KXObjectBase* other, const RValue* args, RValue* old) {
  const char* name = NameArg(args, 1);
  if (InternalName(name)) return;
  const Target target = ResolveTarget(args, 0, self, other);
  KXObjectBase* object = WriteTarget(target);
  if (!object) return;
  const int32_t id = VarName_FindOrAdd(name);
  if (id < 0) return;
  if (old) {
    RValue before{};
    RValueInitUnset(&before);
    if (ReadMember({object, 0, false}, id, &before)) RValueAssign(old, &before);
    RValueDestroy(&before);
  }
  Variable_SetSelf(object, id, ARRAY_INDEX_WHOLE, &args[2]);
}

MISC_BUILTIN(M_VariableSet) {
  (void)result;
  (void)argc;
  StoreMember(self, other, args, nullptr);
}

MISC_BUILTIN(M_VariableSetPre) {
  (void)argc;
  StoreMember(self, other, args, nullptr);
  RValueAssign(&result, &args[2]);
}

MISC_BUILTIN(M_VariableSetPost) {
  (void)argc;
  SetUndefined(result);
  StoreMember(self, other, args, &result);
}

// The object's own set members in the order of its member table.
template <typename Visit>
void ForEachMember(KXObjectBase* o, Visit visit) {
  if (o->slots)
    for (int32_t i = 0; i < o->slotCount; ++i)
      if (RValueKindOf(&o->slots[i]) != RVK_UNSET) visit(i);
  if (o->variables)
    for (int32_t i = 0; i < o->variables->capacity; ++i) {
      const IntHashSlot* s = &o->variables->slots[i];
      if (s->hash > 0 && RValueKindOf(static_cast<const RValue*>(s->value)) != RVK_UNSET) visit(s->key);
    }
}

KXObjectBase* NamesObject(const RValue* args, KXObjectBase* self, KXObjectBase* other) {
  const Target target = ResolveTarget(args, 0, self, other);
  if (target.object || !target.viaTarget || target.id < 0) return target.object;
  try {
    return Instance_FindFirstOfObject(target.id);
  } catch (const KXTSLException&) {
    return nullptr;  // an object without instances names no member table
  }
}

MISC_BUILTIN(M_VariableGetNames) {
  (void)argc;
  KXObjectBase* o = NamesObject(args, self, other);
  RefDynamicArrayOfRValue* array = Array_CreateEmpty();
  SetUndefined(result);
  if (!array) return;
  if (o) {
    int32_t count = 0;
    ForEachMember(o, [&](int32_t) { ++count; });
    if (Array_SetLength(array, count)) {
      int32_t at = 0;
      ForEachMember(o, [&](int32_t id) {
        if (at < count) RValueSetString(&array->items[at++], VarName_GetName(id));
      });
    }
  }
  result.kind = RVK_ARRAY;
  result.pArray = array;
}

MISC_BUILTIN(M_VariableNamesCount) {
  (void)argc;
  KXObjectBase* o = NamesObject(args, self, other);
  int32_t count = -1;
  if (o) {
    count = 0;
    ForEachMember(o, [&](int32_t) { ++count; });
  }
  RValueAssignReal(&result, count);
}

MISC_BUILTIN(M_VariableRemove) {
  (void)result;
  (void)argc;
  const Target target = ResolveTarget(args, 0, self, other);
  KXObjectBase* o = target.object;
  const int32_t id = VarName_FindForKind(NameArg(args, 1), 0);
  if (!o || id < 0) return;
  if (o->slots && id < o->slotCount) {
    RValueDestroy(&o->slots[id]);
    RValueInitUnset(&o->slots[id]);
    return;
  }
  if (!o->variables) return;
  IntHashSlot* slot = IntHashMap_Find(o->variables, id);
  if (!slot) return;
  auto* cell = static_cast<RValue*>(slot->value);
  IntHashMap_Remove(o->variables, id);
  RValueDestroy(cell);
  ValueCell_Release(cell);
}

// Alarms of the calling instance.
CInstance* SelfInstance(KXObjectBase* self) {
  return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}
MISC_BUILTIN(M_AlarmSet) {
  (void)result;
  (void)other;
  (void)argc;
  const int32_t n = Arg_GetInt32(args, 0);
  const int32_t value = Arg_GetInt32(args, 1);
  CInstance* inst = SelfInstance(self);
  if (inst && n >= 0 && n < INSTANCE_ALARM_COUNT) inst->alarms[n] = value;
}
MISC_BUILTIN(M_AlarmGet) {
  (void)other;
  (void)argc;
  const int32_t n = Arg_GetInt32(args, 0);
  CInstance* inst = SelfInstance(self);
  RValueAssignReal(&result, inst && n >= 0 && n < INSTANCE_ALARM_COUNT ? inst->alarms[n] : -1);
}

// Statics.
MISC_BUILTIN(M_StaticGet) {
  (void)self;
  (void)other;
  (void)argc;
  const RValue* a = &args[0];
  KXObjectBase* found = nullptr;
  if (a->kind == RVK_STRUCT && a->pObj && a->pObj->objectKind != OBJECT_KIND_INSTANCE) {
    found = a->pObj->prototype;
  } else {
    found = VM_GetScriptFunction(Arg_GetInt32(args, 0));
  }
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
  if (found) {
    result.kind = RVK_STRUCT;
    result.pObj = found;
  }
}

MISC_BUILTIN(M_StaticSet) {
  (void)result;
  (void)self;
  (void)other;
  (void)argc;
  KXObjectBase* target = Arg_GetStruct(args, 0);
  KXObjectBase* statics = Arg_GetStruct(args, 1);
  if (!target || !statics) return;
  // A prototype chain through the struct itself would make every member lookup loop for ever.
  for (const KXObjectBase* p = statics; p; p = p->prototype) {
    if (p == target) {
      Error_Raise("static_set: the statics would make a prototype loop");
      return;
    }
  }
  target->prototype = statics;
  GC_WriteBarrier(target, statics);
}

// Collector controls.
MISC_BUILTIN(M_GcCollect) {
  (void)result;
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  GC_RequestCollect();
}
MISC_BUILTIN(M_GcEnable) {
  (void)result;
  (void)self;
  (void)other;
  (void)argc;
  GC_SetAutoCollect(Arg_GetBool(args, 0));
}
MISC_BUILTIN(M_GcIsEnabled) {
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  RValueAssignReal(&result, GC_GetAutoCollect() ? 1 : 0);
}
MISC_BUILTIN(M_GcTargetFrameTime) {
  (void)result;
  (void)self;
  (void)other;
  (void)argc;
  const int64_t us = Arg_GetInt64(args, 0);
  GC_SetTargetFrameTime(us < 0 ? 0 : us);
}
MISC_BUILTIN(M_GcGetTargetFrameTime) {
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  RValueAssignInt64(&result, GC_GetTargetFrameTime());
}
MISC_BUILTIN(M_GcGetStats) {
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  GCStats stats{};
  GC_GetStats(&stats);
  RValueDestroy(&result);
  Object_New(&result);
  KXObjectBase* s = result.pObj;
  if (!s) return;
  s->AddReal("objects_touched", stats.objectsTouched, kMemberFlags);
  s->AddReal("objects_collected", stats.objectsCollected, kMemberFlags);
  s->AddReal("traversal_time", static_cast<double>(stats.traversalTime), kMemberFlags);
  s->AddReal("collection_time", stats.collectionTime, kMemberFlags);
  s->AddReal("gc_frame", stats.gcFrame, kMemberFlags);
  s->AddReal("generation_collected", stats.generationCollected, kMemberFlags);
  s->AddReal("num_generations", stats.numGenerations, kMemberFlags);
  RefDynamicArrayOfRValue* array = Array_CreateEmpty();
  if (!array) return;
  if (Array_SetLength(array, GC_GENERATION_COUNT)) {
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) RValueFromReal(&array->items[g], stats.numObjectsInGeneration[g]);
  }
  RValue counts{};
  counts.kind = RVK_ARRAY;
  counts.pArray = array;
  s->AddRValue("num_objects_in_generation", &counts, kMemberFlags);
  RValueDestroy(&counts);
}

// Debug output: long texts go out in pieces the console's line buffer takes whole.
void WriteDebugText(const char* text) {
  const size_t length = std::strlen(text);
  if (length <= kPiece + 1) {
    g_ReleaseConsole->Output("%s\n", text);
  } else {
    const size_t pieces = (length - 1) / kPiece;
    std::string piece;
    for (size_t i = 0; i < pieces; ++i) {
      piece.assign(text + i * kPiece, kPiece);
      g_ReleaseConsole->Output("%s", piece.c_str());
    }
    g_ReleaseConsole->Output("%s\n", text + pieces * kPiece);
  }
  ToRemoteDebugger(text);
}

// The value's printed text as a memory-manager block (the caller frees it).
char* ValueText(const RValue* v) {
  if (RValueKindOf(v) == RVK_STRING) {
    const char* t = v->pRefString && v->pRefString->text ? v->pRefString->text : "";
    return MemoryManager_StrDup(t);
  }
  char* start = nullptr;
  char* write = nullptr;
  int32_t capacity = 0;
  RValueAppendText(&write, &start, &capacity, v);
  return start ? start : MemoryManager_StrDup("");
}

MISC_BUILTIN(M_ShowDebugMessage) {
  (void)result;
  (void)self;
  (void)other;
  if (argc < 1) return;
  char* text = nullptr;
  if (argc > 1 && RValueKindOf(&args[0]) == RVK_STRING) {
    const int count = argc - 1;
    char** texts = static_cast<char**>(MemoryManager_Calloc(static_cast<size_t>(count), sizeof(char*)));
    for (int i = 0; i < count; ++i) texts[i] = ValueText(&args[i + 1]);
    const char* format = args[0].pRefString && args[0].pRefString->text ? args[0].pRefString->text : "";
    text = String_SubstituteArgs(format, texts, count);
    for (int i = 0; i < count; ++i) MemoryManager_Free(texts[i]);
    MemoryManager_Free(texts);
  } else {
    text = ValueText(&args[0]);
  }
  WriteDebugText(text ? text : "");
  MemoryManager_Free(text);
}

MISC_BUILTIN(M_ShowDebugMessageExt) {
  (void)result;
  (void)self;
  (void)other;
  (void)argc;
  if (RValueKindOf(&args[0]) != RVK_STRING) {
    Error_Raise("string_build_ext :: argument 0 is not a string");
    return;
  }
  if (RValueKindOf(&args[1]) != RVK_ARRAY) {
    Error_Raise("string_build_ext :: argument 1 is not an array");
    return;
  }
  const RefDynamicArrayOfRValue* array = args[1].pArray;
  const int32_t count = array ? array->length : 0;
  char** texts = static_cast<char**>(MemoryManager_Calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(char*)));
  for (int32_t i = 0; i < count; ++i) texts[i] = ValueText(&array->items[i]);
  const char* format = args[0].pRefString && args[0].pRefString->text ? args[0].pRefString->text : "";
  char* text = String_SubstituteArgs(format, texts, count);
  for (int32_t i = 0; i < count; ++i) MemoryManager_Free(texts[i]);
  MemoryManager_Free(texts);
  WriteDebugText(text ? text : "");
  MemoryManager_Free(text);
}

// debug_event.
void AddMemoryStat(void* user, const char* name, int64_t value) {
  if (value != 0) static_cast<KXObjectBase*>(user)->AddInt64(name, value, kMemberFlags);
}

bool Starts(const char* text, const char* command, size_t length) { return std::strncmp(text, command, length) == 0; }
bool Starts(const char* text, const char* command) { return Starts(text, command, std::strlen(command)); }

int64_t UsedMemory() {
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (!f) return -1;
  std::string text;
  char buffer[1024];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return Misc_PrivateBytesFromSmaps(text.c_str());
}

MISC_BUILTIN(M_DebugEvent) {
  (void)self;
  (void)other;
  const char* command = argc > 0 && RValueKindOf(&args[0]) == RVK_STRING ? Arg_GetString(args, 0) : "";
  if (!command) command = "";
  RValueDestroy(&result);
  Object_New(&result);
  KXObjectBase* s = result.pObj;
  const bool quiet = argc > 1 && Arg_GetBool(args, 1);
  if (Starts(command, "DumpMemory", 6)) {
    if (s) MemoryManager_GetStats(AddMemoryStat, s, quiet);
  } else if (Starts(command, "CrashNow")) {
    std::abort();  // the crash-report path takes this over when it lands
  } else if (Starts(command, "gg_callback")) {
  } else if (Starts(command, "VMTraceOn")) {
    g_RunnerOptions.vmTrace = true;
  } else if (Starts(command, "VMTraceOff")) {
    g_RunnerOptions.vmTrace = false;
  } else if (Starts(command, "MultithreadGCOn")) {
    GC_SetMultithreaded(true);
  } else if (Starts(command, "MultithreadGCOff", 15)) {
    GC_SetMultithreaded(false);
  } else if (Starts(command, "OutputDebugOn")) {
    g_RunnerOptions.outputDebugString = true;
  } else if (Starts(command, "OutputDebugOff")) {
    g_RunnerOptions.outputDebugString = false;
  } else if (Starts(command, "ResourceCounts")) {
    ResourceCounts_Report(s, quiet);
  } else if (Starts(command, "GetUsedMem")) {
    const int64_t used = UsedMemory();
    if (s) {
      if (used >= 0) s->AddInt64("usedMem", used, kMemberFlags);
      else s->AddReal("usedMem", -1, kMemberFlags);
    }
  }
  ToRemoteDebugger(command);
}

// Game speed.
MISC_BUILTIN(M_GameSetSpeed) {
  (void)result;
  (void)self;
  (void)other;
  (void)argc;
  const double value = Arg_GetReal(args, 0);
  const int32_t type = Arg_GetInt32(args, 1);
  if (value < 0) {
    Error_Raise("game_set_speed() - game time can't run backwards");
    return;
  }
  if (value == 0) GameSpeed_Set(0);
  else if (type == 0) GameSpeed_Set(value);
  else if (type == 1) GameSpeed_Set(1000000.0 / value);
}

MISC_BUILTIN(M_GameGetSpeed) {
  (void)self;
  (void)other;
  (void)argc;
  const int32_t type = Arg_GetInt32(args, 0);
  if (!(GameSpeed.fps > 0.0)) {
    RValueAssignReal(&result, 0);
    return;
  }
  const double fps = GameSpeed_GetFPS();
  RValueAssignReal(&result, type == 0 ? fps : 1000000.0 / fps);
}

struct Entry {
  const char* name;
  TSLBuiltinFn function;
  int32_t args;
};

void Add(const Entry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) Function_Add(entries[i].name, entries[i].function, entries[i].args);
}
template <size_t N>
void Add(const Entry (&entries)[N]) {
  Add(entries, N);
}

const Entry kEvents[] = {
    {"event_inherited", M_EventInherited, 0},      {"event_perform", M_EventPerform, 2},
    {"event_perform_async", M_EventPerformAsync, 2}, {"event_user", M_EventUser, 1},
    {"event_perform_object", M_EventPerformObject, 3},
};
const Entry kExternal[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
};
const Entry kDebug[] = {
    {"window_handle", M_WindowHandle, 0},
    {"window_device", M_WindowDevice, 0},
    {"show_debug_message", M_ShowDebugMessage, -1},
    {"show_debug_message_ext", M_ShowDebugMessageExt, 2},
    {"show_debug_overlay", M_ShowDebugOverlay, 1},
    {"debug_event", M_DebugEvent, -1},
    {"debug_get_callstack", F_DebugGetCallstack, 0},  // also takes an optional maximum depth
};
const Entry kGif[] = {
    {"gif_add_surface", M_GifAddSurface, 3},
    {"gif_save", M_GifSave, 2},
    {"gif_save_buffer", M_GifSaveBuffer, 1},
    {"gif_open", M_GifOpen, -1},
};
const Entry kVariables[] = {
    {"alarm_set", M_AlarmSet, 2},
    {"alarm_get", M_AlarmGet, 1},
    {"variable_global_exists", M_VariableGlobalExists, 1},
    {"variable_global_get", M_VariableGlobalGet, 1},
    {"variable_global_set", M_VariableGlobalSet, 2},
    {"variable_instance_exists", M_VariableExists, 2},
    {"variable_instance_get", M_VariableGet, 2},
    {"variable_instance_set", M_VariableSet, 3},
    {"variable_instance_get_names", M_VariableGetNames, 1},
    {"variable_instance_names_count", M_VariableNamesCount, 1},
    {"variable_struct_exists", M_VariableExists, 2},
    {"variable_struct_get", M_VariableGet, 2},
    {"variable_struct_set", M_VariableSet, 3},
    {"variable_struct_set_pre", M_VariableSetPre, 3},
    {"variable_struct_set_post", M_VariableSetPost, 3},
    {"variable_struct_get_names", M_VariableGetNames, 1},
    {"variable_struct_names_count", M_VariableNamesCount, 1},
    {"variable_struct_remove", M_VariableRemove, 2},
    {"static_get", M_StaticGet, 1},
    {"static_set", M_StaticSet, 2},
};
const Entry kCollector[] = {
    {"gc_collect", M_GcCollect, 0},
    {"gc_enable", M_GcEnable, 1},
    {"gc_is_enabled", M_GcIsEnabled, 0},
    {"gc_get_stats", M_GcGetStats, 0},
    {"gc_target_frame_time", M_GcTargetFrameTime, 1},
    {"gc_get_target_frame_time", M_GcGetTargetFrameTime, 1},
};
const Entry kClipboard[] = {
    {"clipboard_has_text", M_ClipboardHasText, 0},
    {"clipboard_set_text", M_ClipboardSetText, 1},
    {"clipboard_get_text", M_ClipboardGetText, 0},
};
const Entry kSpeed[] = {
    {"game_set_speed", M_GameSetSpeed, 2},
    {"game_get_speed", M_GameGetSpeed, 2},
};
const Entry kExtensions[] = {
    {"extension_exists", F_ExtensionExists, 1},
    {"extension_get_options", F_ExtensionGetOptions, 1},
    {"extension_get_option_count", F_ExtensionGetOptionCount, 1},
    {"extension_get_option_names", F_ExtensionGetOptionNames, 1},
    {"extension_get_option_value", F_ExtensionGetOptionValue, 2},
};

}  // namespace

void Misc_RegisterBuiltins() {
  const bool newFormat = Data_NewFormat();
  Add(kEvents);
  if (!g_RunnerOptions.noExternalCalls) Add(kExternal);
  Add(kDebug);
  if (newFormat) Add(kGif);
  Add(kVariables);
  if (newFormat) Add(kCollector);
  Add(kClipboard);
  Date_RegisterBuiltins();
  Add(kSpeed);
  Add(kExtensions);
}

int64_t Misc_PrivateBytesFromSmaps(const char* text) {
  if (!text) return -1;
  int64_t total = 0;
  bool found = false;
  for (const char* line = text; *line;) {
    long long kb = 0;
    if (std::sscanf(line, "Private_Clean: %lld kB", &kb) == 1 || std::sscanf(line, "Private_Dirty: %lld kB", &kb) == 1) {
      total += static_cast<int64_t>(kb) * 1024;
      found = true;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return found ? total : -1;
}
