// Type tests, kind names, conversions, method values and weak references for scripts.
#include "engine/lib/method_builtins.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/hash_map.h"
#include "engine/core/js_object.h"
#include "engine/core/js_value.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/core/vm.h"
#include "engine/core/vm_call.h"
#include "engine/core/weak_ref.h"
#include "engine/core/with_iter.h"
#include "engine/lib/builtin_arg_count.h"

const MethodInstanceSeam* g_MethodInstanceSeam = nullptr;

namespace {

constexpr int32_t kTargetNoInstance = -16;  // names no instance: an unbound method, no error
constexpr int32_t kIndexMarkBit = 0x1000000;
constexpr int32_t kCacheSlots = 8;
constexpr int kPrototypeWalkLimit = 100000;  // a prototype loop ends the walk

// Unbound methods made from function indexes: the same index gives the same method.
IntHashMap* s_MethodCache = nullptr;

int32_t CacheHash(int32_t index) {
  return Hash_Key64(static_cast<uint64_t>(static_cast<int64_t>(index)));
}

void SetStruct(RValue& result, KXObjectBase* object) {
  RValueDestroy(&result);
  result.v64 = 0;
  result.pObj = object;
  result.flags = 0;
  result.kind = RVK_STRUCT;
}

void SetConstText(RValue& result, const char* text) {
  RValueDestroy(&result);
  result.flags = 0;
  RValueInitConstString(&result, text);
}

bool IsMethodObject(const RValue* v) {
  return RValueKindOf(v) == RVK_STRUCT && v->pObj && v->pObj->objectKind == OBJECT_KIND_METHOD;
}

bool IsMethodOrFunction(const RValue* v) {
  if (IsMethodObject(v)) return true;
  if (!RValueKindIn(v->kind, RVK_SET_NUMERIC)) return false;
  const int32_t index = RValueToInt32(v);
  return index >= 0 && VM_IsFunctionIndex(index);
}

const char* WithoutScriptPrefix(const char* name) {
  static const char kPrefix[] = "tsl_Script_";
  constexpr size_t kLength = sizeof kPrefix - 1;
  if (name && std::strncmp(name, kPrefix, kLength) == 0) return name + kLength;
  return name;
}

// The script behind a code index: a bytecode script's code entry, else a compiled script
// linked from that index.
CScript* ScriptByCodeIndex(int32_t codeIndex) {
  if (CScript* s = Script_FindByCodeIndex(codeIndex)) return s;
  if (codeIndex < 0) return nullptr;
  for (int32_t i = 0; i < Script_Count(); ++i) {
    CScript* s = Script_Get(i);
    if (s && s->compiled &&
        static_cast<int32_t>(static_cast<uint32_t>(s->codeIndex) & ~SCRIPT_CONSTRUCTOR_BIT) == codeIndex)
      return s;
  }
  return nullptr;
}

CScript* ScriptOfMethod(const CScriptRef* m) {
  if (m->script) return static_cast<CScript*>(m->script);
  return m->function ? Script_FindByFunction(m->function) : nullptr;
}

void Bind(CScriptRef* m, KXObjectBase* bound) {
  if (!bound) return;
  m->boundSelf.v64 = 0;
  m->boundSelf.pObj = bound;
  m->boundSelf.flags = 0;
  m->boundSelf.kind = RVK_STRUCT;
  GC_WriteBarrier(m, bound);
}

// A method of a script: its bytecode script when it has a code entry, else its compiled
// function, with the script's constructor prototype. A bytecode method made for interpreted
// code captures that code's scope (true); a method made from another keeps the other's.
bool MakeScriptMethod(RValue* out, CScript* script, KXObjectBase* bound, const CScriptRef* from = nullptr) {
  bool captured = false;
  if (!script->GetCode() && script->compiled && script->compiled->function.script) {
    VM_MakeMethod(out, script->compiled->function.script, bound);
  } else {
    VM_NewMethodValue(out);
    auto* m = static_cast<CScriptRef*>(out->pObj);
    m->script = script;
    Bind(m, bound);
    if (static_cast<uint32_t>(script->codeIndex) & SCRIPT_CONSTRUCTOR_BIT) m->objFlags |= OBJFLAG_CONSTRUCTOR;
    m->functionObject = script->GetFunctionObject(script->name);
    GC_WriteBarrier(m, m->functionObject);
    KXObjectBase* scope = nullptr;
    if (from && RValueKindOf(&from->staticValue) == RVK_STRUCT) scope = from->staticValue.pObj;
    else if (!from) scope = VM_CaptureScope();
    if (scope) {
      m->staticValue.v64 = 0;
      m->staticValue.flags = 0;
      m->staticValue.kind = RVK_STRUCT;
      m->staticValue.pObj = scope;
      GC_WriteBarrier(m, scope);
      captured = true;
    }
  }
  auto* m = static_cast<CScriptRef*>(out->pObj);
  m->className = "method";
  m->name = WithoutScriptPrefix(script->name);
  return captured;
}

void MakeBuiltinMethod(RValue* out, int32_t index, KXObjectBase* bound) {
  const BuiltinFunctionEntry* entry = Function_GetEntry(index);
  auto* m = static_cast<CScriptRef*>(Function_CreateNativeObject(entry->function, entry->argumentCount, false));
  m->name = entry->name;
  Bind(m, bound);
  out->v64 = 0;
  out->pObj = m;
  out->flags = 0;
  out->kind = RVK_STRUCT;
}

// The bound self `method` takes from its first argument; false once an error was reported.
bool ResolveTarget(const RValue* target, KXObjectBase* self, KXObjectBase* other, KXObjectBase** bound) {
  *bound = nullptr;
  const uint32_t kind = RValueKindOf(target);
  if (kind == RVK_UNDEFINED) return true;
  if (kind == RVK_STRUCT) {
    *bound = target->pObj;
    return true;
  }
  const int32_t id = RValueToInt32(target);
  if (id == kTargetNoInstance) return true;
  RValue number;
  number.flags = 0;
  RValueFromReal(&number, id);
  WithIterator it;
  KXObjectBase* first = self;
  KXObjectBase* second = other;
  const int32_t passes = VM_WithBegin(&it, &first, &second, &number);
  KXObjectBase* found = passes > 0 ? first : nullptr;
  VM_WithEnd(&it, &first, &second);
  if (!found) {
    Error_Raise("Unable to find instance for id %d", id);
    return false;
  }
  *bound = found;
  return true;
}

// Algorithms of is_instanceof: the name a constructor argument stands for, or null.
const char* ConstructorName(const RValue* constructor) {
  if (RValueKindOf(constructor) == RVK_STRUCT) {
    if (!IsMethodObject(constructor)) return nullptr;
    const CScript* script = ScriptOfMethod(static_cast<CScriptRef*>(constructor->pObj));
    return script ? script->name : nullptr;
  }
  const int64_t index = RValueToInt64(constructor);
  if (index < 0 || index > INT32_MAX) return nullptr;
  if (index < Function_Count()) return Function_GetEntry(static_cast<int32_t>(index))->name;
  if (index & kIndexMarkBit) return nullptr;
  const CScript* script = index >= SCRIPT_ID_BASE ? Script_Get(static_cast<int32_t>(index - SCRIPT_ID_BASE))
                                                  : ScriptByCodeIndex(static_cast<int32_t>(index));
  return script ? script->name : nullptr;
}

bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Reads the argument as a number with reports held back; an unreadable value reads as 0.
double QuietReal(const RValue* args) {
  const bool suppressed = g_ErrorsSuppressed;
  const bool occurred = g_ErrorOccurred;
  g_ErrorsSuppressed = true;
  const double d = Arg_GetReal(args, 0);
  g_ErrorsSuppressed = suppressed;
  g_ErrorOccurred = occurred;
  return d;
}

bool KindWordIs(int argc, const RValue* args, uint32_t kind) { return argc >= 1 && args[0].kind == kind; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Type tests: the whole kind word, so marked container values pass none of the exact ones.

void F_IsBool(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_BOOL));
}
void F_IsReal(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_NUMBER));
}
void F_IsString(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_STRING));
}
void F_IsArray(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_ARRAY));
}
void F_IsUndefined(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_UNDEFINED));
}
void F_IsInt32(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_INT32));
}
void F_IsInt64(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_INT64));
}
void F_IsPtr(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_PTR));
}

void F_IsNumeric(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  bool numeric = false;
  if (argc >= 1) {
    const uint32_t kind = RValueKindOf(&args[0]);
    numeric = kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL || kind == RVK_REF;
  }
  RValueAssignBool(&result, numeric);
}

void F_IsStruct(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_STRUCT) && args[0].pObj &&
                                args[0].pObj->objectKind != OBJECT_KIND_INSTANCE);
}

void F_IsMethod(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, KindWordIs(argc, args, RVK_STRUCT) && JS_IsCallable(&args[0]));
}

void F_IsCallable(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, argc >= 1 && IsMethodOrFunction(&args[0]));
}

void F_IsNan(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, argc >= 1 && std::isnan(QuietReal(args)));
}

void F_IsInfinity(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, argc >= 1 && std::isinf(QuietReal(args)));
}

// ---------------------------------------------------------------------------------------
// Kind names

void F_Typeof(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (RValueKindOf(&args[0]) == RVK_UNSET) {
    Error_Raise("typeof : argument is unset");
    return;
  }
  SetConstText(result, RValueKindName(&args[0]));
}

void F_Instanceof(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc != 1) {
    Error_Raise("too many arguments to instanceof");
    return;
  }
  if (RValueKindOf(&args[0]) != RVK_STRUCT || !args[0].pObj) return;
  const KXObjectBase* o = args[0].pObj;
  switch (o->objectKind) {
    case OBJECT_KIND_STRUCT: break;
    case OBJECT_KIND_INSTANCE: SetConstText(result, "instance"); return;
    case OBJECT_KIND_PROPERTY_PAIR: SetConstText(result, "accessor"); return;
    case OBJECT_KIND_METHOD: SetConstText(result, "function"); return;
    case OBJECT_KIND_WEAKREF: SetConstText(result, "weakref"); return;
    default: return;
  }
  const char* name = o->prototype && o->prototype->className ? o->prototype->className : o->className;
  if (!name) {
    SetConstText(result, o == GC_GetGlobalObject() ? "global" : "<unknown>");
    return;
  }
  if (std::strncmp(name, "tsl_Script", 10) == 0) name += name[10] ? 11 : 10;
  if (std::strncmp(name, "___struct___", 12) == 0) name = "struct";
  RValueDestroy(&result);
  result.flags = 0;
  RValueInitString(&result, name);  // class names of scripts may be freed with them
}

void F_IsInstanceof(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, false);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* name = ConstructorName(&args[1]);
  if (!name || !*name) return;
  if (RValueKindOf(&args[0]) != RVK_STRUCT || !args[0].pObj) return;
  const KXObjectBase* o = args[0].pObj;
  bool match = false;
  switch (o->objectKind) {
    case OBJECT_KIND_STRUCT: {
      int steps = 0;
      for (const KXObjectBase* p = o->prototype; p && !match && steps < kPrototypeWalkLimit; p = p->prototype, ++steps)
        match = SameName(p->className, name);
      break;
    }
    case OBJECT_KIND_INSTANCE:
      match = g_MethodInstanceSeam && g_MethodInstanceSeam->objectName &&
              SameName(g_MethodInstanceSeam->objectName(o), name);
      break;
    case OBJECT_KIND_PROPERTY_PAIR: match = SameName("accessor", name); break;
    case OBJECT_KIND_METHOD: match = SameName("function", name); break;
    case OBJECT_KIND_WEAKREF: match = SameName("weakref", name); break;
    default: break;
  }
  RValueAssignBool(&result, match);
}

// ---------------------------------------------------------------------------------------
// Conversions

void F_Real(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValueAssignReal(&result, args[0].kind == RVK_NUMBER ? args[0].val : RValueToReal(&args[0]));
}

void F_Bool(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValueAssignBool(&result, RValueToBool(&args[0]));
}

void F_Int64(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValueAssignInt64(&result, RValueToInt64(&args[0]));
}

void F_Ptr(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int64_t p = RValueToPtr(&args[0]);
  RValueDestroy(&result);
  result.v64 = p;
  result.flags = 0;
  result.kind = RVK_PTR;
}

void F_KxAsm(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Arg_GetString(args, 0);  // read for its conversion errors only
}

// ---------------------------------------------------------------------------------------
// Methods

void F_Method(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  KXObjectBase* bound = nullptr;
  if (!ResolveTarget(&args[0], self, other, &bound)) return;
  const RValue* function = &args[1];
  if (RValueKindOf(function) == RVK_STRUCT) {
    if (!IsMethodObject(function)) return;
    CScript* script = ScriptOfMethod(static_cast<CScriptRef*>(function->pObj));
    if (!script) {  // a built-in's method is handed back as it is, not rebound
      RValueSet(&result, function);
      return;
    }
    RValueDestroy(&result);
    MakeScriptMethod(&result, script, bound, static_cast<CScriptRef*>(function->pObj));
    return;
  }
  const int32_t index = Arg_GetInt32(args, 1);
  const int32_t hash = CacheHash(index);
  // Interpreted code gets a method of its own: it may capture the calling frame's scope.
  const bool mayCapture = VM_ScopeCaptureActive() && !(index >= 0 && index < Function_Count());
  if (!bound && s_MethodCache && !mayCapture) {
    if (IntHashSlot* slot = IntHashMap_FindHashed(s_MethodCache, index, hash)) {
      SetStruct(result, static_cast<KXObjectBase*>(slot->value));
      return;
    }
  }
  if (index == -1) return;
  if (index >= 0 && index < Function_Count()) {
    RValueDestroy(&result);
    MakeBuiltinMethod(&result, index, bound);
    return;
  }
  if (index & kIndexMarkBit) return;
  CScript* script = index >= SCRIPT_ID_BASE ? Script_Get(index - SCRIPT_ID_BASE) : ScriptByCodeIndex(index);
  if (!script) {  // a method value without an object must never reach a script
    Error_Raise("method :: no script with index %d", index);
    return;
  }
  RValueDestroy(&result);
  const bool captured = MakeScriptMethod(&result, script, bound);
  if (bound || captured || mayCapture) return;
  if (!s_MethodCache) s_MethodCache = IntHashMap_Create(kCacheSlots);
  IntHashMap_InsertHashed(s_MethodCache, index, hash, result.pObj);
  GC_AddRootObject(result.pObj);
}

int32_t Method_GetFunctionIndex(const RValue* method) {
  const auto* m = static_cast<const CScriptRef*>(method->pObj);
  if (m->script || m->function) {
    for (int32_t i = Script_Count() - 1; i >= 0; --i) {
      CScript* s = Script_Get(i);
      if (!s) continue;
      if (s->GetCode() ? s == m->script
                       : s->compiled && s->compiled->function.script && s->compiled->function.script == m->function)
        return SCRIPT_ID_BASE + i;
    }
    return -1;
  }
  if (m->builtin) {
    for (int32_t i = Function_Count() - 1; i >= 0; --i)
      if (Function_GetEntry(i)->function == m->builtin) return i;
  }
  return -1;
}

bool Method_CreateFromIndex(RValue* out, int32_t index) {
  if (index >= 0 && index < Function_Count()) {
    MakeBuiltinMethod(out, index, nullptr);
    return true;
  }
  if (index < SCRIPT_ID_BASE) return false;
  CScript* script = Script_Get(index - SCRIPT_ID_BASE);
  if (!script) return false;
  MakeScriptMethod(out, script, nullptr, nullptr);
  return true;
}

void F_MethodGetIndex(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (!JS_IsCallable(&args[0])) return;
  RValueAssignReal(&result, Method_GetFunctionIndex(&args[0]));
}

void F_MethodGetSelf(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (!JS_IsCallable(&args[0])) return;
  const RValue* bound = &static_cast<CScriptRef*>(args[0].pObj)->boundSelf;
  if (RValueKindOf(bound) != RVK_STRUCT || !bound->pObj) return;
  if (bound->pObj->objectKind == OBJECT_KIND_INSTANCE && g_MethodInstanceSeam && g_MethodInstanceSeam->id) {
    RValueAssignReal(&result, g_MethodInstanceSeam->id(bound->pObj));
    return;
  }
  RValueSet(&result, bound);
}

void F_MethodCall(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (argc < 2) return;
  if (args[1].kind != RVK_ARRAY) {
    Error_Raise("method_call : argument 1 must be an array");
    return;
  }
  const RefDynamicArrayOfRValue* a = args[1].pArray;
  const int64_t length = a ? a->length : 0;
  const int64_t offset = argc > 2 ? Arg_GetInt32(args, 2) : 0;
  const int64_t count = argc > 3 ? Arg_GetInt32(args, 3) : length;
  int64_t start = offset < 0 ? offset + length : offset;
  if (start > length) start = length;
  // Both would pass elements that are not there.
  if (start < 0 || (count < 0 && start >= length)) {
    Error_Raise("method_call : offset %d is outside the array of %d elements", static_cast<int32_t>(offset),
                static_cast<int32_t>(length));
    return;
  }
  int64_t n = 0;
  int64_t step = 1;
  if (count >= 0) {
    n = count < length - start ? count : length - start;
  } else {
    n = -count < start + 1 ? -count : start + 1;
    step = -1;
  }
  // Counted copies: the call may change the array while it runs.
  std::vector<RValue> values(static_cast<size_t>(n));
  std::vector<RValue*> pointers(static_cast<size_t>(n));
  struct Release {
    std::vector<RValue>& v;
    ~Release() {
      for (RValue& x : v) RValueDestroy(&x);
    }
  } release{values};
  for (int64_t k = 0; k < n; ++k) {
    values[static_cast<size_t>(k)].flags = 0;
    values[static_cast<size_t>(k)].kind = RVK_UNDEFINED;
  }
  for (int64_t k = 0; k < n; ++k) {
    RValueCopyConstruct(&values[static_cast<size_t>(k)], &a->items[start + k * step]);
    pointers[static_cast<size_t>(k)] = &values[static_cast<size_t>(k)];
  }
  VM_CallMethod(self, other, &result, static_cast<int>(n), &args[0], pointers.data());
}

void Method_FreeCache() {
  if (!s_MethodCache) return;
  for (int32_t i = 0; i < s_MethodCache->capacity; ++i)
    if (s_MethodCache->slots[i].hash > 0)
      GC_RemoveRootObject(static_cast<KXObjectBase*>(s_MethodCache->slots[i].value));
  IntHashMap_Delete(s_MethodCache);
  s_MethodCache = nullptr;
}

int32_t Method_CacheCount() { return s_MethodCache ? s_MethodCache->count : 0; }

// ---------------------------------------------------------------------------------------
// Weak references

void F_WeakRefCreate(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc != 1) {
    Error_Raise("incorrect number of arguments to weak_ref_create");
    return;
  }
  if (RValueKindOf(&args[0]) != RVK_STRUCT || !args[0].pObj) {
    Error_Raise("invalid argument passed to weak_ref_create");
    return;
  }
  KXObjectBase* target = args[0].pObj;
  auto* w = new CWeakRef();
  w->SetTarget(target);
  KXObjectBase::AddWeakRef(target, w);
  SetStruct(result, w);
}

void F_WeakRefAlive(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc != 1) {
    Error_Raise("incorrect number of arguments to weak_ref_alive");
    return;
  }
  const RValue* v = &args[0];
  if (RValueKindOf(v) != RVK_STRUCT || !v->pObj || v->pObj->objectKind != OBJECT_KIND_WEAKREF) return;
  RValueAssignBool(&result, static_cast<CWeakRef*>(v->pObj)->target != nullptr);
}

void F_WeakRefAnyAlive(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc < 1 || argc > 3) {
    Error_Raise("incorrect number of arguments to weak_ref_any_alive");
    return;
  }
  if (RValueKindOf(&args[0]) != RVK_ARRAY) {
    Error_Raise("first argument to weak_ref_any_alive is not an array");
    return;
  }
  const RefDynamicArrayOfRValue* a = args[0].pArray;
  if (!a) {
    Error_Raise("array passed to weak_ref_any_alive is invalid");
    return;
  }
  const int64_t length = a->length;
  const int64_t offset = argc > 1 ? Arg_GetInt32(args, 1) : 0;
  const int64_t wanted = argc > 2 ? Arg_GetInt32(args, 2) : length;
  const int64_t start = offset > 0 ? offset : 0;
  if (start >= length) return;
  const int64_t count = offset + wanted < length ? wanted + (offset < 0 ? offset : 0) : length - start;
  if (count <= 0) return;
  enum { kNone, kAlive, kNotWeak } state = kNone;
  for (int64_t i = start; i < start + count && i < a->length; ++i) {
    const RValue* e = &a->items[i];
    if (RValueKindOf(e) != RVK_STRUCT || !e->pObj || e->pObj->objectKind != OBJECT_KIND_WEAKREF) {
      state = kNotWeak;
    } else if (state == kNone && static_cast<const CWeakRef*>(e->pObj)->target) {
      state = kAlive;
    }
  }
  if (state != kNotWeak) RValueAssignBool(&result, state == kAlive);
}
