// Variable names: the local-name list, the instance-name and global-name tables, name lookups.
#include "engine/core/var_names.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/builtin_variables.h"

namespace {

bool NoGetter(KXObjectBase*, int32_t, RValue*) { return true; }

class VarNames : public ::testing::Test {
 protected:
  void SetUp() override {
    Variable_BuiltInRegistry_Init();
    Variable_RegisterBuiltIn("x", NoGetter, nullptr);  // 0
    Variable_RegisterBuiltIn("y", NoGetter, nullptr);  // 1
    VarName_FreeTables();
  }
  void TearDown() override {
    VarName_FreeTables();
    VarName_SetBytecodeVersion(17);
    Variable_BuiltInRegistry_Free();
  }
};

TEST_F(VarNames, LocalResolutionGrowsItsTableAndGivesEachNewNameTheNextId) {
  VarName_InitTables(2, 2);  // far fewer than the names that follow
  for (int i = 0; i < 300; ++i) {
    const std::string name = "field_" + std::to_string(i);
    ASSERT_EQ(VarName_FindOrAddLocal(name.c_str()), VARIABLE_ID_NAMED_BASE + i) << name;
  }
  EXPECT_EQ(VarName_InstanceTableLength(), 300);
  EXPECT_EQ(VarName_LocalCount(), 300);
  for (int i = 0; i < 300; i += 37) {
    const std::string name = "field_" + std::to_string(i);
    EXPECT_EQ(VarName_GetName(VARIABLE_ID_NAMED_BASE + i), name);
    EXPECT_EQ(VarName_Find(name.c_str()), VARIABLE_ID_NAMED_BASE + i);
    EXPECT_STREQ(VarName_LocalName(i), name.c_str());
  }
}

TEST_F(VarNames, LocalResolutionGivesBuiltinsTheirPositionAndRepeatsTheirLocalPosition) {
  VarName_InitTables(8, 8);
  EXPECT_EQ(VarName_FindOrAddLocal("speed"), VARIABLE_ID_NAMED_BASE);
  EXPECT_EQ(VarName_FindOrAddLocal("y"), 1) << "a built-in keeps its registry position";
  EXPECT_EQ(VarName_FindOrAddLocal("speed"), 0) << "found in the local-name list";
  EXPECT_EQ(VarName_FindOrAddLocal("y"), 1);
  EXPECT_EQ(VarName_InstanceTableLength(), 1) << "built-ins take no instance-table place";
}

TEST_F(VarNames, MembersFillTheFirstUnnamedPlace) {
  VarName_InitTables(4, 4);
  VarName_Add("late", VARIABLE_ID_NAMED_BASE + 3);  // leaves places 0 to 2 unnamed
  EXPECT_EQ(VarName_FindOrAdd("a"), VARIABLE_ID_NAMED_BASE + 0);
  EXPECT_EQ(VarName_FindOrAdd("b"), VARIABLE_ID_NAMED_BASE + 1);
  EXPECT_EQ(VarName_FindOrAdd("late"), VARIABLE_ID_NAMED_BASE + 3);
  EXPECT_EQ(VarName_FindOrAdd("c"), VARIABLE_ID_NAMED_BASE + 2);
  EXPECT_EQ(VarName_FindOrAdd("d"), VARIABLE_ID_NAMED_BASE + 4);
  EXPECT_EQ(VarName_FindOrAdd("x"), 0);
  EXPECT_EQ(VarName_FindOrAdd(nullptr), -1);
  for (int i = 0; i < 200; ++i) VarName_FindOrAdd(("m" + std::to_string(i)).c_str());
  EXPECT_EQ(VarName_GetName(VARIABLE_ID_NAMED_BASE + 204), std::string("m199"));
}

TEST_F(VarNames, GlobalsAppendAfterTheCompiledNames) {
  VarName_InitTables(4, 4);
  VarName_InitGlobalTable(3);
  VarName_Add("score_total", VARIABLE_ID_NAMED_BASE + 1);
  EXPECT_EQ(VarName_FindOrAddGlobal("score_total"), VARIABLE_ID_NAMED_BASE + 1);
  EXPECT_EQ(VarName_FindOrAddGlobal("fresh"), VARIABLE_ID_NAMED_BASE + 3);
  EXPECT_EQ(VarName_FindOrAddGlobal("fresh"), VARIABLE_ID_NAMED_BASE + 3);
  EXPECT_EQ(VarName_FindOrAddGlobal("x"), 0);
  EXPECT_EQ(VarName_GlobalTableLength(), 4);
  EXPECT_EQ(VarName_Find("fresh"), -1) << "globals by name do not enter the name map";
}

TEST_F(VarNames, NamesOfIds) {
  VarName_InitTables(4, 4);
  VarName_InitGlobalTable(2);
  VarName_Add("shared", VARIABLE_ID_NAMED_BASE + 1);
  const int32_t member = VarName_FindOrAdd("member");
  const int32_t global = VarName_FindOrAddGlobal("only_global");
  struct Case {
    int32_t id;
    const char* name;
  } cases[] = {
      {0, "x"},
      {1, "y"},
      {2, "<unknown built-in variable>"},
      {-1, "<unknown variable>"},
      {VARIABLE_ID_NAMED_BASE + 1, "shared"},
      {member, "member"},
      {VARIABLE_ID_NAMED_BASE + 999, "<unknown variable>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(VarName_GetName(c.id), c.name) << c.id;

  VarName_SetBytecodeVersion(14);  // older data files name ids through the global-name table
  EXPECT_STREQ(VarName_GetName(global), "only_global");
  EXPECT_STREQ(VarName_GetName(VARIABLE_ID_NAMED_BASE + 1), "shared");
  EXPECT_STREQ(VarName_GetName(member), "<unknown variable>");
}

TEST_F(VarNames, FindForKindAnswersBuiltinsForEveryKindAndNamesForSome) {
  VarName_InitTables(4, 4);
  const int32_t id = VarName_FindOrAdd("hp");
  for (int32_t kind = 0; kind < 8; ++kind) {
    EXPECT_EQ(VarName_FindForKind("y", kind), 1) << kind;
    const bool named = kind == 0 || kind == 1 || kind == 2 || kind == 4;
    EXPECT_EQ(VarName_FindForKind("hp", kind), named ? id : -1) << kind;
    EXPECT_EQ(VarName_FindForKind("nothing", kind), -1) << kind;
  }
}

TEST_F(VarNames, AddReplacesADifferentNameAtItsPlace) {
  VarName_InitTables(4, 4);
  EXPECT_EQ(VarName_FindOrAdd("first"), VARIABLE_ID_NAMED_BASE);
  VarName_Add("second", VARIABLE_ID_NAMED_BASE);
  EXPECT_STREQ(VarName_GetName(VARIABLE_ID_NAMED_BASE), "second");
  EXPECT_EQ(VarName_Find("second"), VARIABLE_ID_NAMED_BASE);
  EXPECT_EQ(VarName_Find("first"), -1) << "its map entry went with its text";
  VarName_Add("below", 99999);  // not a named id: ignored
  EXPECT_EQ(VarName_Find("below"), -1);
}

}  // namespace
