// CScriptRef: construction and freeing of method objects, their shared prototype and calls.
#include "engine/core/script_ref.h"

#include <cstddef>

#include "engine/core/exception.h"
#include "engine/core/gc.h"

MethodRunBytecodeFn g_MethodRunBytecode = nullptr;

namespace {

KXObjectBase* s_MethodPrototype = nullptr;

void InitUnset(RValue* v) {
  v->flags = 0;
  RValueInitUnset(v);
}

// Keeps the write-owner stack balanced when a call throws.
struct WriteOwnerScope {
  explicit WriteOwnerScope(KXObjectBase* owner) { GC_PushWriteOwner(owner); }
  ~WriteOwnerScope() { GC_PopWriteOwner(); }
  WriteOwnerScope(const WriteOwnerScope&) = delete;
  WriteOwnerScope& operator=(const WriteOwnerScope&) = delete;
};

}  // namespace

KXObjectBase* Method_GetPrototype() {
  if (!s_MethodPrototype) {
    s_MethodPrototype = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    s_MethodPrototype->className = "[[Method]]";
    GC_AddRootObject(s_MethodPrototype);
  }
  return s_MethodPrototype;
}

CScriptRef::CScriptRef() : KXObjectBase(0, RVK_UNSET) {
  InitUnset(&staticValue);
  InitUnset(&boundSelf);
  KXObjectBase_Register(this, OBJECT_KIND_METHOD);
  prototype = Method_GetPrototype();
  GC_WriteBarrier(this, prototype);
}

CScriptRef::~CScriptRef() {
  RValueDestroy(&staticValue);
  RValueDestroy(&boundSelf);
}

void CScriptRef::Free(bool keepSmallMap) {
  PreFree();
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void CScriptRef::FreeForGeneration(int32_t /*flag*/, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

int Method_Invoke(KXObjectBase* self, KXObjectBase* other, RValue* result, CScriptRef* method,
                  int argc, RValue* values) {
  if (RValueKindOf(&method->boundSelf) == RVK_STRUCT) self = method->boundSelf.pObj;
  if (method->script) {
    if (g_MethodRunBytecode) g_MethodRunBytecode(self, other, result, method, argc, values);
  } else if (method->builtin) {
    WriteOwnerScope owner(self);
    method->builtin(*result, self, other, argc, values);
  } else if (method->function) {
    WriteOwnerScope owner(self);
    RValue* small[8];
    RValue** pointers = argc <= 8 ? small : new RValue*[static_cast<size_t>(argc)];
    for (int i = 0; i < argc; ++i) pointers[i] = &values[i];
    struct Release {  // frees a large pointer array even when the call throws
      RValue** p;
      RValue** small;
      ~Release() {
        if (p != small) delete[] p;
      }
    } release{pointers, small};
    method->function(self, other, result, argc, pointers);
  }
  return g_ExceptionUnwinding ? 2 : 0;
}
