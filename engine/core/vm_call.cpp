// Calls from compiled code: built-ins by index, method values, script function objects and
// methods of compiled functions.
#include "engine/core/vm_call.h"

#include <cstring>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/compiled_game.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/core/struct_object.h"
#include "engine/core/vm.h"

namespace {

constexpr int kArgumentsOnStack = 32;
constexpr int32_t kCacheStart = 8;

IntHashMap* s_ScriptFunctions = nullptr;  // script index -> function object
PtrHashMap* s_FunctionScripts = nullptr;  // compiled function -> its CScript, or null

void MakeUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_UNDEFINED;
}

void MakeStruct(RValue* out, KXObjectBase* object) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = RVK_STRUCT;
  out->pObj = object;
}

bool IsMethodValue(const RValue* v) {
  return RValueKindOf(v) == RVK_STRUCT && v->pObj && v->pObj->objectKind == OBJECT_KIND_METHOD;
}

// Counted copies of a call's arguments, released however the call ends.
class ArgumentCopies {
 public:
  ArgumentCopies(RValue** args, int argc) : count_(argc) {
    values_ = argc <= kArgumentsOnStack ? onStack_ : static_cast<RValue*>(VN_ALLOC(static_cast<size_t>(argc) * sizeof(RValue)));
    if (!values_) {
      count_ = 0;
      return;
    }
    for (int i = 0; i < argc; ++i) {
      values_[i].flags = 0;
      RValueCopyConstruct(&values_[i], args[i]);
    }
  }
  ~ArgumentCopies() {
    for (int i = 0; i < count_; ++i) {
      RValueDestroy(&values_[i]);
      MakeUndefined(&values_[i]);
    }
    if (values_ != onStack_) VN_FREE(values_);
  }
  ArgumentCopies(const ArgumentCopies&) = delete;
  ArgumentCopies& operator=(const ArgumentCopies&) = delete;
  RValue* values() { return values_; }
  bool ok() const { return values_ != nullptr; }

 private:
  RValue onStack_[kArgumentsOnStack];
  RValue* values_;
  int count_;
};

struct HeldValue {  // a temporary released however the scope ends
  RValue v;
  HeldValue() { MakeUndefined(&v); }
  ~HeldValue() { RValueDestroy(&v); }
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;
};

CScript* ScriptOfFunction(TSLScriptFn function) {
  if (!s_FunctionScripts) s_FunctionScripts = PtrHashMap_Create(kCacheStart);
  const auto key = reinterpret_cast<uint64_t>(function);
  const int32_t hash = Hash_Pointer(reinterpret_cast<const void*>(function));
  if (PtrHashSlot* slot = PtrHashMap_Find(s_FunctionScripts, key, hash))
    return static_cast<CScript*>(slot->value);
  CScript* script = Script_FindByFunction(function);
  PtrHashMap_Insert(s_FunctionScripts, key, hash, script);
  return script;
}

}  // namespace

RValue* VM_CallBuiltIn(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc,
                       int32_t index, RValue** args) {
  if (argc < 0) argc = 0;
  RValue onStack[kArgumentsOnStack];
  RValue* copies = onStack;
  struct HeapCopies {
    RValue* p = nullptr;
    ~HeapCopies() { VN_FREE(p); }
  } heap;
  if (argc > kArgumentsOnStack) {
    heap.p = static_cast<RValue*>(VN_ALLOC(static_cast<size_t>(argc) * sizeof(RValue)));
    if (!heap.p) {
      Error_Raise("Out of memory calling a built-in with %d arguments", argc);
      return result;
    }
    copies = heap.p;
  }
  for (int i = 0; i < argc; ++i) std::memcpy(&copies[i], args[i], sizeof(RValue));  // borrowed
  if (RValueHoldsReference(result)) RValueFree(result);
  MakeUndefined(result);
  const CodeProfileRegion region(CODE_PROFILE_BUILTIN, static_cast<uint32_t>(index));
  const VMNoScopeCapture noCapture;  // compiled code's methods capture no interpreted frame
  Function_CallByIndex(index, *result, self, other, argc, copies);
  return result;
}

bool VM_IsFunctionIndex(int64_t index) {
  if (index >= 0 && index < Function_Count()) return true;
  return index >= SCRIPT_ID_BASE && index - SCRIPT_ID_BASE < INT32_MAX &&
         Script_Exists(static_cast<int32_t>(index - SCRIPT_ID_BASE));
}

bool VM_MakeMethodFromIndex(RValue* out, int64_t index) {
  MakeUndefined(out);
  if (index >= 0 && index < Function_Count()) {
    const BuiltinFunctionEntry* entry = Function_GetEntry(static_cast<int32_t>(index));
    VM_NewMethodValue(out);
    auto* m = static_cast<CScriptRef*>(out->pObj);
    m->builtin = entry->function;
    m->name = entry->name;
    return true;
  }
  if (!VM_IsFunctionIndex(index)) return false;
  CScript* script = Script_Get(static_cast<int32_t>(index - SCRIPT_ID_BASE));
  if (script->compiled && script->compiled->function.script) {
    VM_MakeMethod(out, script->compiled->function.script, nullptr);
  } else {
    VM_NewMethodValue(out);
    static_cast<CScriptRef*>(out->pObj)->script = script;
  }
  static_cast<CScriptRef*>(out->pObj)->name = Script_GetName(static_cast<int32_t>(index));
  return true;
}

RValue* VM_CallMethod(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc,
                      const RValue* method, RValue** args) {
  if (argc < 0) argc = 0;
  if (RValueKindIn(method->kind, RVK_SET_NUMERIC)) {
    const int64_t index = RValueToInt64(method);
    HeldValue temporary;
    if (!VM_MakeMethodFromIndex(&temporary.v, index)) {
      Error_Raise("attempting to call invalid function with script index %d", static_cast<int32_t>(index));
      return result;
    }
    return VM_CallMethod(self, other, result, argc, &temporary.v, args);
  }
  if (!IsMethodValue(method)) {
    Error_Raise("argument is not a method, unable to call");
    return result;
  }
  auto* m = static_cast<CScriptRef*>(method->pObj);
  if (RValueHoldsReference(result)) RValueFree(result);
  MakeUndefined(result);
  if (m->function) {
    KXObjectBase* target = RValueKindOf(&m->boundSelf) == RVK_STRUCT ? m->boundSelf.pObj : self;
    m->function(target, other, result, argc, args);
    return result;
  }
  ArgumentCopies copies(args, argc);
  if (!copies.ok()) {
    Error_Raise("Out of memory calling a method with %d arguments", argc);
    return result;
  }
  Method_Invoke(self, other, result, m, argc, copies.values());
  return result;
}

int Method_CallIfMethod(KXObjectBase* self, KXObjectBase* other, RValue* result, const RValue* value,
                        int argc, RValue* values) {
  if (!IsMethodValue(value)) return 1;
  return Method_Invoke(self, other, result, static_cast<CScriptRef*>(value->pObj), argc, values);
}

int Method_CallIfMethodOnSelf(KXObjectBase* self, RValue* result, const RValue* value, int argc,
                              RValue* values) {
  return Method_CallIfMethod(self, self, result, value, argc, values);
}

int32_t g_LastScriptFunctionId = -1;

KXObjectBase* VM_GetScriptFunction(int32_t id) {
  if (id < SCRIPT_ID_BASE) return nullptr;
  const int32_t index = id - SCRIPT_ID_BASE;
  if (!s_ScriptFunctions) s_ScriptFunctions = IntHashMap_Create(kCacheStart);
  if (IntHashSlot* slot = IntHashMap_Find(s_ScriptFunctions, index)) {
    g_LastScriptFunctionId = id;
    return static_cast<KXObjectBase*>(slot->value);
  }
  KXObjectBase* found = nullptr;
  if (CScript* script = Script_Get(index)) {
    found = script->GetFunctionObject("[[Method]]");
  } else {
    for (CCode* code = Code_ListHead(); code; code = code->next) {
      if (code->index == index) {
        found = code->GetFunctionObject();
        break;
      }
    }
  }
  if (found) {
    IntHashMap_Insert(s_ScriptFunctions, index, found);
    g_LastScriptFunctionId = id;
  }
  return found;
}

void VM_MakeMethod(RValue* out, TSLScriptFn function, KXObjectBase* boundSelf) {
  VM_NewMethodValue(out);
  auto* m = static_cast<CScriptRef*>(out->pObj);
  if (boundSelf) {
    m->boundSelf.v64 = 0;
    m->boundSelf.kind = RVK_STRUCT;
    m->boundSelf.pObj = boundSelf;
    GC_WriteBarrier(m, boundSelf);
  }
  m->function = function;
  CScript* script = function ? ScriptOfFunction(function) : nullptr;
  if (!script) return;
  if (static_cast<uint32_t>(script->codeIndex) & SCRIPT_CONSTRUCTOR_BIT) m->objFlags |= OBJFLAG_CONSTRUCTOR;
  m->functionObject = script->GetFunctionObject(script->name);
  GC_WriteBarrier(m, m->functionObject);
}

void VM_NewMethodValue(RValue* out) { MakeStruct(out, new CScriptRef()); }

void RValueNewStruct(RValue* out) {
  KXObjectBase* o = KXObjectBase_Alloc(CompiledGame_StructSlotCount(), RVK_UNSET, OBJECT_KIND_STRUCT, false);
  Struct_InitAsObject(o);
  MakeStruct(out, o);
}

char* VM_StrDup(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(VN_ALLOC(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void (*g_VMClearCachesHook)() = nullptr;

void VM_ClearCaches() {
  if (g_VMClearCachesHook) g_VMClearCachesHook();
  if (s_ScriptFunctions) IntHashMap_Delete(s_ScriptFunctions);
  if (s_FunctionScripts) PtrHashMap_Delete(s_FunctionScripts);
  s_ScriptFunctions = nullptr;
  s_FunctionScripts = nullptr;
  g_LastScriptFunctionId = -1;
}

RValue* KXObjectBase_CallGetVariable(KXObjectBase* object, int32_t id) { return object->GetVariable(id); }
RValue* KXObjectBase_CallGetOwnVariable(KXObjectBase* object, int32_t id) {
  return object->GetOwnVariable(id);
}

void* ReturnFirstField(const void* record) { return *static_cast<void* const*>(record); }

void EmptyEventBody(KXObjectBase*, KXObjectBase*) {}
