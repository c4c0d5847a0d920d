// The kinds of compiled game function, each declared by one macro that gives it its frame guard
// (stack-trace frame and current self, put back however it ends), registers it under its code
// name and hands its body self, other and, for scripts, the arguments:
//
//   KIT_SCRIPT(name)                      tsl_Script_<name>            returns a Value (or void)
//   KIT_GLOBAL_SCRIPT(file)               tsl_GlobalScript_<file>      a script file's top level
//   KIT_OBJECT_EVENT(object, event, n)    tsl_Object_<object>_<event>_<n>
//   KIT_ROOM_CREATE(room)                 tsl_Room_<room>_Create
//   KIT_ROOM_INSTANCE_CREATE(room, n)     tsl_RoomCC_<room>_<n>_Create
//   KIT_TIMELINE_MOMENT(timeline, n)      tsl_Timeline_<timeline>_<n>
//
// Inside a body: self, other (kit::Obj), global, arg(i), argc(), call(...), with(...), at(...).
#pragma once
#include <concepts>
#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/core/builtin_variables.h"
#include "engine/core/global_variables.h"
#include "engine/core/stack_trace.h"
#include "engine/core/variables.h"
#include "engine/core/vm_call.h"
#include "engine/core/with_iter.h"
#include "game/kit/names.h"
#include "game/kit/registry.h"
#include "game/kit/value.h"

namespace kit {

// Targets that are not object indexes or instance ids, as `with` and at() take them.
constexpr int32_t kSelf = TARGET_SELF;
constexpr int32_t kOther = TARGET_OTHER;
constexpr int32_t kAll = TARGET_ALL;
constexpr int32_t kNoone = TARGET_NOONE;

// Reads of other objects' variables that fail without a message, for the scope:
//   { kit::Quiet quiet; v = at(target).get(n); }   then quiet.failed() tells.
class Quiet {
 public:
  Quiet() = default;
  bool failed() const { return g_ErrorOccurred; }

 private:
  tsl::Quiet quiet_;
};

// An object the code names directly: self, other, an instance of a `with`, a struct.
struct Obj {
  KXObjectBase* p;

  // Whole variables.
  Value get(const Var& n) const {
    Value v;
    tsl::Load(p, n.id, v.raw());
    return v;
  }
  void set(const Var& n, const Value& v) const { tsl::Store(p, n.id, v.raw()); }
  // n += x, in place when the variable holds a number.
  void add(const Var& n, double x) const { tsl::AddToMember(p, n.id, x); }
  void add(const Var& n, const Value& x) const { tsl::UpdateMember<tsl::MemberOp::kAdd>(p, n.id, x.raw()); }
  // Elements of a variable's array.
  Value get(const Var& n, int32_t i) const {
    Value v;
    if (tsl::IsBuiltinId(n.id)) {
      Variable_GetSelf(p, n.id, i, v.raw(), false, false);
    } else if (RValue* slot = tsl::Read(p, n.id)) {
      if (RValue* e = tsl::Element(slot, i)) RValueAssign(v.raw(), e);
    }
    return v;
  }
  void set(const Var& n, int32_t i, const Value& v) const {
    if (tsl::IsBuiltinId(n.id)) {
      Variable_SetSelf(p, n.id, i, v.raw());
      return;
    }
    tsl::WriteOwner owner(p);
    if (RValue* slot = tsl::Slot(p, n.id)) tsl::SetElement(slot, i, v.raw());
  }
  // Element j of row i, as the script's n[i][j] = v: a missing array or row is made, and both
  // grow to hold their index.
  void set(const Var& n, int32_t i, int32_t j, const Value& v) const {
    tsl::WriteOwner owner(p);
    RValue* slot = tsl::Slot(p, n.id);
    if (!slot) return;
    RValue* row = RValueArrayElementForWrite(slot, i);  // pushes the array as owner
    struct Pop {
      ~Pop() { GC_PopWriteOwners(1); }
    } pop;
    if (row) tsl::SetElement(row, j, v.raw());
  }
};

// The global variables (the global object's, and the runner's global built-ins).
struct Globals {
  Value get(const Var& n) const {
    Value v;
    if (tsl::IsBuiltinId(n.id)) {
      Variable_GetBuiltIn(g_CurrentSelf, n.id, ARRAY_INDEX_WHOLE, v.raw());
    } else if (RValue* slot = tsl::Read(g_GlobalObject, n.id)) {
      RValueAssign(v.raw(), slot);
    }
    return v;
  }
  void set(const Var& n, const Value& v) const {
    if (tsl::IsBuiltinId(n.id)) {
      Variable_SetBuiltIn(g_CurrentSelf, n.id, ARRAY_INDEX_WHOLE, v.raw());
      return;
    }
    tsl::Store(g_GlobalObject, n.id, v.raw());
  }
  Value get(const Var& n, int32_t i) const { return Obj{g_GlobalObject}.get(n, i); }
  void set(const Var& n, int32_t i, const Value& v) const { Obj{g_GlobalObject}.set(n, i, v); }
  // The array length of the global, 0 when it holds no array; no copy is made.
  int32_t length(const Var& n) const {
    RValue* slot = tsl::IsBuiltinId(n.id) ? nullptr : tsl::Read(g_GlobalObject, n.id);
    return slot && RValueKindOf(slot) == RVK_ARRAY && slot->pArray ? slot->pArray->length : 0;
  }
};

// Variables reached through a value: an instance id, an object index (its instances), all
// (-3), other (-2), a struct or an instance reference, with the runtime's rules for each.
struct Through {
  Value target;

  Value get(const Var& n) const {
    Value v;
    if (tsl::IsBuiltinId(n.id)) {
      Variable_ReadOnValue(target.raw(), n.id, ARRAY_INDEX_WHOLE, v.raw());
    } else {
      Variable_GetOnValue(target.raw(), n.id, ARRAY_INDEX_WHOLE, v.raw(), false, false);
    }
    return v;
  }
  void set(const Var& n, const Value& v) const {
    if (tsl::IsBuiltinId(n.id)) {
      Variable_SetOnValue(target.raw(), n.id, ARRAY_INDEX_WHOLE, v.raw());
    } else {
      Variable_SetSlotOnValue(target.raw(), n.id, ARRAY_INDEX_WHOLE, v.raw());
    }
  }
};

// Arguments of a call: borrowed values, or numbers and texts held for the call.
class In {
 public:
  In(const Value& v) : p_(const_cast<RValue*>(v.raw())) {}
  In(double d) : own_(RValueConstNumber(d)), p_(&own_) {}
  In(int i) : own_(RValueConstNumber(i)), p_(&own_) {}
  In(bool b) : p_(&own_) {
    own_.flags = 0;
    RValueFromBool(&own_, b);
  }
  // A text literal is a text (without this it would take the bool constructor).
  In(const char* text) : p_(&own_) {
    own_.flags = 0;
    RValueInitString(&own_, text);
  }
  ~In() {
    if (p_ == &own_) RValueDestroy(&own_);
  }
  In(const In&) = delete;
  In& operator=(const In&) = delete;
  RValue* get() const { return p_; }

 private:
  RValue own_;
  RValue* p_;
};

// A new empty struct, as the literal {}.
inline Value new_struct() {
  Value v;
  RValueNewStruct(v.raw());
  return v;
}

namespace detail {
template <class Fn, class... A>
RValue* WithArgs(Fn&& fn, const A&... a) {
  if constexpr (sizeof...(A) == 0) {
    return fn(0, nullptr);
  } else if constexpr ((std::is_same_v<A, Value> && ...)) {
    RValue* p[] = {const_cast<RValue*>(a.raw())...};  // values only: borrowed where they are
    return fn(static_cast<int>(sizeof...(A)), p);
  } else {
    const In in[] = {In(a)...};
    RValue* p[sizeof...(A)];
    for (size_t i = 0; i < sizeof...(A); ++i) p[i] = in[i].get();
    return fn(static_cast<int>(sizeof...(A)), p);
  }
}
}  // namespace detail

// A `with` statement as a loop: for (Obj o : with(target)) { ... } runs the body once per
// instance (or struct) the target names, with self and other set; both are put back however
// the loop ends (break, return, a script exception).
class WithLoop {
 public:
  WithLoop(KXObjectBase*& self, KXObjectBase*& other, const Value& target) : self_(self), other_(other) {
    count_ = VM_WithBegin(&it_, &self_, &other_, target.raw());
  }
  ~WithLoop() { VM_WithEnd(&it_, &self_, &other_); }
  WithLoop(const WithLoop&) = delete;
  WithLoop& operator=(const WithLoop&) = delete;

  struct End {};
  class Iterator {
   public:
    explicit Iterator(WithLoop* loop) : loop_(loop), more_(loop->count_ > 0) {}
    Obj operator*() const { return Obj{loop_->self_}; }
    Iterator& operator++() {
      more_ = VM_WithNext(&loop_->it_, &loop_->self_, &loop_->other_);
      return *this;
    }
    bool operator!=(End) const { return more_; }

   private:
    WithLoop* loop_;
    bool more_;
  };
  Iterator begin() { return Iterator(this); }
  End end() { return {}; }
  // How many passes VM_WithBegin announced (-1 or 0: none).
  int32_t count() const { return count_; }

 private:
  WithIterator it_;
  KXObjectBase*& self_;
  KXObjectBase*& other_;
  int32_t count_;
};

class FunctionRecord;

// What every kind of body sees. Making one is what pushes the frame, and the kit's entry
// points are the only way a function is registered, so every registered function has it.
class Body {
 public:
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  Obj self;
  Obj other;
  static constexpr Globals global{};

  // A script handle the names check never bound (the program did not install it): raised
  // as a call to a name that names nothing, never followed.
  [[gnu::noinline, gnu::cold]] static void Unbound(const Script& s) { Error_Raise("Unable to find function %s", s.name()); }

  // The source line of the statement now running, for the stack trace.
  void line(int32_t n) { frame_.line = n; }

  template <class... A>
  Value call(const Builtin& f, const A&... a) {
    Value result;
    detail::WithArgs([&](int argc, RValue** p) { return VM_CallBuiltIn(self.p, other.p, result.raw(), argc, f.id, p); },
                     a...);
    return result;
  }
  // Scripts are called through their compiled-function entry.
  template <class... A>
  Value call(const Script& s, const A&... a) {
    Value result;
    const CompiledFunctionEntry* e = s.entry;
    if (!e) [[unlikely]] {
      Unbound(s);
      return result;
    }
    detail::WithArgs([&](int argc, RValue** p) { return e->function.script(self.p, other.p, result.raw(), argc, p); },
                     a...);
    return result;
  }
  // A method value, or a number naming a built-in or a script.
  template <class... A>
  Value call(const Value& method, const A&... a) {
    Value result;
    detail::WithArgs([&](int argc, RValue** p) { return VM_CallMethod(self.p, other.p, result.raw(), argc, method.raw(), p); },
                     a...);
    return result;
  }
  // A method value of a script, bound to bound (unbound when null).
  Value method(const Script& s, KXObjectBase* bound = nullptr) {
    Value m;
    if (!s.entry) {
      Unbound(s);
      return m;
    }
    VM_MakeMethod(m.raw(), s.entry->function.script, bound);
    return m;
  }

  WithLoop with(const Value& target) { return WithLoop(self.p, other.p, target); }
  Through at(const Value& target) const { return Through{target}; }

  // The frame lives apart from the body: only its address goes to the stack trace, so the
  // body's own fields stay out of reach of the calls it makes and can live in registers.
  Body(ScriptStackFrame& frame, const char* name, KXObjectBase* s, KXObjectBase* o)
      : self{s}, other{o}, frame_(frame) {
    CurrentSelf_Get(&savedSelf_);
    PushStackFrame(&frame_, name, 0);
    g_CurrentSelf = s;
  }
  ~Body() {
    PopStackFrame(&frame_);
    CurrentSelf_Restore(savedSelf_);
  }

 private:
  ScriptStackFrame& frame_;
  KXObjectBase* savedSelf_;
};

// Bodies of scripts and global scripts: the arguments and the result.
class ScriptBody : public Body {
 public:
  // A script file's top level: the global (self's own variable) named like the function
  // becomes a method of its body bound to self.
  void bind_function(const Var& n, const Script& s) {
    Value m = method(s, self.p);
    if (!m.is_struct()) return;
    tsl::WriteOwner owner(self.p);
    if (RValue* slot = tsl::Slot(self.p, n.id)) RValueAssign(slot, m.raw());
  }

  // Argument i, undefined past the ones given.
  const Value& arg(int i) const {
    if (i < argc_) return *reinterpret_cast<const Value*>(args_[i]);
    return kUndefined;
  }
  int argc() const { return argc_; }

  ScriptBody(ScriptStackFrame& frame, const char* name, int32_t ownId, KXObjectBase* s, KXObjectBase* o, RValue* result,
             int argc, RValue** args)
      : Body(frame, name, s, o), argc_(argc), args_(args) {
    tsl::BeginScript(result, ownId);
  }

 private:
  int argc_;
  RValue** args_;
};
static_assert(std::is_standard_layout_v<Value> && sizeof(Value) == sizeof(RValue),
              "a Value and its RValue share their address");

class EventBody : public Body {
 public:
  EventBody(ScriptStackFrame& frame, const char* name, KXObjectBase* s, KXObjectBase* o) : Body(frame, name, s, o) {}
};

// One per kit function: its registration under its code name and, for scripts, the id of its
// own function record once bound.
class FunctionRecord {
 public:
  FunctionRecord(const FunctionRecord&) = delete;
  FunctionRecord& operator=(const FunctionRecord&) = delete;

  const char* name() const { return registration_.name; }
  int32_t ownId = -1;

 private:
  template <class B>
  friend class Entry;
  friend bool BindNames(const CompiledGameInfo* info, char* error, int32_t size);
  friend void UnbindNames();
  FunctionRecord(const char* name, CompiledFunction function, bool script);
  GameFunctionRegistration registration_;
  bool script_;
  FunctionRecord* next_;
};

// The entry point of body class B: the only way a kit function is registered, and the one
// that makes the frame guard.
template <class B>
class Entry {
 public:
  static RValue* Script(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc, RValue** args) {
    ScriptStackFrame frame;
    B body(frame, B::kName, record.ownId, self, other, result, argc, args);
    if constexpr (std::is_void_v<decltype(body.Run())>) {
      body.Run();
    } else {
      // The returned value is made right in result (undefined since the body began, so there
      // is nothing to release); the runtime owns it from there.
      ::new (static_cast<void*>(result)) Value(body.Run());
    }
    return result;
  }
  static void Event(KXObjectBase* self, KXObjectBase* other) {
    ScriptStackFrame frame;
    B body(frame, B::kName, self, other);
    body.Run();
  }
  static inline FunctionRecord record = [] {
    if constexpr (std::derived_from<B, ScriptBody>) {
      return FunctionRecord(B::kName, CompiledFunction{.script = &Entry::Script}, true);
    } else {
      static_assert(std::derived_from<B, EventBody>, "a kit function body is a ScriptBody or an EventBody");
      return FunctionRecord(B::kName, CompiledFunction{.event = &Entry::Event}, false);
    }
  }();
};

// Makes sure the record of B exists (and so registers it).
template <class B>
struct Registered {
  Registered() { (void)&Entry<B>::record; }
};

}  // namespace kit

#define KIT_DETAIL_BODY(Class, Base, codeName, Result)                                               \
  namespace {                                                                                        \
  struct Class final : ::kit::Base {                                                                 \
    static constexpr const char kName[] = codeName;                                                  \
    using Base::Base;                                                                                \
    Result Run();                                                                                    \
  };                                                                                                 \
  [[maybe_unused]] const ::kit::Registered<Class> Class##_registered{};                              \
  }                                                                                                  \
  Result Class::Run()

#define KIT_SCRIPT(name) KIT_DETAIL_BODY(KitScript_##name, ScriptBody, "tsl_Script_" #name, ::kit::Value)
#define KIT_GLOBAL_SCRIPT(file) KIT_DETAIL_BODY(KitGlobalScript_##file, ScriptBody, "tsl_GlobalScript_" #file, void)
#define KIT_OBJECT_EVENT(object, event, n) \
  KIT_DETAIL_BODY(KitEvent_##object##_##event##_##n, EventBody, "tsl_Object_" #object "_" #event "_" #n, void)
#define KIT_ROOM_CREATE(room) KIT_DETAIL_BODY(KitRoom_##room, EventBody, "tsl_Room_" #room "_Create", void)
#define KIT_ROOM_INSTANCE_CREATE(room, n) \
  KIT_DETAIL_BODY(KitRoomCC_##room##_##n, EventBody, "tsl_RoomCC_" #room "_" #n "_Create", void)
#define KIT_TIMELINE_MOMENT(timeline, n) \
  KIT_DETAIL_BODY(KitTimeline_##timeline##_##n, EventBody, "tsl_Timeline_" #timeline "_" #n, void)
