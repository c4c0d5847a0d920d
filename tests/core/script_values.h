// Test helpers for the object model and arrays: values, selves, and the text of a raised error.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/gc_deferred.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/struct_object.h"

namespace objtest {

inline RValue Blank(uint32_t kind = RVK_UNDEFINED) {
  RValue v;
  std::memset(&v, 0, sizeof v);
  v.kind = kind;
  return v;
}
inline RValue Num(double d) {
  RValue v = Blank();
  RValueFromReal(&v, d);
  return v;
}
inline RValue Str(const char* text) {
  RValue v = Blank();
  RValueInitString(&v, text);
  return v;
}
inline RValue StructOf(KXObjectBase* o) {
  RValue v = Blank(RVK_STRUCT);
  v.pObj = o;
  return v;
}
inline std::string Text(const RValue& v) {
  return RValueKindOf(&v) == RVK_STRING && v.pRefString && v.pRefString->text ? v.pRefString->text
                                                                              : "<not a string>";
}

// The message Error_Raise threw while running fn, or "" when nothing was raised.
inline std::string RaisedBy(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const KXTSLException& e) {
    return Text(e.value);
  }
  return "";
}

// Sets the current self for a scope.
class SelfScope {
 public:
  explicit SelfScope(KXObjectBase* self) : saved_(g_CurrentSelf) { g_CurrentSelf = self; }
  ~SelfScope() { g_CurrentSelf = saved_; }
  SelfScope(const SelfScope&) = delete;
  SelfScope& operator=(const SelfScope&) = delete;

 private:
  KXObjectBase* saved_;
};

// Stands in for the collector: every object a test leaves in the object table is freed at
// its end the way the collector thread frees a batch (strings and array counts through a
// deferred list, arrays deleted last), so nothing freed is touched again.
class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GC_GetRootContainer();  // shared objects made before the snapshot survive every test
    Method_GetPrototype();
    Struct_GetObjectPrototype();
    for (int32_t i = 0; i < GCObjectSlots_Capacity(); ++i)
      if (KXObjectBase* o = GCObjectSlots_Get(i)) before_.insert(o);
  }
  void TearDown() override {
    g_CurrentSelf = nullptr;
    g_ArrayCopyOnWrite = true;
    g_ErrorsSuppressed = false;
    g_ErrorOccurred = false;
    GCDeferredList list{};
    for (int32_t i = 0; i < GCObjectSlots_Capacity(); ++i) {
      KXObjectBase* o = GCObjectSlots_Get(i);
      if (!o || before_.count(o)) continue;
      o->PreFree();
      GCObjectSlots_Free(i);
      o->gcSlot = -1;
      const int32_t kind = o->objectKind;
      o->FreeForGeneration(0, &list);
      if (kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_PROPERTY_PAIR ||
          kind == OBJECT_KIND_ACCESSOR)
        delete o;  // only cleared: these kinds are recycled
    }
    GCDeferredList_Drain(&list);
    GCDeferredList_DeleteArrays(&list);
    GCDeferredList_Free(&list);
  }

 private:
  std::unordered_set<KXObjectBase*> before_;
};

}  // namespace objtest
