// Reading and writing the sequence classes' accessor properties as scripts do, and calling
// their built-ins, inside the collector world.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/property.h"
#include "engine/core/scratch.h"
#include "engine/platform/console.h"
#include "tests/anim/anim_test_world.h"

namespace animtest {

inline RValue Num(double d) {
  RValue v{};
  RValueFromReal(&v, d);
  return v;
}

// Strings made by a test, released when it ends (ScriptWorld::TearDown).
inline std::vector<RValue>& HeldStrings() {
  static std::vector<RValue> held;
  return held;
}

// A string value the test may pass around freely: the held copy owns it.
inline RValue Str(const char* text) {
  RValue v{};
  RValueInitString(&v, text);
  HeldStrings().push_back(v);
  return v;
}

inline RValue Obj(KXObjectBase* o) {
  RValue v{};
  v.pObj = o;
  v.kind = RVK_STRUCT;
  return v;
}

// An array of values (objects, numbers); released by the world's collections.
inline RValue Array(std::initializer_list<RValue> items) {
  RValue v{};
  v.pArray = Array_CreateEmpty();
  v.kind = RVK_ARRAY;
  Array_SetLength(v.pArray, static_cast<int32_t>(items.size()));
  int32_t i = 0;
  for (const RValue& item : items) RValueAssign(&v.pArray->items[i++], &item);
  return v;
}

// The debug console's lines while it lives.
class DebugLines {
 public:
  DebugLines() : previous_(g_DebugConsole) { g_DebugConsole = &console_; }
  ~DebugLines() { g_DebugConsole = previous_; }
  std::string Text() const { return console_.Text() ? console_.Text() : ""; }

 private:
  TErrStreamConsole console_;
  tagIConsole* previous_;
};

class ScriptWorld : public AnimWorld {
 protected:
  void TearDown() override {
    for (RValue& v : HeldStrings()) RValueDestroy(&v);
    HeldStrings().clear();
    SequenceManager_ClearInstances();
    ScratchArena_Reset();
    AnimWorld::TearDown();
  }
  static RValue* Slot(KXObjectBase* o, const char* name) {
    RValue* slot = o->FindHashedVariable(gctest::Id(name));
    if (!slot && o->prototype) slot = o->prototype->FindHashedVariable(gctest::Id(name));
    return slot && RValueIsProperty(slot) ? slot : nullptr;
  }
  // The text a write raises, or "".
  static std::string Set(KXObjectBase* o, const char* name, const RValue& v, int64_t index = ARRAY_INDEX_WHOLE) {
    RValue* slot = Slot(o, name);
    if (!slot) return std::string("no property ") + name;
    try {
      Property_Set(slot->pObj, o, &v, index);
    } catch (const KXTSLException& e) {
      return e.Message() ? e.Message() : "?";
    }
    return "";
  }
  // The text a read raises, or "" with the value in *out.
  static std::string Read(KXObjectBase* o, const char* name, RValue* out, int64_t index = ARRAY_INDEX_WHOLE) {
    RValue* slot = Slot(o, name);
    if (!slot) return std::string("no property ") + name;
    out->kind = RVK_UNDEFINED;
    try {
      Property_Get(slot->pObj, o, out, index);
    } catch (const KXTSLException& e) {
      return e.Message() ? e.Message() : "?";
    }
    return "";
  }
  static double Number(KXObjectBase* o, const char* name, int64_t index = ARRAY_INDEX_WHOLE) {
    RValue v{};
    const std::string raised = Read(o, name, &v, index);
    EXPECT_EQ(raised, "") << name;
    EXPECT_TRUE(RValueKindOf(&v) == RVK_NUMBER || RValueKindOf(&v) == RVK_BOOL) << name;
    const double d = v.val;
    RValueDestroy(&v);
    return d;
  }
  // The objects of an array read (null for an element that is not an object).
  static std::vector<KXObjectBase*> Objects(KXObjectBase* o, const char* name) {
    RValue v{};
    EXPECT_EQ(Read(o, name, &v), "") << name;
    std::vector<KXObjectBase*> out;
    if (RValueKindOf(&v) == RVK_ARRAY)
      for (int32_t i = 0; i < v.pArray->length; ++i)
        out.push_back(RValueKindOf(&v.pArray->items[i]) == RVK_STRUCT ? v.pArray->items[i].pObj : nullptr);
    RValueDestroy(&v);
    return out;
  }
  static std::vector<double> Numbers(KXObjectBase* o, const char* name) {
    RValue v{};
    EXPECT_EQ(Read(o, name, &v), "") << name;
    std::vector<double> out;
    if (RValueKindOf(&v) == RVK_ARRAY)
      for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].val);
    RValueDestroy(&v);
    return out;
  }
};

}  // namespace animtest
