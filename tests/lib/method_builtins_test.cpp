// Type tests, kind names, conversions, method values with their cache and calls, and weak
// references with a real collection.
#include "engine/lib/method_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/script.h"
#include "engine/core/weak_ref.h"
#include "engine/lib/array_builtins.h"
#include "engine/lib/function_math.h"
#include "tests/core/fake_instances.h"
#include "tests/core/gc_world.h"
#include "tests/core/script_table.h"
#include "tests/core/test_values.h"
#include "tests/lib/array_test_calls.h"

namespace {

using arraytest::Bool;
using arraytest::BuiltinFn;
using objtest::Blank;
using objtest::Num;
using objtest::StructOf;

RValue* Twice(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (argc > 0) RValueAssignReal(result, 2 * args[0]->val);
  return result;
}
RValue* Foo(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }
RValue* Far(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }
RValue* Unused(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

constexpr int32_t kFarCode = 399;  // a code index above every built-in index

// Compiled functions 0 twice, 1 Foo, 399 far; the scripts name them out of order, so no
// script's index equals its code index.
const std::vector<CompiledFunctionEntry>& Compiled() {
  static const std::vector<CompiledFunctionEntry> table = [] {
    std::vector<CompiledFunctionEntry> t(kFarCode + 1, CompiledFunctionEntry{"tsl_Script_unused", {Unused}, nullptr});
    t[0] = {"tsl_Script_twice", {Twice}, nullptr};
    t[1] = {"tsl_Script_Foo", {Foo}, nullptr};
    t[kFarCode] = {"tsl_Script_far", {Far}, nullptr};
    return t;
  }();
  return table;
}
const std::vector<scripttest::ScriptRecord> kScripts = {
    {"tsl_Script_far", static_cast<uint32_t>(kFarCode)}, {"tsl_Script_Foo", 1}, {"tsl_Script_twice", 0}};

// The arguments method_call passed.
std::vector<double> g_Args;
void Record(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  g_Args.clear();
  for (int i = 0; i < argc; ++i) g_Args.push_back(args[i].val);
  RValueAssignReal(&result, argc);
}

// Instance ids and object names for the method built-ins.
std::map<const KXObjectBase*, std::pair<int32_t, const char*>> g_Instances;
const MethodInstanceSeam kInstanceSeam{
    [](const KXObjectBase* o) { return g_Instances.count(o) ? g_Instances[o].first : -1; },
    [](const KXObjectBase* o) { return g_Instances.count(o) ? g_Instances[o].second : nullptr; }};

class Methods : public arraytest::Calls {
 protected:
  static void SetUpTestSuite() {
    static bool registered = false;
    if (!registered) FunctionMath_Register();
    registered = true;
  }
  void SetUp() override {
    Calls::SetUp();
    g_MethodInstanceSeam = &kInstanceSeam;
  }
  void TearDown() override {
    g_MethodInstanceSeam = nullptr;
    g_Instances.clear();
    for (KXObjectBase* o : instances_) o->objectKind = OBJECT_KIND_STRUCT;  // the stand-in frees structs
    Calls::TearDown();
  }
  KXObjectBase* NewInstance() {
    KXObjectBase* o = NewStruct();
    o->objectKind = OBJECT_KIND_INSTANCE;
    instances_.push_back(o);
    return o;
  }
  std::vector<KXObjectBase*> instances_;
  static KXObjectBase* NewStruct(const char* className = nullptr, KXObjectBase* prototype = nullptr) {
    KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    o->className = className;
    o->prototype = prototype;
    return o;
  }
  std::string Text(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    const RValue& r = Call(name, fn, std::move(args));
    return RValueKindOf(&r) == RVK_STRING ? objtest::Text(r) : "#" + std::to_string(RValueKindOf(&r));
  }
  bool Undefined(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    return RValueKindOf(&Call(name, fn, std::move(args))) == RVK_UNDEFINED;
  }
  // method(target, function) as a struct's object, or null.
  KXObjectBase* MethodOf(RValue target, RValue function) {
    const RValue& r = Call("method", F_Method, {target, function});
    return RValueKindOf(&r) == RVK_STRUCT ? r.pObj : nullptr;
  }
  double IndexOf(KXObjectBase* method) { return Real("method_get_index", F_MethodGetIndex, {StructOf(method)}); }
};

TEST_F(Methods, TypeTestsCompareTheWholeKindWord) {
  KXObjectBase* instance = NewInstance();
  RValue marked = Num(1);
  marked.kind |= 0x40000000u;  // a nested-container mark
  const RValue method = Method(Record);
  const RValue values[] = {Num(1), S("a"), Nums({}), testvalues::Ptr(nullptr), Blank(), StructOf(NewStruct()), method,
                           testvalues::I32(1), testvalues::I64(1), Bool(true), testvalues::Ref(1),
                           StructOf(instance), marked};
  const struct {
    const char* name;
    BuiltinFn fn;
    const char* expected;  // one character per value above
  } rows[] = {
      {"is_real", F_IsReal, "1000000000000"},      {"is_string", F_IsString, "0100000000000"},
      {"is_array", F_IsArray, "0010000000000"},    {"is_ptr", F_IsPtr, "0001000000000"},
      {"is_undefined", F_IsUndefined, "0000100000000"}, {"is_struct", F_IsStruct, "0000011000000"},
      {"is_method", F_IsMethod, "0000001000000"},  {"is_int32", F_IsInt32, "0000000100000"},
      {"is_int64", F_IsInt64, "0000000010000"},    {"is_bool", F_IsBool, "0000000001000"},
      {"is_numeric", F_IsNumeric, "1000000111101"}, {"is_callable", F_IsCallable, "1000001111001"},
  };
  for (const auto& row : rows) {
    std::string got;
    for (const RValue& v : values) got += Truth(row.name, row.fn, {v}) == 1 ? '1' : '0';
    EXPECT_EQ(got, row.expected) << row.name;
  }
  EXPECT_EQ(Truth("is_callable", F_IsCallable, {Num(100000)}), 0) << "no script table";
  EXPECT_EQ(Truth("is_callable", F_IsCallable, {Num(-1)}), 0);
}

TEST_F(Methods, NanAndInfinityReadQuietly) {
  EXPECT_EQ(Truth("is_nan", F_IsNan, {S("abc")}), 0);
  EXPECT_FALSE(g_ErrorOccurred);
  EXPECT_EQ(Truth("is_nan", F_IsNan, {Num(std::nan(""))}), 1);
  EXPECT_EQ(Truth("is_nan", F_IsNan, {testvalues::I64(5)}), 0);
  EXPECT_EQ(Truth("is_infinity", F_IsInfinity, {Num(-INFINITY)}), 1);
  EXPECT_EQ(Truth("is_infinity", F_IsInfinity, {Nums({1})}), 0);
  EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(Methods, KindAndClassNames) {
  EXPECT_EQ(Text("typeof", F_Typeof, {Num(1)}), "number");
  EXPECT_EQ(Text("typeof", F_Typeof, {S("a")}), "string");
  EXPECT_EQ(Text("typeof", F_Typeof, {Bool(true)}), "bool");
  EXPECT_EQ(Text("typeof", F_Typeof, {Method(Record)}), "method");
  EXPECT_EQ(Text("typeof", F_Typeof, {StructOf(NewStruct())}), "struct");
  EXPECT_EQ(Raised("typeof", F_Typeof, {Blank(RVK_UNSET)}), "typeof : argument is unset");

  KXObjectBase* instance = NewInstance();
  auto* weak = new CWeakRef();
  const struct {
    RValue value;
    const char* name;
  } rows[] = {
      {StructOf(NewStruct("own", NewStruct("___struct___7"))), "struct"},
      {StructOf(NewStruct(nullptr, NewStruct("tsl_Script_Foo"))), "Foo"},
      {StructOf(NewStruct("Mine")), "Mine"},
      {StructOf(NewStruct(nullptr, NewStruct("tsl_Script"))), ""},
      {StructOf(NewStruct()), "<unknown>"},
      {StructOf(instance), "instance"},
      {Method(Record), "function"},
      {StructOf(weak), "weakref"},
      {Num(5), "#5"},
  };
  for (const auto& row : rows) EXPECT_EQ(Text("instanceof", F_Instanceof, {row.value}), row.name) << row.name;
  EXPECT_EQ(Raised("instanceof", F_Instanceof, {Num(1), Num(2)}), "too many arguments to instanceof");
}

TEST_F(Methods, Conversions) {
  EXPECT_EQ(Real("real", F_Real, {S("12.5")}), 12.5);
  EXPECT_EQ(Raised("real", F_Real, {S("x")}), "unable to convert string \"x\" to number");
  EXPECT_EQ(Truth("bool", F_Bool, {Num(0.6)}), 1);
  const RValue& i = Call("int64", F_Int64, {Num(3.7)});
  EXPECT_EQ(RValueKindOf(&i), RVK_INT64);
  EXPECT_EQ(i.v64, 3);
  const RValue& p = Call("ptr", F_Ptr, {S("ff")});
  EXPECT_EQ(RValueKindOf(&p), RVK_PTR);
  EXPECT_EQ(p.v64, 255);
  EXPECT_EQ(Raised("ptr", F_Ptr, {Blank()}), "PTR argument is undefined");
  EXPECT_EQ(Raised("ptr", F_Ptr, {Blank(RVK_UNSET)}), "PTR argument is unset");
  EXPECT_EQ(Raised("kxAsm", F_KxAsm, {S("nop")}), "");
}

TEST_F(Methods, TheCacheGivesOneMethodPerUnboundIndex) {
  scripttest::LoadedScripts scripts(Compiled().data(), static_cast<int32_t>(Compiled().size()), kScripts);
  KXObjectBase* first = MethodOf(Blank(), Num(100002));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(MethodOf(Blank(), Num(100002)), first);
  EXPECT_EQ(Method_CacheCount(), 1);
  EXPECT_TRUE(GC_IsRootObject(first));
  EXPECT_EQ(static_cast<CScriptRef*>(first)->function, Twice);
  EXPECT_STREQ(static_cast<CScriptRef*>(first)->name, "twice");
  EXPECT_STREQ(first->className, "method");
  RValue argument = Num(21);
  RValue* argv[] = {&argument};
  RValue answer = Blank();
  RValue value = StructOf(first);
  VM_CallMethod(nullptr, nullptr, &answer, 1, &value, argv);
  EXPECT_EQ(answer.val, 42);

  KXObjectBase* self = NewStruct();
  KXObjectBase* bound = MethodOf(StructOf(self), Num(100002));
  ASSERT_NE(bound, nullptr);
  EXPECT_NE(bound, first);
  EXPECT_EQ(static_cast<CScriptRef*>(bound)->boundSelf.pObj, self);
  EXPECT_EQ(Method_CacheCount(), 1) << "bound methods are not cached";
  EXPECT_EQ(MethodOf(Num(-16), Num(100002)), first) << "-16 names no instance: unbound";

  const int32_t abs = Function_FindBuiltIn("abs");
  KXObjectBase* native = MethodOf(Blank(), Num(abs));
  ASSERT_NE(native, nullptr);
  EXPECT_STREQ(native->className, "Function");
  EXPECT_EQ(static_cast<CScriptRef*>(native)->builtin, Function_GetEntry(abs)->function);
  EXPECT_NE(MethodOf(Blank(), Num(abs)), native) << "built-ins are not cached";
  EXPECT_EQ(Method_CacheCount(), 1);
  EXPECT_EQ(MethodOf(Blank(), StructOf(native)), native) << "a built-in's method comes back unchanged";

  KXObjectBase* rebound = MethodOf(StructOf(self), StructOf(first));
  ASSERT_NE(rebound, nullptr);
  EXPECT_NE(rebound, first);
  EXPECT_EQ(static_cast<CScriptRef*>(rebound)->function, Twice);
  EXPECT_EQ(static_cast<CScriptRef*>(rebound)->boundSelf.pObj, self);

  EXPECT_TRUE(Undefined("method", F_Method, {Blank(), Num(-1)}));
  EXPECT_TRUE(Undefined("method", F_Method, {Blank(), Num(0x1000000 + 5)}));
  EXPECT_TRUE(Undefined("method", F_Method, {Blank(), StructOf(NewStruct())}));
  EXPECT_EQ(Raised("method", F_Method, {Blank(), Num(100007)}), "method :: no script with index 100007");
  EXPECT_EQ(Raised("method", F_Method, {Blank(), Num(kFarCode - 1)}), "method :: no script with index 398");
  Method_FreeCache();
  EXPECT_FALSE(GC_IsRootObject(first));
}

TEST_F(Methods, FunctionIndexes) {
  scripttest::LoadedScripts scripts(Compiled().data(), static_cast<int32_t>(Compiled().size()), kScripts);
  ASSERT_LT(Function_Count(), kFarCode);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(IndexOf(MethodOf(Blank(), Num(100000 + k))), 100000 + k);
  // From a code index: the script's own index.
  EXPECT_EQ(IndexOf(MethodOf(Blank(), Num(kFarCode))), 100000);
  EXPECT_EQ(IndexOf(MethodOf(Blank(), Num(1))), 1) << "below the built-in count an index is a built-in";
  // One function under two names: the position of the name registered last.
  const int32_t first = Function_FindBuiltIn("array_length");
  const int32_t second = Function_FindBuiltIn("array_length_1d");
  ASSERT_GT(second, first);
  EXPECT_EQ(IndexOf(MethodOf(Blank(), Num(first))), second);
  EXPECT_EQ(IndexOf(Method(Record).pObj), -1);

  EXPECT_TRUE(Undefined("method_get_index", F_MethodGetIndex, {Num(3)}));
  EXPECT_EQ(Raised("method_get_index", F_MethodGetIndex, {Nums({1})}), "unhandled type for JS_IsCallable 2");
  RValue method = StructOf(MethodOf(Blank(), Num(100001)));
  EXPECT_EQ(Method_GetFunctionIndex(&method), 100001);
}

TEST_F(Methods, InstancesAsTargetsAndIsInstanceof) {
  scripttest::LoadedScripts scripts(Compiled().data(), static_cast<int32_t>(Compiled().size()), kScripts);
  fakeworld::FakeWorld world;
  world.AddObject(3, "obj_Foo");
  KXObjectBase* instance = world.AddInstance(100123, 3);
  g_Instances[instance] = {100123, "tsl_Script_Foo"};

  KXObjectBase* m = MethodOf(Num(100123), Num(100001));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(static_cast<CScriptRef*>(m)->boundSelf.pObj, instance);
  EXPECT_EQ(Real("method_get_self", F_MethodGetSelf, {StructOf(m)}), 100123);
  EXPECT_EQ(Raised("method", F_Method, {Num(100999), Num(100001)}), "Unable to find instance for id 100999");
  KXObjectBase* self = NewStruct();
  const RValue& s = Call("method_get_self", F_MethodGetSelf, {StructOf(MethodOf(StructOf(self), Num(100001)))});
  EXPECT_EQ(s.pObj, self);
  EXPECT_TRUE(Undefined("method_get_self", F_MethodGetSelf, {StructOf(MethodOf(Blank(), Num(100001)))}));

  // Foo is script 1: a struct whose prototype chain names it is an instance of it.
  const RValue foo = StructOf(MethodOf(Blank(), Num(100001)));
  KXObjectBase* made = NewStruct("tsl_Script_Foo", NewStruct("x", NewStruct("tsl_Script_Foo")));
  KXObjectBase* own = NewStruct("tsl_Script_Foo");
  EXPECT_EQ(Truth("is_instanceof", F_IsInstanceof, {StructOf(made), foo}), 1);
  EXPECT_EQ(Truth("is_instanceof", F_IsInstanceof, {StructOf(own), foo}), 0) << "its own class is not looked at";
  EXPECT_EQ(Truth("is_instanceof", F_IsInstanceof, {StructOf(made), Num(100001)}), 1);
  EXPECT_EQ(Truth("is_instanceof", F_IsInstanceof, {StructOf(made), Num(100000)}), 0);
  EXPECT_EQ(Truth("is_instanceof", F_IsInstanceof, {StructOf(instance), foo}), 1);
  EXPECT_EQ(Truth("is_instanceof", F_IsInstanceof, {Num(5), foo}), 0);
  EXPECT_EQ(Truth("is_instanceof", F_IsInstanceof, {StructOf(made), Num(-1)}), 0);
  world.Release();
}

TEST_F(Methods, MethodCallPassesARangeOfTheArray) {
  const RValue m = Method(Record);
  const RValue a = Nums({1, 2, 3});
  const struct {
    std::vector<RValue> extra;
    std::vector<double> args;
  } rows[] = {
      {{}, {1, 2, 3}},
      {{Num(1)}, {2, 3}},
      {{Num(-1), Num(-2)}, {3, 2}},
      {{Num(0), Num(-5)}, {1}},
      {{Num(1), Num(9)}, {2, 3}},
      {{Num(5)}, {}},  // lowered to the length: nothing left
      {{Num(-3), Num(2)}, {1, 2}},
  };
  for (const auto& row : rows) {
    std::vector<RValue> args{m, a};
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    g_Args = {-1};
    EXPECT_EQ(Real("method_call", F_MethodCall, args), static_cast<double>(row.args.size()));
    EXPECT_EQ(g_Args, row.args);
  }
  // Offsets that would pass elements that are not there are refused.
  EXPECT_EQ(Raised("method_call", F_MethodCall, {m, a, Num(-4)}), "method_call : offset -4 is outside the array of 3 elements");
  EXPECT_EQ(Raised("method_call", F_MethodCall, {m, a, Num(3), Num(-1)}),
            "method_call : offset 3 is outside the array of 3 elements");
  EXPECT_EQ(Raised("method_call", F_MethodCall, {m, Nums({}), Num(0), Num(-1)}),
            "method_call : offset 0 is outside the array of 0 elements");
  EXPECT_EQ(Raised("method_call", F_MethodCall, {m, Num(1)}), "method_call : argument 1 must be an array");
  g_Args = {-1};
  EXPECT_TRUE(Undefined("method_call", F_MethodCall, {m}));
  EXPECT_EQ(g_Args, (std::vector<double>{-1})) << "nothing called";
}

TEST_F(Methods, WeakReferenceReports) {
  EXPECT_EQ(Raised("weak_ref_create", F_WeakRefCreate, {Num(5)}), "invalid argument passed to weak_ref_create");
  EXPECT_EQ(Raised("weak_ref_create", F_WeakRefCreate, {}), "incorrect number of arguments to weak_ref_create");
  EXPECT_EQ(Raised("weak_ref_alive", F_WeakRefAlive, {Num(1), Num(2)}), "incorrect number of arguments to weak_ref_alive");
  EXPECT_TRUE(Undefined("weak_ref_alive", F_WeakRefAlive, {Num(5)})) << "undefined, not false";
  EXPECT_EQ(Raised("weak_ref_any_alive", F_WeakRefAnyAlive, {}), "incorrect number of arguments to weak_ref_any_alive");
  EXPECT_EQ(Raised("weak_ref_any_alive", F_WeakRefAnyAlive, {Num(1)}), "first argument to weak_ref_any_alive is not an array");
  EXPECT_EQ(Raised("weak_ref_any_alive", F_WeakRefAnyAlive, {Blank(RVK_ARRAY)}), "array passed to weak_ref_any_alive is invalid");

  KXObjectBase* target = NewStruct();
  const RValue& w = Call("weak_ref_create", F_WeakRefCreate, {StructOf(target)});
  ASSERT_EQ(RValueKindOf(&w), RVK_STRUCT);
  const RValue alive = w;
  EXPECT_EQ(alive.pObj->objectKind, OBJECT_KIND_WEAKREF);
  EXPECT_EQ(target->weakRefCount, 1u);
  const RValue dead = Call("weak_ref_create", F_WeakRefCreate, {StructOf(NewStruct())});
  static_cast<CWeakRef*>(dead.pObj)->SetTarget(nullptr);

  const struct {
    std::vector<RValue> args;
    int answer;  // -1 undefined
  } rows[] = {
      {{List({alive, Num(5)})}, -1},
      {{List({alive, dead})}, 1},
      {{List({dead})}, 0},
      {{List({dead, alive}), Num(1)}, 1},
      {{List({dead, alive}), Num(-1), Num(2)}, 0},  // a negative offset shortens the length
      {{List({dead, alive}), Num(2)}, -1},
      {{List({alive}), Num(0), Num(0)}, -1},
      {{Nums({})}, -1},
  };
  for (const auto& row : rows) EXPECT_EQ(Truth("weak_ref_any_alive", F_WeakRefAnyAlive, row.args), row.answer);
}

// A real collection frees the target that only a weak reference points at.
class WeakRefCollection : public gctest::World {
 protected:
  void TearDown() override {
    g_CurrentBuiltin = nullptr;
    World::TearDown();
  }
};

TEST_F(WeakRefCollection, AliveTurnsFalseOnceTheTargetIsCollected) {
  KXObjectBase* target = Make(1);
  RValue result = Blank();
  RValue args[1] = {StructValue(target)};
  F_WeakRefCreate(result, nullptr, nullptr, 1, args);
  ASSERT_EQ(RValueKindOf(&result), RVK_STRUCT);
  KXObjectBase* weak = result.pObj;
  Link(global, "weak", weak);
  Link(global, "target", target);

  RValue alive = Blank();
  RValue w[1] = {StructValue(weak)};
  GC_CollectAll();
  F_WeakRefAlive(alive, nullptr, nullptr, 1, w);
  EXPECT_EQ(RValueKindOf(&alive), RVK_BOOL);
  EXPECT_EQ(alive.val, 1) << "alive while linked";

  Unlink(global, "target");
  GC_CollectAll();
  EXPECT_FALSE(gctest::Alive(target));
  EXPECT_TRUE(gctest::Alive(weak));
  F_WeakRefAlive(alive, nullptr, nullptr, 1, w);
  EXPECT_EQ(RValueKindOf(&alive), RVK_BOOL);
  EXPECT_EQ(alive.val, 0);
}

}  // namespace
