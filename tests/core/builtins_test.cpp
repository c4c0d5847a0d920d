// Built-in function table: growth with stable indexes, lookups by name, replacement, calls.
#include "engine/core/builtins.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/current_builtin.h"
#include "engine/core/rvalue.h"
#include "tests/core/script_values.h"

namespace {

using objtest::RaisedBy;

std::string s_SeenName;
int s_Calls = 0;

void First(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  ++s_Calls;
  s_SeenName = Builtin_CurrentName();
  RValueFromReal(&result, 1);
}
void Second(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { RValueFromReal(&result, 2); }
void Throws(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) { Error_Raise("thrown inside"); }

int32_t ScriptIndexOf(const char* name) {
  return std::string(name) == "show_message" ? 3 : std::string(name) == "ext_and_script" ? 4 : -1;
}
int32_t ExtensionIndexOf(const char* name) {
  const std::string n = name;
  return n == "ext_call" || n == "ext_and_script" ? 7 : -1;
}

class Builtins : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    s_Calls = 0;
    s_SeenName.clear();
  }
  void TearDown() override {
    Function_Free();
    g_FunctionScriptLookup = nullptr;
    g_FunctionExtensionLookup = nullptr;
  }
};

TEST_F(Builtins, The501stRegistrationGrowsTheTableAndKeepsEveryIndex) {
  for (int i = 0; i < 500; ++i) {
    const std::string name = "fn_" + std::to_string(i);
    ASSERT_EQ(Function_Add(name.c_str(), i % 2 ? First : Second, i % 3 - 1), i);
  }
  EXPECT_EQ(Function_Capacity(), 500);
  EXPECT_EQ(Function_Add("fn_500", First, 0), 500);
  EXPECT_EQ(Function_Capacity(), 1000);
  EXPECT_EQ(Function_Count(), 501);
  for (int i = 0; i <= 500; ++i) {
    const std::string name = "fn_" + std::to_string(i);
    int32_t id = -2;
    ASSERT_TRUE(Function_FindByName(name.c_str(), &id));
    EXPECT_EQ(id, i);
    const BuiltinFunctionEntry* e = Function_GetEntry(i);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, name.c_str());
    EXPECT_EQ(e->function, i == 500 || i % 2 ? First : Second);
    EXPECT_EQ(e->reserved, -1);
  }
}

// Lookups go through an index by name: they agree with a scan of the table for every name,
// repeats, names differing only at their end, and names never added.
TEST_F(Builtins, LookupsAgreeWithAScanOfTheTable) {
  for (int i = 0; i < 1200; ++i) {
    const std::string name = "f" + std::to_string(i % 900) + (i % 7 ? "" : "_");
    Function_Add(name.c_str(), First, 0);
  }
  Function_Free();  // a freed table forgets its names
  EXPECT_EQ(Function_FindBuiltIn("f1"), -1);
  for (int i = 0; i < 1200; ++i) {
    const std::string name = "f" + std::to_string(i % 900) + (i % 7 ? "" : "_");
    Function_Add(name.c_str(), First, 0);
  }
  auto scan = [](const std::string& name) {
    for (int32_t i = 0; i < Function_Count(); ++i)
      if (name == Function_GetEntry(i)->name) return i;
    return -1;
  };
  for (int i = 0; i < 1000; ++i)
    for (const std::string& name : {"f" + std::to_string(i), "f" + std::to_string(i) + "_"})
      ASSERT_EQ(Function_FindBuiltIn(name.c_str()), scan(name)) << name;
  EXPECT_EQ(Function_FindBuiltIn(""), -1);
  EXPECT_EQ(Function_FindBuiltIn(nullptr), -1);
}

TEST_F(Builtins, ADuplicateNameResolvesToTheFirstAndOnlyTheFirstIsReplaced) {
  Function_Add("other", Second, 0);
  Function_Add("twice", First, 1);
  Function_Add("twice", Second, 2);
  EXPECT_EQ(Function_Count(), 3) << "nothing is refused";
  int32_t id = -2;
  ASSERT_TRUE(Function_FindByName("twice", &id));
  EXPECT_EQ(id, 1);

  Function_ReplaceByName("twice", Throws);
  EXPECT_EQ(Function_GetEntry(1)->function, Throws);
  EXPECT_EQ(Function_GetEntry(2)->function, Second);
  Function_ReplaceByName("missing", Throws);  // nothing to replace
  EXPECT_EQ(Function_GetEntry(0)->function, Second);
}

TEST_F(Builtins, ScriptsThenExtensionsShadowBuiltins) {
  Function_Add("show_message", First, 1);
  Function_Add("ext_call", First, 1);
  Function_Add("ext_and_script", First, 1);
  g_FunctionScriptLookup = ScriptIndexOf;
  g_FunctionExtensionLookup = ExtensionIndexOf;
  struct Case {
    const char* name;
    int32_t id;
  } cases[] = {{"show_message", 100003}, {"ext_call", 500007}, {"ext_and_script", 100004}};
  for (const Case& c : cases) {
    int32_t id = -2;
    EXPECT_TRUE(Function_FindByName(c.name, &id)) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_GE(Function_FindBuiltIn(c.name), 0) << "still a built-in by index";
  }
}

TEST_F(Builtins, NamesThatNameNothingAnswerFalseWithMinusOne) {
  Function_Add("known", First, 0);
  for (const char* name : {"", "unknown", "know", "known_"}) {
    int32_t id = 5;
    EXPECT_FALSE(Function_FindByName(name, &id)) << name;
    EXPECT_EQ(id, -1) << name;
  }
  int32_t id = 5;
  EXPECT_FALSE(Function_FindByName(nullptr, &id));
  EXPECT_EQ(id, -1);
}

TEST_F(Builtins, ASixtyFourCharacterNameStillEqualsItself) {
  const std::string name64(64, 'n');
  ASSERT_EQ(Function_Add(name64.c_str(), First, 0), 0);
  int32_t id = -2;
  EXPECT_TRUE(Function_FindByName(name64.c_str(), &id));
  EXPECT_EQ(id, 0);
  EXPECT_STREQ(Function_GetEntry(0)->name, name64.c_str());
  EXPECT_FALSE(Function_FindByName(std::string(63, 'n').c_str(), &id));

  const std::string tooLong(BUILTIN_NAME_SIZE, 'x');
  EXPECT_EQ(Function_Add(tooLong.c_str(), First, 0), -1);
  EXPECT_EQ(Function_Add(nullptr, First, 0), -1);
  EXPECT_EQ(Function_Count(), 1);
}

TEST_F(Builtins, GetFillsInsideTheTableAndLeavesItsOutputsOutside) {
  Function_Add("any_count", First, -1);
  const char* name = "before";
  TSLBuiltinFn fn = Second;
  int32_t argc = 9;
  for (int32_t index : {-1, 1, 500}) {
    Function_Get(index, &name, &fn, &argc);
    EXPECT_STREQ(name, "before");
    EXPECT_EQ(fn, Second);
    EXPECT_EQ(argc, 9);
  }
  Function_Get(0, &name, &fn, &argc);
  EXPECT_STREQ(name, "any_count");
  EXPECT_EQ(fn, First);
  EXPECT_EQ(argc, -1);
}

TEST_F(Builtins, ACallNamesTheBuiltinWhileItRunsAndRestoresTheOuterOne) {
  Function_Add("outer_fn", First, 0);
  Function_Add("throws_fn", Throws, 0);
  RValue result = objtest::Blank();
  Function_CallByIndex(0, result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(s_SeenName, "outer_fn");
  EXPECT_EQ(result.val, 1);
  EXPECT_EQ(g_CurrentBuiltin, nullptr);

  EXPECT_EQ(RaisedBy([&] { Function_CallByIndex(1, result, nullptr, nullptr, 0, nullptr); }),
            "thrown inside");
  EXPECT_EQ(g_CurrentBuiltin, nullptr) << "restored when the built-in throws";
}

TEST_F(Builtins, AnIndexOutsideTheTableIsRaisedAndNothingIsCalled) {
  Function_Add("only", First, 0);
  RValue result = objtest::Blank();
  for (int32_t index : {1, -1, 500, INT32_MIN}) {
    EXPECT_EQ(RaisedBy([&] { Function_CallByIndex(index, result, nullptr, nullptr, 0, nullptr); }),
              "Built-in function index " + std::to_string(index) +
                  " is outside the table of 1 functions");
  }
  EXPECT_EQ(s_Calls, 0);
}

}  // namespace
