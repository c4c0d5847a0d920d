// Test helpers: values of every kind, and what Error_Raise reported while running some code.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"

namespace testvalues {

inline RValue Make(uint32_t kind, int64_t payload = 0) {
  RValue v;
  std::memset(&v, 0, sizeof v);
  v.v64 = payload;
  v.kind = kind;
  return v;
}
inline RValue Num(double d) {
  RValue v = Make(RVK_NUMBER);
  v.val = d;
  return v;
}
inline RValue Bool(double d) {
  RValue v = Make(RVK_BOOL);
  v.val = d;
  return v;
}
inline RValue I32(int32_t i) {
  RValue v = Make(RVK_INT32);
  v.v32 = i;
  return v;
}
inline RValue I64(int64_t i) { return Make(RVK_INT64, i); }
inline RValue Ref(int32_t id) {
  RValue v = Make(RVK_REF);
  v.v32 = id;
  return v;
}
inline RValue Ptr(const void* p) {
  RValue v = Make(RVK_PTR);
  v.ptr = const_cast<void*>(p);
  return v;
}
inline RValue Obj(KXObjectBase* o) {
  RValue v = Make(RVK_STRUCT);
  v.pObj = o;
  return v;
}

// Owns what the values of one test hold: string records, arrays and objects. It stands in
// for the collector, so tests that free objects through the collector's table do not use it.
class Values {
 public:
  Values() = default;
  Values(const Values&) = delete;
  Values& operator=(const Values&) = delete;
  ~Values() {
    for (RValue& s : strings_) RValueDestroy(&s);
    for (RefDynamicArrayOfRValue* a : arrays_) {
      for (int32_t i = 0; i < a->length; ++i) {
        if (RValueKindOf(&a->items[i]) == RVK_ARRAY) a->items[i].kind = RVK_UNDEFINED;  // freed here too
      }
      Delete(a);
    }
    for (KXObjectBase* o : objects_) Delete(o);
  }

  RValue Str(const char* text) {
    RValue v = Make(RVK_UNDEFINED);
    RValueSetString(&v, text);  // null text: a record without text
    strings_.push_back(v);
    return v;
  }
  RValue Array(std::vector<RValue> items) {
    RefDynamicArrayOfRValue* a = Array_CreateEmpty();
    arrays_.push_back(a);
    Array_SetLength(a, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValueCopyConstruct(&a->items[i], &items[i]);
    RValue v = Make(RVK_ARRAY);
    v.pArray = a;
    return v;
  }
  KXObjectBase* Object(int32_t objectKind = OBJECT_KIND_STRUCT) {
    KXObjectBase* o = new KXObjectBase(0, RVK_UNSET);
    o->objectKind = objectKind;
    objects_.push_back(o);
    return o;
  }

 private:
  static void Delete(KXObjectBase* o) {
    if (o->gcSlot >= 0) GCObjectSlots_Free(o->gcSlot);  // the table must not keep it
    delete o;
  }
  std::vector<RValue> strings_;
  std::vector<RefDynamicArrayOfRValue*> arrays_;
  std::vector<KXObjectBase*> objects_;
};

// The message Error_Raise threw while f ran, or "" when it threw nothing.
inline std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const KXTSLException& e) {
    const RefString* s = e.value.pRefString;
    return RValueKindOf(&e.value) == RVK_STRING && s && s->text ? s->text : "<no text>";
  }
  return "";
}

// Runs f with errors suppressed and tells whether a report was made.
inline bool ReportedQuietly(const std::function<void()>& f) {
  g_ErrorsSuppressed = true;
  g_ErrorOccurred = false;
  f();
  bool reported = g_ErrorOccurred;
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
  return reported;
}

}  // namespace testvalues
