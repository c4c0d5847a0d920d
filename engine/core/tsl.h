// The small C++ layer compiled game functions are written with: scope guards for the frame,
// the current self, locals, `with` and write owners, and helpers for calls and variables.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/hash_map.h"
#include "engine/core/object.h"
#include "engine/core/operators.h"
#include "engine/core/rvalue.h"
#include "engine/core/stack_trace.h"
#include "engine/core/tsl_function.h"
#include "engine/core/variables.h"
#include "engine/core/vm_call.h"
#include "engine/core/with_iter.h"

namespace tsl {

// First local of every compiled function: pushes its stack-trace frame and makes self the
// current self; both are put back however the function ends, an exception included.
class Frame {
 public:
  Frame(const char* name, KXObjectBase* self) {
    CurrentSelf_Get(&saved_);
    PushStackFrame(&frame_, name, 0);
    g_CurrentSelf = self;
  }
  ~Frame() {
    PopStackFrame(&frame_);
    CurrentSelf_Restore(saved_);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  void Line(int32_t line) { frame_.line = line; }  // before each statement

 private:
  ScriptStackFrame frame_;
  KXObjectBase* saved_;
};

// A local value: starts undefined and is released however the function ends.
struct Value {
  RValue v;

  Value() { Clear(); }
  explicit Value(double d) {
    v.flags = 0;
    RValueFromReal(&v, d);
  }
  explicit Value(const char* text) {
    v.flags = 0;
    RValueInitString(&v, text);
  }
  ~Value() { RValueDestroy(&v); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  void Set(const RValue* from) { RValueAssign(&v, from); }
  void Set(double d) { RValueAssignReal(&v, d); }
  void Clear() {
    v.v64 = 0;
    v.flags = 0;
    v.kind = RVK_UNDEFINED;
  }
};

// The start of a compiled script's body: its result begins undefined, and the script's function
// object is made on first use (ownId: its own FunctionRef's id).
inline void BeginScript(RValue* result, int32_t ownId = -1) {
  result->v64 = 0;
  result->flags = 0;
  result->kind = RVK_UNDEFINED;
  if (ownId >= 0 && ownId != g_LastScriptFunctionId) VM_GetScriptFunction(ownId);
}

// Stores with object pushed as the write owner for the scope.
class WriteOwner {
 public:
  explicit WriteOwner(KXObjectBase* object) { GC_PushWriteOwner(object); }
  ~WriteOwner() { GC_PopWriteOwners(1); }
  WriteOwner(const WriteOwner&) = delete;
  WriteOwner& operator=(const WriteOwner&) = delete;
};

// Reads of other objects' variables that fail without a message; g_ErrorOccurred tells.
class Quiet {
 public:
  Quiet() : saved_(g_ErrorsSuppressed) {
    g_ErrorsSuppressed = true;
    g_ErrorOccurred = false;
  }
  ~Quiet() { g_ErrorsSuppressed = saved_; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  bool saved_;
};

// A `with` statement: the body runs count() > 0 times, for as long as Next() is true.
//   tsl::With w(self, other, &target);
//   if (w.count() > 0) do { ...body... } while (w.Next());
// self and other are the function's own; they are put back however the statement ends.
class With {
 public:
  With(KXObjectBase*& self, KXObjectBase*& other, const RValue* target) : self_(self), other_(other) {
    count_ = VM_WithBegin(&it_, &self_, &other_, target);
  }
  ~With() { VM_WithEnd(&it_, &self_, &other_); }
  With(const With&) = delete;
  With& operator=(const With&) = delete;

  int32_t count() const { return count_; }
  bool Next() { return VM_WithNext(&it_, &self_, &other_); }

 private:
  WithIterator it_;
  KXObjectBase*& self_;
  KXObjectBase*& other_;
  int32_t count_;
};

using Args = std::initializer_list<RValue*>;

inline RValue** Pointers(Args args) { return const_cast<RValue**>(args.begin()); }
inline int Count(Args args) { return static_cast<int>(args.size()); }

// Built-in `index` (a FunctionRef's id) with borrowed arguments.
inline RValue* CallBuiltin(int32_t index, KXObjectBase* self, KXObjectBase* other, RValue* result, Args args = {}) {
  return VM_CallBuiltIn(self, other, result, Count(args), index, Pointers(args));
}
// Another compiled script, called directly.
inline RValue* CallScript(TSLScriptFn script, KXObjectBase* self, KXObjectBase* other, RValue* result,
                          Args args = {}) {
  return script(self, other, result, Count(args), Pointers(args));
}
// A method value, or a number naming a built-in or a script.
inline RValue* CallMethod(const RValue* method, KXObjectBase* self, KXObjectBase* other, RValue* result,
                          Args args = {}) {
  return VM_CallMethod(self, other, result, Count(args), method, Pointers(args));
}

// A script argument, or null past the ones given.
inline RValue* Arg(int argc, RValue** args, int n) { return n < argc ? args[n] : nullptr; }

// Variables of one object by id (a VariableRef's id): built-in ids go through their getters and
// setters, named ids to the object's slots.
inline bool IsBuiltinId(int32_t id) { return id >= 0 && id < BUILTIN_VARIABLE_ID_LIMIT; }

// The variable to read: own, else along the prototype chain (a missing one is made).
inline RValue* Read(KXObjectBase* object, int32_t id) { return KXObjectBase_CallGetVariable(object, id); }
// The object's own variable, made when missing; store into it under a WriteOwner.
inline RValue* Slot(KXObjectBase* object, int32_t id) { return KXObjectBase_CallGetOwnVariable(object, id); }

// Copies the variable's value into out.
inline void Load(KXObjectBase* object, int32_t id, RValue* out) {
  if (IsBuiltinId(id)) {
    Variable_GetSelf(object, id, ARRAY_INDEX_WHOLE, out, false, false);
    return;
  }
  if (RValue* slot = Read(object, id)) RValueAssign(out, slot);
}
// Stores value into the variable with the object as write owner.
inline void Store(KXObjectBase* object, int32_t id, const RValue* value) {
  if (IsBuiltinId(id)) {
    Variable_SetSelf(object, id, ARRAY_INDEX_WHOLE, value);
    return;
  }
  WriteOwner owner(object);
  if (RValue* slot = Slot(object, id)) RValueAssign(slot, value);
}

// The object's own variable when it already holds a plain number; else null. A number is never
// a property and needs no write owner, so it can be read and written where it is.
inline RValue* OwnNumber(KXObjectBase* object, int32_t id) {
  RValue* v = nullptr;
  if (object->slots && id >= 0 && id < object->slotCount) {
    v = &object->slots[id];
  } else if (object->variables) {
    IntHashSlot* cell = IntHashMap_Find(object->variables, id);
    if (!cell) return nullptr;
    v = static_cast<RValue*>(cell->value);
  }
  return v && RValueIsNumber(v) ? v : nullptr;
}

// object.id = object.id <op> right, as Load, the binary operator and Store do it, in one step:
// a number variable with a number on the right is changed in place after one lookup.
enum class MemberOp { kAdd, kSub, kMul, kDiv };

template <MemberOp op>
inline void UpdateMember(KXObjectBase* object, int32_t id, const RValue* right) {
  if (!IsBuiltinId(id) && RValueIsNumber(right)) {
    if (RValue* v = OwnNumber(object, id)) {
      if constexpr (op == MemberOp::kAdd) v->val += right->val;
      if constexpr (op == MemberOp::kSub) v->val -= right->val;
      if constexpr (op == MemberOp::kMul) v->val *= right->val;
      if constexpr (op == MemberOp::kDiv) v->val /= right->val;
      return;
    }
  }
  Value current, next;
  Load(object, id, &current.v);
  if constexpr (op == MemberOp::kAdd) next.v = RValueAdd(&current.v, right);
  if constexpr (op == MemberOp::kSub) next.v = RValueSub(&current.v, right);
  if constexpr (op == MemberOp::kMul) next.v = RValueMul(&current.v, right);
  if constexpr (op == MemberOp::kDiv) next.v = RValueDiv(&current.v, right);
  Store(object, id, &next.v);
}
inline void AddToMember(KXObjectBase* object, int32_t id, double x) {
  const RValue right = RValueConstNumber(x);
  UpdateMember<MemberOp::kAdd>(object, id, &right);
}

// Array elements of a value (a local or a variable's slot). An array with its owner set and
// an index inside it is read in place.
inline RValue* Element(RValue* array, int32_t index) {
  if (RValueKindOf(array) == RVK_ARRAY) {
    RefDynamicArrayOfRValue* a = array->pArray;
    if (a && a->owner && index >= 0 && index < a->length) return &a->items[index];
  }
  return RValueArrayGetElement(array, index);
}
// A value without references stored into an array this self may write, over an element
// without references and inside its capacity, is a plain copy: no write owner, no growth
// (the spare capacity is already zero bytes, the number 0).
inline void SetElement(RValue* array, int32_t index, const RValue* value) {
  if (RValueKindOf(array) == RVK_ARRAY && !RValueHoldsReference(value)) {
    RefDynamicArrayOfRValue* a = array->pArray;
    if (a && !(a->flags & ARRAY_FLAG_IMMUTABLE) && index >= 0 && index < a->capacity &&
        (!g_ArrayCopyOnWrite || a->owner == g_CurrentSelf || a->referenceCount == 1)) {
      RValue* element = &a->items[index];
      if (!RValueHoldsReference(element)) {
        if (index >= a->length) a->length = index + 1;
        element->v64 = value->v64;
        element->flags = value->flags;
        element->kind = value->kind;
        return;
      }
    }
  }
  RValue* element = RValueArrayElementForWrite(array, index);  // pushes the array as owner
  struct Pop {
    ~Pop() { GC_PopWriteOwners(1); }
  } pop;
  if (element) RValueAssign(element, value);
}

}  // namespace tsl
