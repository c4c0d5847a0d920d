// The language intrinsics and the object model they serve: typeof, array and object literals,
// new and constructors, instanceof, struct text, property attributes, accessors, and methods
// that global initialisation code binds into globals.
#include "engine/core/intrinsics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/exception.h"
#include "engine/core/global_variables.h"
#include "engine/core/js_number.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/core/tsl.h"
#include "engine/core/var_names.h"
#include "engine/platform/console_capture.h"
#include "tests/core/js_fixture.h"
#include "tests/core/script_table.h"

namespace {

using jstest::Call;
using jstest::JsTest;
using jstest::Native;
using jstest::NewObject;
using jstest::Take;
using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using objtest::Str;
using objtest::StructOf;
using objtest::Text;
using scripttest::LoadedScripts;

class Intrinsics : public JsTest {};

void Nothing(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

TEST_F(Intrinsics, RegisteredInTheirFixedOrder) {
  const char* names[] = {"@@NewTSLObject@@", "@@NewTSLArray@@", "@@This@@", "@@Global@@", "@@try_hook@@",
                         "@@try_unhook@@", "@@throw@@", "@@finish_catch@@", "@@finish_finally@@", "$PRINT",
                         "$FAIL", "$ERROR", "ERROR", "testFailed", "@@typeof@@", "@@new@@", "@@delete@@",
                         "exception_unhandled_handler", "@@instanceof@@", "@@Null@@", "@@NullObject@@",
                         "@@Other@@", "@@GetInstance@@", "@@GlobalScope@@", "@@NewObject@@", "@@NewProperty@@",
                         "@@CopyStatic@@"};
  const int32_t first = Function_FindBuiltIn(names[0]);
  ASSERT_GE(first, 0);
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(names)); ++i)
    EXPECT_EQ(Function_FindBuiltIn(names[i]), first + i) << names[i];
  // The seams of the conversions and argument getters are connected.
  EXPECT_EQ(g_JSStructToNumber, &JS_StructToNumber);
  EXPECT_NE(g_ArgIsFunctionIndex, nullptr);
  EXPECT_NE(g_ArgMethodBuiltin, nullptr);
}

TEST_F(Intrinsics, TypeOfNamesEveryKind) {
  RValue text = Str("x");
  RValue object = NewObject();
  RValue method = Native(Nothing);
  RValue array = Blank();
  Call("@@NewTSLArray@@", &array, {});
  auto kind = [](uint32_t k) { return Blank(k); };
  const std::pair<RValue, const char*> cases[] = {
      {Num(1), "number"},          {kind(RVK_INT32), "number"},   {kind(RVK_INT64), "number"},
      {kind(RVK_REF), "number"},   {text, "string"},              {kind(RVK_UNDEFINED), "undefined"},
      {kind(RVK_UNSET), "undefined"}, {method, "function"},       {object, "object"},
      {kind(RVK_NULL), "object"},  {kind(RVK_BOOL), "boolean"},   {array, "[[unknown]]"},
      {kind(RVK_PTR), "[[unknown]]"}, {kind(RVK_VEC3), "[[unknown]]"}, {kind(RVK_ACCESSOR), "[[unknown]]"},
      {kind(RVK_ITERATOR), "[[unknown]]"},
  };
  for (const auto& [value, name] : cases) {
    RValue result = Str("old");  // the old result is released first
    RValue argument = value;
    Call("@@typeof@@", &result, {&argument});
    EXPECT_EQ(Take(&result), name);
  }
  RValueDestroy(&array);
  RValueDestroy(&text);
}

TEST_F(Intrinsics, ArrayLiteralHoldsItsValuesInOrder) {
  KXObjectBase* self = NewObject().pObj;
  objtest::SelfScope selfScope(self);
  RValue a = Num(10);
  RValue b = Str("b");
  RValue c = NewObject();
  RValue result = Blank();
  Call("@@NewTSLArray@@", &result, {&a, &b, &c}, self);
  ASSERT_EQ(RValueKindOf(&result), RVK_ARRAY);
  RefDynamicArrayOfRValue* array = result.pArray;
  ASSERT_EQ(array->length, 3);
  EXPECT_EQ(array->items[0].val, 10);
  EXPECT_EQ(Text(array->items[1]), "b");
  EXPECT_EQ(array->items[2].pObj, c.pObj);
  EXPECT_EQ(array->referenceCount, 1);  // the result's own
  EXPECT_EQ(b.pRefString->referenceCount, 2);  // the element holds a counted copy
  EXPECT_EQ(array->owner, nullptr);  // filled with no copy-on-write owner
  EXPECT_EQ(g_CurrentSelf, self);    // and the current self put back
  RValueDestroy(&result);
  RValueDestroy(&b);

  RValue empty = Blank();
  Call("@@NewTSLArray@@", &empty, {});
  ASSERT_EQ(RValueKindOf(&empty), RVK_ARRAY);
  EXPECT_EQ(empty.pArray->length, 0);
  RValueDestroy(&empty);
}

TEST_F(Intrinsics, StructToTextListsMembersAndGuardsRecursion) {
  RValue s = NewObject();
  s.pObj->AddReal("a", 1, PROPERTY_DATA);
  RValue undefined = Blank(RVK_UNDEFINED);
  s.pObj->AddRValue("b", &undefined, PROPERTY_DATA);
  RValue text = Blank();
  Struct_ToText(&text, s.pObj);
  EXPECT_EQ(Take(&text), "{ a : 1, b : undefined }");

  // Unset members are left out; strings inside are quoted; a struct inside itself warns.
  RValue inner = NewObject();
  RValue name = Str("pt");
  inner.pObj->AddRValue("name", &name, PROPERTY_DATA);
  RValueDestroy(&name);
  inner.pObj->AddRValue("self", &inner, PROPERTY_DATA);
  RValue unset = Blank(RVK_UNSET);
  inner.pObj->AddRValue("gone", &unset, PROPERTY_DATA);
  Struct_ToText(&text, inner.pObj);
  const std::string printed = Take(&text);
  EXPECT_NE(printed.find("name : \"pt\""), std::string::npos) << printed;
  EXPECT_NE(printed.find("self : \"Warning: recursive struct found\""), std::string::npos) << printed;
  EXPECT_EQ(printed.find("gone"), std::string::npos) << printed;

  // A struct nested in another prints its own members, through the value printer.
  RValue outer = NewObject();
  outer.pObj->AddRValue("inner", &s, PROPERTY_DATA);
  Struct_ToText(&text, outer.pObj);
  EXPECT_EQ(Take(&text), "{ inner : { a : 1, b : undefined } }");

  RValue empty = NewObject();
  Struct_ToText(&text, empty.pObj);
  EXPECT_EQ(Take(&text), "{  }");
}

TEST_F(Intrinsics, NewOnFunctionObjectsAndTheErrorsOfNew) {
  RValue constructible = Native(Nothing, true);
  RValue result = Blank();
  Call("@@new@@", &result, {&constructible});
  ASSERT_EQ(RValueKindOf(&result), RVK_STRUCT);
  EXPECT_STREQ(result.pObj->className, "Object");
  EXPECT_EQ(result.pObj->prototype, Object_GetPrototype());

  RValue plainMethod = Native(Nothing, false);
  RValue object = NewObject();
  RValue number = Num(3);
  EXPECT_EQ(RaisedBy([&] { Call("@@new@@", &result, {&plainMethod}); }),
            "Trying to construct something that does not have a constructor");
  EXPECT_EQ(RaisedBy([&] { Call("@@new@@", &result, {&object}); }),
            "Trying to construct something that isn't a function");
  EXPECT_EQ(RaisedBy([&] { Call("@@new@@", &result, {&number}); }),
            "Trying to construct something which isn't an object");
  EXPECT_EQ(RaisedBy([&] { Call("@@NewTSLObject@@", &result, {&object}); }),
            "Trying to construct something that isn't a function");
  EXPECT_EQ(RaisedBy([&] { Call("@@NewTSLObject@@", &result, {&plainMethod}); }),
            "target function for 'new' must be a constructor");
  RValue unset = Blank(RVK_UNSET);
  const std::string missing = RaisedBy([&] { Call("@@NewTSLObject@@", &result, {&unset}); });
  EXPECT_NE(missing.find("Trying to find a constructor which does not exist"), std::string::npos) << missing;
  EXPECT_NE(missing.find("ReferenceError"), std::string::npos) << missing;
}

TEST_F(Intrinsics, InstanceOfWalksThePrototypeChain) {
  RValue function = Native(Nothing, true);
  RValue prototype = NewObject();
  function.pObj->AddRValue("prototype", &prototype, PROPERTY_HIDDEN);
  RValue made = NewObject();
  made.pObj->prototype = prototype.pObj;
  RValue stranger = NewObject();
  RValue result = Blank();
  Call("@@instanceof@@", &result, {&function, &made});
  EXPECT_EQ(RValueKindOf(&result), RVK_BOOL);
  EXPECT_EQ(result.val, 1.0);
  Call("@@instanceof@@", &result, {&function, &stranger});
  EXPECT_EQ(result.val, 0.0);
  RValue number = Num(1);
  Call("@@instanceof@@", &result, {&function, &number});
  EXPECT_EQ(result.val, 0.0);

  RValue unset = Blank(RVK_UNSET);
  RValue noPrototype = Native(Nothing, true);
  EXPECT_NE(RaisedBy([&] { Call("@@instanceof@@", &result, {&function, &unset}); })
                .find("lhs of instanceof does not exist"),
            std::string::npos);
  EXPECT_EQ(RaisedBy([&] { Call("@@instanceof@@", &result, {&number, &made}); }),
            "Trying to look for instances of something which isn't an object");
  EXPECT_EQ(RaisedBy([&] { Call("@@instanceof@@", &result, {&made, &made}); }),
            "Trying to find instances of something which isn't a function (2)");
  EXPECT_EQ(RaisedBy([&] { Call("@@instanceof@@", &result, {&noPrototype, &made}); }),
            "Left-hand side of instanceof is not an object");
}

TEST_F(Intrinsics, ObjectLiteralsAccessorsAndValues) {
  RValue name = Str("x");
  RValue value = Num(5);
  RValue result = Blank();
  Call("@@NewObject@@", &result, {&name, &value});
  ASSERT_EQ(RValueKindOf(&result), RVK_STRUCT);
  RValue member;
  Property_Get(result.pObj, &member, "x");
  EXPECT_EQ(member.val, 5);
  EXPECT_EQ(member.flags, PROPERTY_DATA);
  RValueDestroy(&name);

  KXObjectBase* self = NewObject().pObj;
  KXObjectBase* other = NewObject().pObj;
  Call("@@This@@", &result, {}, self, other);
  EXPECT_EQ(result.pObj, self);
  Call("@@Other@@", &result, {}, self, other);
  EXPECT_EQ(result.pObj, other);
  Call("@@Null@@", &result, {});
  EXPECT_EQ(RValueKindOf(&result), RVK_NULL);
  Call("@@NullObject@@", &result, {});
  EXPECT_EQ(RValueKindOf(&result), RVK_STRUCT);
  EXPECT_EQ(result.pObj, nullptr);
  RValue target = StructOf(other);
  Call("@@GetInstance@@", &result, {&target}, self, other);
  EXPECT_EQ(result.pObj, other);
  RValue none = Num(-4);
  Call("@@GetInstance@@", &result, {&none}, self, other);
  EXPECT_EQ(result.pObj, nullptr);

  RValue text = Str("bad thing");
  EXPECT_EQ(RaisedBy([&] { Call("$FAIL", &result, {&text}); }), "bad thing");
  EXPECT_EQ(RaisedBy([&] { Call("testFailed", &result, {&text}); }), "bad thing");
  RValueDestroy(&text);
}

TEST_F(Intrinsics, PrintDeleteTryEntriesAndErrorObjects) {
  ConsoleCapture capture(&g_DebugConsole);
  RValue text = Str("100%d done");
  RValue result = Blank();
  Call("$PRINT", &result, {&text});
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "100%d done");  // the text as it is, never a format

  // The argument is the caller's: the call clears its own view and answers undefined.
  RValue borrowed = text;
  Call("@@delete@@", &result, {&borrowed});
  EXPECT_EQ(RValueKindOf(&result), RVK_UNDEFINED);
  EXPECT_EQ(text.pRefString->referenceCount, 1);
  RValueDestroy(&text);

  EXPECT_EQ(RaisedBy([&] { Call("@@try_hook@@", &result, {}); }), "@@try_hook@@ :: try blocks need interpreted code");
  g_ExceptionUnwinding = true;
  Call("@@finish_catch@@", &result, {});
  EXPECT_FALSE(g_ExceptionUnwinding);

  // Compiled scripts have no code entry: copying statics changes nothing.
  RValue self = NewObject();
  KXObjectBase* before = self.pObj->prototype;
  RValue id = Num(SCRIPT_ID_BASE);
  Call("@@CopyStatic@@", &result, {&id}, self.pObj);
  EXPECT_EQ(self.pObj->prototype, before);
  EXPECT_EQ(before->prototype, nullptr);

  RValue error = Blank();
  Error_Create(&error, "RangeError", nullptr, "too far");
  EXPECT_STREQ(error.pObj->className, "Error");
  RValue member;
  Property_Get(error.pObj, &member, "message");
  EXPECT_EQ(Text(member), "too far");
  Property_Get(error.pObj, &member, "name");
  EXPECT_EQ(Text(member), "RangeError");
  EXPECT_TRUE(Property_Has(error.pObj, "callstack"));

  // A reference error no handler takes is raised with its text.
  const std::string raised = RaisedBy([] { VM_ThrowReferenceError("no such thing"); });
  EXPECT_EQ(raised.rfind("Unable to find a handler for exception", 0), 0u) << raised;
  EXPECT_NE(raised.find("message : \"no such thing\""), std::string::npos) << raised;
  // What a try block of interpreted code would catch: the error object itself.
  static KXObjectBase* s_Caught = nullptr;
  s_Caught = nullptr;
  g_ExceptionUnwind = [](const RValue* value) {
    s_Caught = RValueKindOf(value) == RVK_STRUCT ? value->pObj : nullptr;
    return true;
  };
  VM_ThrowReferenceError("again");
  g_ExceptionUnwind = nullptr;
  ASSERT_NE(s_Caught, nullptr);
  EXPECT_EQ(s_Caught->prototype, ReferenceError_GetPrototype());
  EXPECT_STREQ(s_Caught->prototype->className, "ReferenceError");
  EXPECT_EQ(s_Caught->prototype->prototype, Object_GetPrototype());
  Property_Get(s_Caught, &member, "message");
  EXPECT_EQ(Text(member), "again");
}

// An accessor pair whose getter answers the member "raw" times ten and whose setter stores
// a tenth of its argument into "raw".
void TenTimesGet(RValue& result, KXObjectBase* self, KXObjectBase*, int, RValue*) {
  RValue raw;
  Property_Get(self, &raw, "raw");
  RValueAssignReal(&result, raw.val * 10);
}
void TenTimesSet(RValue&, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  if (argc > 0) self->AddReal("raw", args[0].val / 10, PROPERTY_DATA);
}

TEST_F(Intrinsics, PropertyAttributesAndAccessors) {
  RValue object = NewObject();
  KXObjectBase* o = object.pObj;
  RValue fixed = Num(1);
  fixed.flags = PROPERTY_ENUMERABLE;  // neither configurable nor writable
  EXPECT_EQ(Property_Define(o, "fixed", &fixed, false), 1);
  RValue two = Num(2);
  two.flags = PROPERTY_DATA;
  struct Case {
    const char* what;
    int answer;
    RValue value;
  };
  RValue hidden = Num(1);
  hidden.flags = 0;
  RValue same = Num(1);
  same.flags = PROPERTY_ENUMERABLE;
  const Case defines[] = {
      {"same value and attributes", 1, same},
      {"becoming configurable", 0, two},
      {"losing enumerable", 0, hidden},
  };
  for (const Case& c : defines) EXPECT_EQ(Property_Define(o, "fixed", &c.value, false), c.answer) << c.what;
  RValue changed = Num(3);
  changed.flags = PROPERTY_ENUMERABLE;
  EXPECT_EQ(Property_Define(o, "fixed", &changed, false), 0);  // not writable
  RValue read;
  Property_Get(o, &read, "fixed");
  EXPECT_EQ(read.val, 1);

  EXPECT_FALSE(Property_CanPut(o, "fixed"));
  Property_Put(o, &two, "fixed", false);  // quietly refused
  Property_Get(o, &read, "fixed");
  EXPECT_EQ(read.val, 1);
  EXPECT_EQ(RaisedBy([&] { Property_Put(o, &two, "fixed", true); }), "NoMessage");

  RValue deleted = Blank();
  Property_Delete(o, &deleted, "fixed", false);
  EXPECT_EQ(deleted.val, 0.0);
  EXPECT_EQ(RaisedBy([&] { Property_Delete(o, &deleted, "fixed", true); }),
            "Trying to delete a non-configurable variable in a strict mode script.");

  // A new member through Put gets the ordinary attributes; deleting it unsets it.
  Property_Put(o, &two, "free", false);
  Property_Get(o, &read, "free");
  EXPECT_EQ(read.flags, PROPERTY_DATA);
  Property_Delete(o, &deleted, "free", false);
  EXPECT_EQ(deleted.val, 1.0);
  EXPECT_FALSE(Property_Has(o, "free"));
  Property_Delete(o, &deleted, "never", false);
  EXPECT_EQ(deleted.val, 1.0);

  // An object that accepts no members refuses new ones, loudly in strict mode.
  o->objFlags &= ~OBJFLAG_ACCEPTS_MEMBERS;
  EXPECT_EQ(Property_Define(o, "late", &two, false), 0);
  EXPECT_EQ(Property_Define(o, "late", &two, true), 2);
  o->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;

  // An inherited accessor handles reads and writes of the member.
  RValue getter = Native(TenTimesGet);
  RValue setter = Native(TenTimesSet);
  RValue pair = StructOf(Accessor_Create(&getter, &setter));
  RValue prototype = NewObject();
  prototype.pObj->AddRValue("scaled", &pair, PROPERTY_DATA);
  RValue child = NewObject();
  child.pObj->prototype = prototype.pObj;
  RValue forty = Num(40);
  Property_Put(child.pObj, &forty, "scaled", false);
  Property_Get(child.pObj, &read, "raw");
  EXPECT_EQ(read.val, 4);
  Property_Get(child.pObj, &read, "scaled");
  RValue got = Blank();
  Accessor_Get(child.pObj, &got, &read);
  EXPECT_EQ(got.val, 40);
  Property_GetThroughAccessor(child.pObj, &read, "scaled");
  EXPECT_EQ(read.val, 40);

  EXPECT_TRUE(Property_SameValue(&two, &two));
  EXPECT_FALSE(Property_SameValue(&two, &forty));
}

// Native routines behind getter and setter methods that have no code of their own.
KXObjectBase* s_RoutineSelf = nullptr;
int s_RoutineArgc = -1;
double s_RoutineSet = 0;
void RoutineGet(KXObjectBase* self, int argc, RValue* values) {
  s_RoutineSelf = self;
  s_RoutineArgc = argc;
  RValueAssignReal(values, 77);
}
void RoutineSet(KXObjectBase* self, int argc, RValue* values) {
  s_RoutineSelf = self;
  s_RoutineArgc = argc;
  s_RoutineSet = values[0].val;
}

RValue PointerTo(AccessorNativeRoutine routine) {
  RValue p = Blank(RVK_PTR);
  p.ptr = reinterpret_cast<void*>(routine);
  return p;
}

TEST_F(Intrinsics, CodelessAccessorMethodsRunTheirNativeRoutine) {
  struct Case {
    const char* where;
    bool onMethod;
  } cases[] = {{"on the methods", true}, {"on the accessor object", false}};
  for (const Case& c : cases) {
    auto* get = new CScriptRef();
    auto* set = new CScriptRef();
    RValue getter = StructOf(get);
    RValue setter = StructOf(set);
    KXObjectBase* pair = Accessor_Create(&getter, &setter);
    RValue getRoutine = PointerTo(RoutineGet);
    RValue setRoutine = PointerTo(RoutineSet);
    if (c.onMethod) {
      get->AddRValue("[[Call_Cpp_Builtin]]", &getRoutine, 0);
      set->AddRValue("[[Call_Cpp_Builtin]]", &setRoutine, 0);
    } else {
      pair->AddRValue("[[Call_Cpp_Builtin]]", &getRoutine, 0);
    }
    RValue accessor = StructOf(pair);
    RValue self = NewObject();
    s_RoutineSelf = nullptr;
    RValue out = Blank();
    Accessor_Get(self.pObj, &out, &accessor);
    EXPECT_EQ(out.val, 77) << c.where;
    EXPECT_EQ(s_RoutineSelf, self.pObj) << c.where;
    EXPECT_EQ(s_RoutineArgc, 0) << c.where;
    if (!c.onMethod) continue;
    RValue five = Num(5);
    Accessor_Set(self.pObj, &five, &accessor);
    EXPECT_EQ(s_RoutineSet, 5) << c.where;
    EXPECT_EQ(s_RoutineArgc, 1) << c.where;
  }
  // Without a routine the codeless getter answers undefined and the setter does nothing.
  auto* bare = new CScriptRef();
  RValue bareValue = StructOf(bare);
  RValue accessor = StructOf(Accessor_Create(&bareValue, &bareValue));
  RValue self = NewObject();
  RValue out = Num(1);
  Accessor_Get(self.pObj, &out, &accessor);
  EXPECT_EQ(RValueKindOf(&out), RVK_UNDEFINED);
  s_RoutineSet = 0;
  RValue six = Num(6);
  Accessor_Set(self.pObj, &six, &accessor);
  EXPECT_EQ(s_RoutineSet, 0);
}

TEST_F(Intrinsics, ArrayAndArgumentsObjects) {
  RValue array = Blank();
  ArrayObject_New(&array);
  RValue value = Num(9);
  ArrayObject_SetElement(array.pObj, 3, &value);
  RValue key = Num(3);
  RValue out = Blank();
  EXPECT_TRUE(ArrayObject_Get(&array, &key, &out));
  EXPECT_EQ(out.val, 9);
  const std::pair<double, uint32_t> reads[] = {{0, RVK_UNDEFINED}, {2, RVK_UNSET}, {7, RVK_UNDEFINED}};
  for (const auto& [index, kind] : reads) {
    RValue k = Num(index);
    EXPECT_TRUE(ArrayObject_Get(&array, &k, &out));
    // Places skipped below the index read as undefined, all but the one just below it.
    EXPECT_EQ(RValueKindOf(&out), index == 2 ? RVK_UNSET : RVK_UNDEFINED) << index;
    (void)kind;
  }
  RValue put = Num(5);
  Property_Put(array.pObj, &put, "1", false);
  RValue read;
  Property_Get(array.pObj, &read, "1");
  EXPECT_EQ(read.val, 5);
  RValue notStruct = Num(1);
  EXPECT_FALSE(ArrayObject_Get(&notStruct, &key, &out));

  RValue args[2] = {Num(1), Num(2)};
  RValue method = Native(Nothing);
  RValue arguments = Blank();
  Arguments_Create(&arguments, method.pObj, 2, args, false);
  EXPECT_STREQ(arguments.pObj->className, "Arguments");
  Property_Get(arguments.pObj, &read, "length");
  EXPECT_EQ(read.val, 2);
  EXPECT_EQ(read.flags, PROPERTY_HIDDEN);
  Property_Get(arguments.pObj, &read, "1");
  EXPECT_EQ(read.val, 2);
  Property_Get(arguments.pObj, &read, "callee");
  EXPECT_EQ(read.pObj, method.pObj);
  RValue deleted = Blank();
  Property_Delete(arguments.pObj, &deleted, "0", false);
  EXPECT_EQ(deleted.val, 1.0);
  Property_Get(arguments.pObj, &read, "0");
  EXPECT_EQ(RValueKindOf(&read), RVK_UNDEFINED);
}

// Compiled game code: a script, a constructor script, and the global code of their files,
// which binds each script's method into the global named like it.
std::vector<KXObjectBase*> g_GreetSelves;
int32_t g_GreetName = -1;
int32_t g_PointName = -1;
int32_t g_XName = -1;

RValue* Greet(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  tsl::Frame frame("tsl_Script_greet", self);
  tsl::BeginScript(result);
  g_GreetSelves.push_back(self);
  RValueAssignReal(result, argc > 0 ? RValueToReal(args[0]) + 1 : -1);
  return result;
}

RValue* Point(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  tsl::Frame frame("tsl_Script_Point", self);
  tsl::BeginScript(result);
  if (argc > 0) tsl::Store(self, g_XName, args[0]);
  return result;
}

RValue* BindGlobal(KXObjectBase* self, int32_t id, TSLScriptFn fn) {
  tsl::WriteOwner owner(g_GlobalObject);
  RValue* slot = tsl::Slot(g_GlobalObject, id);
  RValueDestroy(slot);
  VM_MakeMethod(slot, fn, g_GlobalObject);
  (void)self;
  return slot;
}

RValue* GreetGlobalCode(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  tsl::Frame frame("tsl_GlobalScript_greet", self);
  tsl::BeginScript(result);
  BindGlobal(self, g_GreetName, Greet);
  return result;
}

RValue* PointGlobalCode(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  tsl::Frame frame("tsl_GlobalScript_Point", self);
  tsl::BeginScript(result);
  BindGlobal(self, g_PointName, Point);
  return result;
}

const CompiledFunctionEntry kCompiled[] = {
    {"tsl_Script_greet", {Greet}, nullptr},
    {"tsl_GlobalScript_greet", {GreetGlobalCode}, nullptr},
    {"tsl_Script_Point", {Point}, nullptr},
    {"tsl_GlobalScript_Point", {PointGlobalCode}, nullptr},
};

class GlobalInit : public JsTest {
 protected:
  void SetUp() override {
    JsTest::SetUp();
    g_GreetName = VarName_FindOrAdd("greet");
    g_PointName = VarName_FindOrAdd("Point");
    g_XName = VarName_FindOrAdd("x_coordinate");
    saved_ = g_GlobalObject;
    g_GlobalObject = NewObject().pObj;
    const int32_t codes[] = {1, 3};
    Script_SetGlobalCode(codes, 2);
    g_GreetSelves.clear();
  }
  void TearDown() override {
    Script_SetGlobalCode(nullptr, 0);
    g_GlobalObject = saved_;
    JsTest::TearDown();
  }
  KXObjectBase* saved_ = nullptr;
};

TEST_F(GlobalInit, GlobalCodeBindsAMethodThatRunsTheScript) {
  LoadedScripts scripts(kCompiled, 4, {{"tsl_Script_greet", 0}, {"tsl_Script_Point", 2u | SCRIPT_CONSTRUCTOR_BIT}});
  RValue* bound = g_GlobalObject->FindHashedVariable(g_GreetName);
  ASSERT_NE(bound, nullptr);
  ASSERT_EQ(RValueKindOf(bound), RVK_STRUCT);
  ASSERT_EQ(bound->pObj->objectKind, OBJECT_KIND_METHOD);

  // Called from another object, the method runs the script with the global object as self.
  RValue callerValue = NewObject();
  RValue argument = Num(41);
  RValue method = *bound;
  RValue result = Blank();
  tsl::CallMethod(&method, callerValue.pObj, callerValue.pObj, &result, {&argument});
  EXPECT_EQ(result.val, 42);
  ASSERT_EQ(g_GreetSelves.size(), 1u);
  EXPECT_EQ(g_GreetSelves[0], g_GlobalObject);
  RValue typeName = Blank();
  Call("@@typeof@@", &typeName, {&method});
  EXPECT_EQ(Take(&typeName), "function");

  // `new` on the script id finds the global and constructs through it.
  RValue id = Num(SCRIPT_ID_BASE + 1);
  RValue x = Num(3);
  Call("@@NewTSLObject@@", &result, {&id, &x}, callerValue.pObj);
  ASSERT_EQ(RValueKindOf(&result), RVK_STRUCT);
  KXObjectBase* point = result.pObj;
  RValue* stored = point->FindHashedVariable(g_XName);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->val, 3);
  RValue* pointGlobal = g_GlobalObject->FindHashedVariable(g_PointName);
  auto* constructor = static_cast<CScriptRef*>(pointGlobal->pObj);
  EXPECT_EQ(point->prototype, constructor->functionObject);
  EXPECT_EQ(constructor->boundSelf.pObj, g_GlobalObject);  // the binding is put back
  EXPECT_EQ(Function_HasInstance(constructor, &result), 1);
  EXPECT_EQ(Function_HasInstance(constructor, &callerValue), 0);
  // Methods of compiled scripts carry no has-instance hook.
  EXPECT_EQ(RaisedBy([&] { Call("@@instanceof@@", &x, {pointGlobal, &result}); }),
            "Trying to find instances of something which isn't a function (1)");

  // The script that is no constructor refuses `new`.
  RValue greetId = Num(SCRIPT_ID_BASE + 0);
  EXPECT_EQ(RaisedBy([&] { Call("@@NewTSLObject@@", &result, {&greetId}); }),
            "target function for 'new' must be a constructor");

  // A number naming a function becomes a method for the argument getters.
  RValue index = Num(SCRIPT_ID_BASE + 0);
  const RValue* made = Arg_GetMethod(&index, 0, callerValue.pObj, callerValue.pObj);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<CScriptRef*>(made->pObj)->function, &Greet);
}

TEST_F(GlobalInit, NewMakesTheMissingGlobalOfAConstructorScript) {
  Script_SetGlobalCode(nullptr, 0);  // no global code: the globals do not exist yet
  LoadedScripts scripts(kCompiled, 4, {{"tsl_Script_greet", 0}, {"tsl_Script_Point", 2u | SCRIPT_CONSTRUCTOR_BIT}});
  EXPECT_EQ(g_GlobalObject->FindHashedVariable(g_PointName), nullptr);
  RValue id = Num(SCRIPT_ID_BASE + 1);
  RValue x = Num(8);
  RValue result = Blank();
  Call("@@NewTSLObject@@", &result, {&id, &x});
  ASSERT_EQ(RValueKindOf(&result), RVK_STRUCT);
  EXPECT_EQ(result.pObj->FindHashedVariable(g_XName)->val, 8);
  RValue* made = g_GlobalObject->FindHashedVariable(g_PointName);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(RValueKindOf(made), RVK_STRUCT);
  EXPECT_EQ(static_cast<CScriptRef*>(made->pObj)->function, &Point);
  EXPECT_EQ(RValueKindOf(&static_cast<CScriptRef*>(made->pObj)->boundSelf), RVK_UNSET);
}

}  // namespace
