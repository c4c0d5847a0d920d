// The "@@...@@" intrinsics and their registrar: literals, self/other/global as values, new,
// typeof, instanceof, delete, the try-block entries and the test-failure built-ins.
#include "engine/core/intrinsics.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/vm.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/cell_pool.h"
#include "engine/core/code.h"
#include "engine/core/convert.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/exception_builtins.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/hash_map.h"
#include "engine/core/js_number.h"
#include "engine/core/js_object.h"
#include "engine/core/js_value.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/core/struct_object.h"
#include "engine/core/value_text.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/core/with_iter.h"
#include "engine/platform/console.h"

namespace {

void Fresh(RValue* v, uint32_t kind) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = kind;
}

void SetStruct(RValue& result, KXObjectBase* object) {
  RValueDestroy(&result);
  Fresh(&result, RVK_STRUCT);
  result.pObj = object;
}

struct Held {
  RValue v;
  Held() { Fresh(&v, RVK_UNDEFINED); }
  ~Held() { RValueDestroy(&v); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

struct OwnerScope {
  explicit OwnerScope(KXObjectBase* o) { GC_PushWriteOwner(o); }
  ~OwnerScope() { GC_PopWriteOwner(); }
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;
};

bool IsMethodObject(const KXObjectBase* o) { return o && o->objectKind == OBJECT_KIND_METHOD; }

const RValue* Argument(int argc, RValue* args, int n) {
  static const RValue kUndefined = {{0}, 0, RVK_UNDEFINED};
  return n < argc ? &args[n] : &kUndefined;
}

// The text of a value as the debug and failure built-ins print it; a memory manager block.
char* PrintedText(const RValue* v) {
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  RValueAppendText(&write, &start, &capacity, v);
  return start;
}

struct Block {
  char* p = nullptr;
  ~Block() { VN_FREE(p); }
};

// The global named like a script (without the script prefix); made a method of the script,
// unbound, when the global does not exist yet.
bool ScriptConstructor(int32_t id, RValue* out) {
  const char* name = Script_GetName(id);
  if (!Script_Exists(id) || !g_GlobalObject) return false;
  const int32_t variable = VarName_FindOrAdd(name);
  if (RValue* slot = g_GlobalObject->FindHashedVariable(variable); slot && RValueKindOf(slot) != RVK_UNSET) {
    RValueCopyConstruct(out, slot);
    return true;
  }
  if (!VM_MakeMethodFromIndex(out, id)) return false;
  RValue* slot = g_GlobalObject->GetVariableSlot(variable);
  if (slot) {
    OwnerScope owner(g_GlobalObject);
    RValueAssign(slot, out);
    slot->flags = PROPERTY_DATA;
  }
  return true;
}

// The method's bound self for the duration of a constructor call, put back however it ends.
class BindScope {
 public:
  BindScope(CScriptRef* method, KXObjectBase* object) : method_(method) {
    saved_ = method->boundSelf;  // the reference moves into saved_
    Fresh(&method->boundSelf, RVK_STRUCT);
    method->boundSelf.pObj = object;
    GC_WriteBarrier(method, object);
  }
  ~BindScope() {
    RValueDestroy(&method_->boundSelf);
    method_->boundSelf = saved_;
  }
  BindScope(const BindScope&) = delete;
  BindScope& operator=(const BindScope&) = delete;

 private:
  CScriptRef* method_;
  RValue saved_;
};

void ArgumentPointers(RValue** out, int argc, RValue* args) {
  for (int i = 0; i < argc; ++i) out[i] = &args[i];
}

void F_This(RValue& result, KXObjectBase* self, KXObjectBase*, int, RValue*) { SetStruct(result, self); }
void F_Other(RValue& result, KXObjectBase*, KXObjectBase* other, int, RValue*) { SetStruct(result, other); }
void F_Global(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { SetStruct(result, g_GlobalObject); }

void F_Null(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  RValueDestroy(&result);
  Fresh(&result, RVK_NULL);
}

void F_NullObject(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { SetStruct(result, nullptr); }

void F_GetInstance(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  SetStruct(result, Target_FirstInstance(self, other, Argument(argc, args, 0)));
}

// Built-ins borrow their arguments: the value is the caller's to release, so only this
// call's view of it is cleared.
void F_Delete(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc > 0) Fresh(&args[0], RVK_UNDEFINED);
  RValueDestroy(&result);
  Fresh(&result, RVK_UNDEFINED);
}

void F_Print(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc < 1) return;
  Block text;
  text.p = PrintedText(&args[0]);
  g_DebugConsole->Output("%s", text.p ? text.p : "");
}

void F_Fail(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Block text;
  if (argc > 0) text.p = PrintedText(&args[0]);
  Error_Raise("%s", text.p ? text.p : "");
}


void F_NewObject(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueDestroy(&result);
  Object_New(&result);
  KXObjectBase* o = result.pObj;
  for (int i = 0; i + 1 < argc; i += 2) {
    if (RValueKindOf(&args[i]) != RVK_STRING || !args[i].pRefString || !args[i].pRefString->text) continue;
    o->AddRValue(args[i].pRefString->text, &args[i + 1], PROPERTY_DATA);
  }
}

void F_NewProperty(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  SetStruct(result, Accessor_Create(Argument(argc, args, 1), Argument(argc, args, 0)));
}

void F_CopyStatic(RValue&, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  if (argc < 1 || !self || !self->prototype) return;
  int32_t id = RValueToInt32(&args[0]);
  if (id >= SCRIPT_ID_BASE) id -= SCRIPT_ID_BASE;
  CScript* script = Script_Get(id);
  CCode* code = script ? script->GetCode() : nullptr;  // compiled scripts have none
  if (!code || !code->functionObject) return;
  self->prototype->prototype = code->functionObject;
  GC_WriteBarrier(self->prototype, code->functionObject);
}

void MethodToString(RValue& result, KXObjectBase* self, KXObjectBase*, int, RValue*) {
  RValueDestroy(&result);
  Fresh(&result, RVK_UNDEFINED);
  Function_ToString(&result, self);
}

// A shared prototype that got its "toString" member from the registration, and the member's id.
struct BoundMember {
  KXObjectBase* prototype;
  int32_t id;
};
BoundMember s_BoundToString[2] = {{nullptr, -1}, {nullptr, -1}};

// A "toString" member for a shared prototype that has none yet; *bound keeps the prototype
// when the member is made here.
void BindToString(KXObjectBase* prototype, TSLBuiltinFn fn, BoundMember* bound) {
  const int32_t id = VarName_FindOrAdd("toString");
  RValue* own = prototype->FindHashedVariable(id);
  if (own && RValueKindOf(own) != RVK_UNSET) return;
  prototype->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;
  prototype->AddObject("toString", Function_CreateNativeObject(fn, 0, false), PROPERTY_HIDDEN);
  *bound = {prototype, id};
}

// The shared prototypes and the members registering gives them, keyed by the current name ids.
void BindPrototypes() {
  Object_GetPrototype();
  ReferenceError_GetPrototype();
  BindToString(Struct_GetObjectPrototype(), Struct_ToTextBuiltin, &s_BoundToString[0]);
  BindToString(Method_GetPrototype(), MethodToString, &s_BoundToString[1]);
}

// The prototype outlives the run but the member's key is an id of the run's name table, so
// the member goes with the table; the next registration binds a fresh one.
void UnbindToString(const BoundMember& bound) {
  KXObjectBase* prototype = bound.prototype;
  IntHashMap* map = prototype->variables;
  RValue* cell = prototype->FindHashedVariable(bound.id);
  if (!cell) return;
  IntHashMap_Remove(map, bound.id);
  RValueDestroy(cell);
  ValueCell_Release(cell);
  if (map->count == 0) {
    IntHashMap_Delete(map);
    prototype->variables = nullptr;
  }
}

}  // namespace

const char* TypeOf_Name(const RValue* value) {
  switch (RValueKindOf(value)) {
    case RVK_NUMBER:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_REF:
      return "number";
    case RVK_STRING:
      return "string";
    case RVK_UNDEFINED:
    case RVK_UNSET:
      return "undefined";
    case RVK_STRUCT:
      return IsMethodObject(value->pObj) ? "function" : "object";
    case RVK_NULL:
      return "object";
    case RVK_BOOL:
      return "boolean";
    default:
      return "[[unknown]]";
  }
}

void F_TypeOf(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueDestroy(&result);
  result.flags = 0;
  RValueInitString(&result, TypeOf_Name(Argument(argc, args, 0)));
}

void F_NewTSLArray(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  // No copy-on-write owner while the array is filled: the elements are stored in place.
  struct SelfScope {
    KXObjectBase* saved = g_CurrentSelf;
    ~SelfScope() { g_CurrentSelf = saved; }
  } selfScope;
  g_CurrentSelf = nullptr;
  OwnerScope owner(self);
  RefDynamicArrayOfRValue* array = Array_CreateEmpty();  // its one reference is the result's
  RValueDestroy(&result);
  Fresh(&result, RVK_ARRAY);
  result.pArray = array;
  if (argc <= 0) return;
  if (!Array_SetLength(array, argc)) {
    Error_Raise("Out of memory growing array to %d elements", argc);
    return;
  }
  for (int i = argc - 1; i >= 0; --i) RValueAssign(&array->items[i], &args[i]);
}

void F_NewTSLObject(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  Held created;
  Object_New(&created.v);
  KXObjectBase* object = created.v.pObj;
  const RValue* given = Argument(argc, args, 0);
  Held constructor;
  const uint32_t kind = RValueKindOf(given);
  if (kind == RVK_UNSET) {
    VM_ThrowReferenceError("Trying to find a constructor which does not exist");
    return;
  }
  bool found = false;
  if (kind != RVK_STRUCT && RValueKindIn(given->kind, RVK_SET_NUMERIC)) {
    const int64_t id = RValueToInt64(given);
    if (id >= SCRIPT_ID_BASE && id <= INT32_MAX) found = ScriptConstructor(static_cast<int32_t>(id), &constructor.v);
  }
  if (!found) RValueCopyConstruct(&constructor.v, given);
  if (RValueKindOf(&constructor.v) != RVK_STRUCT || !IsMethodObject(constructor.v.pObj)) {
    Error_Raise("Trying to construct something that isn't a function");
    return;
  }
  auto* method = static_cast<CScriptRef*>(constructor.v.pObj);
  if (method->functionObject) {
    object->prototype = method->functionObject;
    GC_WriteBarrier(object, object->prototype);
  }
  OwnerScope owner(object);
  if (method->script) {
    const char* name = static_cast<CScript*>(method->script)->name;
    object->className = name;
    if (object->prototype) object->prototype->className = name;
  }
  if (!(method->objFlags & OBJFLAG_CONSTRUCTOR)) {
    Error_Raise("target function for 'new' must be a constructor");
    return;
  }
  BindScope bind(method, object);
  const int count = argc > 1 ? argc - 1 : 0;
  RValue** pointers = count > 0 ? static_cast<RValue**>(VN_ALLOC(static_cast<size_t>(count) * sizeof(RValue*))) : nullptr;
  struct Free {
    RValue** p;
    ~Free() { VN_FREE(p); }
  } release{pointers};
  if (count > 0 && !pointers) {
    Error_Raise("Out of memory calling a constructor with %d arguments", count);
    return;
  }
  if (count > 0) ArgumentPointers(pointers, count, args + 1);
  Held ignored;
  VM_CallMethod(object, self, &ignored.v, count, &constructor.v, pointers);
  RValueDestroy(&result);
  result = created.v;  // the new struct is the result
  Fresh(&created.v, RVK_UNDEFINED);
}

void F_New(RValue& result, KXObjectBase*, KXObjectBase* other, int argc, RValue* args) {
  const RValue* given = Argument(argc, args, 0);
  const uint32_t kind = RValueKindOf(given);
  if (kind == RVK_STRUCT && IsMethodObject(given->pObj) && static_cast<CScriptRef*>(given->pObj)->constructHook) {
    KXObjectBase* function = given->pObj;
    auto hook = reinterpret_cast<ConstructHook>(static_cast<CScriptRef*>(function)->constructHook);
    OwnerScope owner(function);
    RValueDestroy(&result);
    Fresh(&result, RVK_UNDEFINED);
    hook(&result, function, other, argc > 0 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
    return;
  }
  if (kind == RVK_UNSET) {
    VM_ThrowReferenceError("Trying to find a constructor which does not exist");
  } else if (kind == RVK_STRUCT && IsMethodObject(given->pObj)) {
    Error_Raise("Trying to construct something that does not have a constructor");
  } else if (kind == RVK_STRUCT) {
    Error_Raise("Trying to construct something that isn't a function");
  } else {
    Error_Raise("Trying to construct something which isn't an object");
  }
}

void F_InstanceOf(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  const RValue* right = Argument(argc, args, 0);
  const RValue* left = Argument(argc, args, 1);
  if (RValueKindOf(left) == RVK_UNSET) return VM_ThrowReferenceError("lhs of instanceof does not exist");
  if (RValueKindOf(right) == RVK_UNSET) return VM_ThrowReferenceError("rhs of instanceof does not exist");
  RValueDestroy(&result);
  Fresh(&result, RVK_BOOL);
  result.val = 0.0;
  if (RValueKindOf(right) != RVK_STRUCT) {
    Error_Raise("Trying to look for instances of something which isn't an object");
    return;
  }
  KXObjectBase* function = right->pObj;
  if (!function) return;
  if (!IsMethodObject(function)) {
    Error_Raise("Trying to find instances of something which isn't a function (2)");
    return;
  }
  void* hook = static_cast<CScriptRef*>(function)->hasInstanceHook;
  if (!hook) {
    Error_Raise("Trying to find instances of something which isn't a function (1)");
    return;
  }
  const int answer = reinterpret_cast<HasInstanceHook>(hook)(function, left);
  if (answer == 2) {
    Error_Raise("Left-hand side of instanceof is not an object");
    return;
  }
  result.val = answer == 1 ? 1.0 : 0.0;
}

KXObjectBase* Target_FirstInstance(KXObjectBase* self, KXObjectBase* other, const RValue* target) {
  WithIterator it;
  KXObjectBase* s = self;
  KXObjectBase* o = other;
  struct End {
    WithIterator* it;
    KXObjectBase** s;
    KXObjectBase** o;
    ~End() { VM_WithEnd(it, s, o); }
  };
  const int32_t count = VM_WithBegin(&it, &s, &o, target);
  End end{&it, &s, &o};
  return count > 0 ? s : nullptr;
}

void Method_FromFunction(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  const RValue* target = Argument(argc, args, 0);
  const RValue* function = Argument(argc, args, 1);
  KXObjectBase* bound = nullptr;
  if (RValueKindOf(target) == RVK_STRUCT) {
    bound = target->pObj;
  } else if (RValueKindOf(target) != RVK_UNDEFINED) {
    Error_Raise("%s :: argument 0 must be a struct or undefined", Builtin_CurrentName());
    return;
  }
  Held made;
  if (RValueKindOf(function) == RVK_STRUCT && IsMethodObject(function->pObj)) {
    const auto* from = static_cast<const CScriptRef*>(function->pObj);
    VM_NewMethodValue(&made.v);
    auto* m = static_cast<CScriptRef*>(made.v.pObj);
    m->script = from->script;
    m->builtin = from->builtin;
    m->function = from->function;
    m->name = from->name;
    m->objFlags |= from->objFlags & OBJFLAG_CONSTRUCTOR;
    m->functionObject = from->functionObject;
    if (m->functionObject) GC_WriteBarrier(m, m->functionObject);
  } else if (!RValueKindIn(function->kind, RVK_SET_NUMERIC) ||
             !VM_MakeMethodFromIndex(&made.v, RValueToInt64(function))) {
    Error_Raise("%s :: argument 1 is neither a method or a function", Builtin_CurrentName());
    return;
  }
  if (bound) {
    auto* m = static_cast<CScriptRef*>(made.v.pObj);
    RValueDestroy(&m->boundSelf);
    Fresh(&m->boundSelf, RVK_STRUCT);
    m->boundSelf.pObj = bound;
    GC_WriteBarrier(m, bound);
  }
  RValueDestroy(&result);
  result = made.v;
  Fresh(&made.v, RVK_UNDEFINED);
}

void Intrinsics_Register() {
  g_JSStructToNumber = JS_StructToNumber;
  g_ArgIsFunctionIndex = VM_IsFunctionIndex;
  // The library's cached `method` takes precedence when it is registered.
  if (!g_ArgMethodBuiltin) g_ArgMethodBuiltin = Method_FromFunction;
  BindPrototypes();

  Function_Add("@@NewTSLObject@@", F_NewTSLObject, 0);
  Function_Add("@@NewTSLArray@@", F_NewTSLArray, 0);
  Function_Add("@@This@@", F_This, 0);
  Function_Add("@@Global@@", F_Global, 0);
  Function_Add("@@try_hook@@", F_TryHook, 2);
  Function_Add("@@try_unhook@@", F_TryUnhook, 0);
  Function_Add("@@throw@@", F_Throw, 1);
  Function_Add("@@finish_catch@@", F_FinishCatch, 0);
  Function_Add("@@finish_finally@@", F_FinishFinally, 0);
  Function_Add("$PRINT", F_Print, 1);
  Function_Add("$FAIL", F_Fail, 1);
  Function_Add("$ERROR", F_Fail, 1);
  Function_Add("ERROR", F_Fail, 1);
  Function_Add("testFailed", F_Fail, 1);
  Function_Add("@@typeof@@", F_TypeOf, 1);
  Function_Add("@@new@@", F_New, 1);
  Function_Add("@@delete@@", F_Delete, 1);
  Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1);
  Function_Add("@@instanceof@@", F_InstanceOf, 2);
  Function_Add("@@Null@@", F_Null, 0);
  Function_Add("@@NullObject@@", F_NullObject, 0);
  Function_Add("@@Other@@", F_Other, 0);
  Function_Add("@@GetInstance@@", F_GetInstance, 1);
  Function_Add("@@GlobalScope@@", F_Global, 0);
  Function_Add("@@NewObject@@", F_NewObject, 0);
  Function_Add("@@NewProperty@@", F_NewProperty, 0);
  Function_Add("@@CopyStatic@@", F_CopyStatic, 1);
}

void Intrinsics_RebindPrototypes() {
  Intrinsics_Unregister();
  Object_ReleasePrototypes();
  BindPrototypes();
}

void Intrinsics_Unregister() {
  for (BoundMember& bound : s_BoundToString) {
    if (bound.prototype) UnbindToString(bound);
    bound = {nullptr, -1};
  }
}
