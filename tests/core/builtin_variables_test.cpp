// Built-in variable registry: registration, lookups, getters and setters, the 500 limit.
#include "engine/core/builtin_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/rvalue.h"
#include "engine/platform/message_box.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Str;

KXObjectBase* s_GetSelf = nullptr;
int32_t s_GetIndex = 0;
double s_Stored = 0;
std::vector<std::string> s_Boxes;

bool GetSeven(KXObjectBase* self, int32_t arrayIndex, RValue* out) {
  s_GetSelf = self;
  s_GetIndex = arrayIndex;
  EXPECT_EQ(RValueKindOf(out), RVK_UNSET) << "the registry clears the result first";
  RValueFromReal(out, 7);
  return true;
}
bool GetFails(KXObjectBase*, int32_t, RValue*) { return false; }
bool SetStore(KXObjectBase*, int32_t, const RValue* value) {
  s_Stored = value->val;
  return true;
}
int RecordBox(const char* text) {
  s_Boxes.emplace_back(text);
  return MESSAGE_BOX_OK;
}

class BuiltinVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    Variable_BuiltInRegistry_Init();
    s_Boxes.clear();
    saved_ = g_MessageBoxProvider;
    g_MessageBoxProvider = RecordBox;
  }
  void TearDown() override {
    g_MessageBoxProvider = saved_;
    Variable_BuiltInRegistry_Free();
  }
  MessageBoxProviderFn saved_ = nullptr;
};

TEST_F(BuiltinVariables, PositionsNamesAndSettability) {
  Variable_RegisterBuiltIn("x", GetSeven, SetStore);
  Variable_RegisterBuiltIn("object_index", GetSeven, nullptr);
  EXPECT_EQ(Variable_BuiltInCount(), 2);
  EXPECT_EQ(Variable_FindBuiltIn("x"), 0);
  EXPECT_EQ(Variable_FindBuiltIn("object_index"), 1);
  EXPECT_EQ(Variable_FindBuiltIn("X"), -1);
  EXPECT_EQ(Variable_FindBuiltIn(nullptr), -1);
  EXPECT_STREQ(Variable_BuiltInName(1), "object_index");
  for (int32_t id : {-1, 2, 9999}) EXPECT_STREQ(Variable_BuiltInName(id), "<unknown built-in variable>");
  EXPECT_TRUE(Variable_BuiltInSettable(0));
  EXPECT_FALSE(Variable_BuiltInSettable(1));
}

TEST_F(BuiltinVariables, GetClearsTheResultAndAnswersTheGetter) {
  Variable_RegisterBuiltIn("x", GetSeven, SetStore);
  Variable_RegisterBuiltIn("broken", GetFails, nullptr);
  auto* self = reinterpret_cast<KXObjectBase*>(0x40);
  RValue out = Str("released");
  EXPECT_TRUE(Variable_GetBuiltIn(self, 0, 3, &out));
  EXPECT_EQ(out.val, 7);
  EXPECT_EQ(s_GetSelf, self);
  EXPECT_EQ(s_GetIndex, 3);
  EXPECT_FALSE(Variable_GetBuiltIn(self, 1, 0, &out));
  EXPECT_EQ(RValueKindOf(&out), RVK_UNSET);
  for (int32_t id : {-1, 2, 10000, 100000}) {
    out = Blank(RVK_NUMBER);
    EXPECT_FALSE(Variable_GetBuiltIn(self, id, 0, &out)) << id;
    EXPECT_EQ(RValueKindOf(&out), RVK_UNSET);
  }
}

TEST_F(BuiltinVariables, SetNeedsASetter) {
  Variable_RegisterBuiltIn("x", GetSeven, SetStore);
  Variable_RegisterBuiltIn("object_index", GetSeven, nullptr);
  RValue value = objtest::Num(12.5);
  EXPECT_TRUE(Variable_SetBuiltIn(nullptr, 0, 0, &value));
  EXPECT_EQ(s_Stored, 12.5);
  s_Stored = 0;
  for (int32_t id : {1, 2, -3, 10000}) EXPECT_FALSE(Variable_SetBuiltIn(nullptr, id, 0, &value)) << id;
  EXPECT_EQ(s_Stored, 0);
}

TEST_F(BuiltinVariables, The501stIsRefusedWithAMessageBoxAndStartUpContinues) {
  for (int i = 0; i < BUILTIN_VARIABLE_MAX; ++i)
    Variable_RegisterBuiltIn(("v" + std::to_string(i)).c_str(), GetSeven, nullptr);
  EXPECT_TRUE(s_Boxes.empty());
  Variable_RegisterBuiltIn("one_too_many", GetSeven, SetStore);
  ASSERT_EQ(s_Boxes.size(), 1u);
  EXPECT_EQ(s_Boxes[0], "INTERNAL ERROR: Adding too many variables");
  EXPECT_EQ(Variable_BuiltInCount(), BUILTIN_VARIABLE_MAX);
  EXPECT_EQ(Variable_FindBuiltIn("one_too_many"), -1);
  EXPECT_EQ(Variable_FindBuiltIn("v499"), 499);
}

TEST_F(BuiltinVariables, TheBoundaryEndsTheInstanceBlock) {
  Variable_RegisterBuiltIn("x", GetSeven, SetStore);
  Variable_RegisterBuiltIn("y", GetSeven, SetStore);
  Variable_BuiltInRegistry_MarkBoundary();
  Variable_RegisterBuiltIn("room", GetSeven, nullptr);
  EXPECT_EQ(Variable_BuiltInBoundary(), 2);
  Variable_BuiltInRegistry_Init();
  EXPECT_EQ(Variable_BuiltInBoundary(), 0);
  EXPECT_EQ(Variable_BuiltInCount(), 0);
  EXPECT_EQ(Variable_FindBuiltIn("x"), -1);
}

}  // namespace
