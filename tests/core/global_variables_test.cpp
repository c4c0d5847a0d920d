// Global variables: reads and writes on the global object, flags, and the saved-game block.
#include "engine/core/global_variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/script_ref.h"
#include "engine/core/var_names.h"
#include "engine/lib/buffer.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using objtest::Str;
using objtest::Text;

constexpr int32_t kWhole = ARRAY_INDEX_WHOLE;
constexpr int32_t G0 = VARIABLE_ID_NAMED_BASE;

void DebugMessage(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

std::vector<uint8_t> Bytes(const IBuffer& b) {
  return std::vector<uint8_t>(b.data, b.data + b.usedSize);
}

void PutS32(std::vector<uint8_t>* bytes, int32_t i) {
  uint8_t le[4];
  std::memcpy(le, &i, 4);
  bytes->insert(bytes->end(), le, le + 4);
}

class GlobalVariables : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    g_GlobalObject = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    Variable_Global_SetSaveSlotCount(4);
    Variable_Global_Init();
    VarName_InitTables(8, 8);
    VarName_Add("show_debug_message", G0 + 5);
    Function_Add("show_debug_message", DebugMessage, -1);
  }
  void TearDown() override {
    Function_Free();
    VarName_FreeTables();
    Variable_Global_Free();
    Variable_Global_SetSaveSlotCount(0);
    g_GlobalObject = nullptr;
    ObjectsTest::TearDown();
  }

  void SetGlobal(int32_t id, RValue v, int32_t index = kWhole) {
    Variable_SetGlobal(id, index, &v);
    RValueDestroy(&v);
  }
  void FillGlobals() {
    SetGlobal(G0, Num(1.5));
    SetGlobal(G0 + 1, Str("text"));
    SetGlobal(G0 + 2, Num(1), 0);
    SetGlobal(G0 + 2, Str("a"), 1);
    Variable_SetGlobalFlag(G0, 1);
    Variable_SetGlobalFlag(G0 + 2, 1);
  }
  std::vector<uint8_t> Saved() {
    IBuffer b(0, buffer_grow, 1);
    EXPECT_TRUE(Variable_SaveGlobals(&b));
    return Bytes(b);
  }
  bool Load(const std::vector<uint8_t>& bytes) {
    IBuffer in(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), buffer_fixed,
               1, false);
    return Variable_LoadGlobals(&in);
  }
  const RValue* Slot(int32_t id) { return g_GlobalObject->FindHashedVariable(id); }
};

TEST_F(GlobalVariables, GlobalsRoundTripThroughSaveAndLoad) {
  FillGlobals();
  const std::vector<uint8_t> saved = Saved();
  SetGlobal(G0, Num(99));
  SetGlobal(G0 + 1, Num(0));
  SetGlobal(G0 + 3, Num(5));  // unset when saved
  Variable_SetGlobalFlag(G0, 0);
  Variable_SetGlobalFlag(G0 + 9, 1);

  ASSERT_TRUE(Load(saved));
  EXPECT_EQ(Slot(G0)->val, 1.5);
  EXPECT_EQ(Text(*Slot(G0 + 1)), "text");
  const RValue* list = Slot(G0 + 2);
  ASSERT_EQ(RValueKindOf(list), RVK_ARRAY);
  ASSERT_EQ(list->pArray->length, 2);
  EXPECT_EQ(list->pArray->items[0].val, 1);
  EXPECT_EQ(Text(list->pArray->items[1]), "a");
  EXPECT_EQ(RValueKindOf(Slot(G0 + 3)), RVK_UNSET);
  EXPECT_EQ(Variable_GlobalFlag(G0), 1);
  EXPECT_EQ(Variable_GlobalFlag(G0 + 2), 1);
  EXPECT_EQ(Variable_GlobalFlag(G0 + 9), 0);
  EXPECT_EQ(Variable_GlobalFlagCount(), GLOBAL_FLAG_TABLE_SIZE);
  EXPECT_EQ(Saved(), saved) << "what was loaded saves the same bytes again";
}

TEST_F(GlobalVariables, ADifferentSlotCountIsAChangedFormatAndChangesNothing) {
  FillGlobals();
  const std::vector<uint8_t> saved = Saved();
  Variable_Global_SetSaveSlotCount(5);
  SetGlobal(G0, Num(2));
  const std::vector<uint8_t> before = Saved();
  EXPECT_EQ(RaisedBy([&] { Load(saved); }), "Save game format has changed");
  g_ErrorsSuppressed = true;
  EXPECT_FALSE(Load(saved));
  EXPECT_EQ(Saved(), before);
}

TEST_F(GlobalVariables, ATruncatedBlockChangesNothingWhereverItIsCut) {
  FillGlobals();
  const std::vector<uint8_t> saved = Saved();
  SetGlobal(G0, Num(-7));
  SetGlobal(G0 + 3, Str("kept"));
  Variable_SetGlobalFlag(G0 + 1, 1);
  const std::vector<uint8_t> before = Saved();
  // Every cut inside the values, and a sample of those inside the 40,000 flag bytes.
  const size_t flagsAt = saved.size() - 4 * GLOBAL_FLAG_TABLE_SIZE - 4;
  for (size_t n = 0; n < saved.size(); n += n < flagsAt + 8 ? 1 : 997) {
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_EQ(RaisedBy([&] { EXPECT_FALSE(Load(cut)) << n; }), "") << n;
    ASSERT_EQ(Saved(), before) << "cut at " << n;
  }
}

TEST_F(GlobalVariables, AFlagCountBeyondTheRemainingBytesIsRefused) {
  FillGlobals();
  std::vector<uint8_t> saved = Saved();
  const size_t flagsAt = saved.size() - 4 * GLOBAL_FLAG_TABLE_SIZE - 4;
  const std::vector<uint8_t> before = Saved();
  const int64_t peak = MemoryManager_PeakBytes();
  for (int32_t count : {INT32_MAX, GLOBAL_FLAG_TABLE_SIZE + 1, -1, INT32_MIN}) {
    std::memcpy(&saved[flagsAt], &count, 4);
    EXPECT_FALSE(Load(saved)) << count;
    EXPECT_EQ(Saved(), before) << count;
  }
  EXPECT_LT(MemoryManager_PeakBytes() - peak, 1 << 20) << "no table is made for a count the bytes cannot hold";
}

TEST_F(GlobalVariables, StoredFlagsAreOneWhenPositiveAndResizeTheTable) {
  std::vector<uint8_t> bytes;
  PutS32(&bytes, 4);
  for (uint32_t kind : {uint32_t{RVK_UNSET}, uint32_t{RVK_STRUCT}, uint32_t{RVK_UNSET}, uint32_t{RVK_UNDEFINED}})
    PutS32(&bytes, static_cast<int32_t>(kind));
  PutS32(&bytes, 3);
  for (int32_t flag : {5, 0, -2}) PutS32(&bytes, flag);
  SetGlobal(G0 + 1, Num(3));
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Variable_GlobalFlagCount(), 3);
  EXPECT_EQ(Variable_GlobalFlag(G0), 1);
  EXPECT_EQ(Variable_GlobalFlag(G0 + 1), 0);
  EXPECT_EQ(Variable_GlobalFlag(G0 + 2), 0);
  EXPECT_EQ(Variable_GlobalFlag(G0 + 3), 0) << "outside the resized table";
  EXPECT_EQ(RValueKindOf(Slot(G0 + 1)), RVK_UNDEFINED) << "a record names no object";
  EXPECT_EQ(Slot(G0), nullptr) << "unset and absent stays absent";
}

TEST_F(GlobalVariables, FlagsOutsideTheTableReadZero) {
  Variable_SetGlobalFlag(G0 + GLOBAL_FLAG_TABLE_SIZE - 1, 1);
  EXPECT_EQ(Variable_GlobalFlag(G0 + GLOBAL_FLAG_TABLE_SIZE - 1), 1);
  for (int32_t id : {-1, 0, 99999, G0 + GLOBAL_FLAG_TABLE_SIZE, INT32_MAX, INT32_MIN}) {
    Variable_SetGlobalFlag(id, 1);
    EXPECT_EQ(Variable_GlobalFlag(id), 0) << id;
  }
}

TEST_F(GlobalVariables, AnUnsetGlobalNamedLikeABuiltinReadsAsItsMethod) {
  RValue out = Blank();
  EXPECT_TRUE(Variable_GetGlobal(G0 + 5, kWhole, &out, false, false));
  ASSERT_EQ(RValueKindOf(&out), RVK_STRUCT);
  ASSERT_EQ(out.pObj->objectKind, OBJECT_KIND_METHOD);
  EXPECT_EQ(static_cast<CScriptRef*>(out.pObj)->builtin, DebugMessage);

  SetGlobal(G0 + 5, Num(3));
  EXPECT_TRUE(Variable_GetGlobal(G0 + 5, kWhole, &out, false, false));
  EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER) << "a set global is its own value";
  EXPECT_TRUE(Variable_GetGlobal(G0 + 6, kWhole, &out, false, false));
  EXPECT_EQ(RValueKindOf(&out), RVK_UNSET);
}

TEST_F(GlobalVariables, AWriteModeReadMakesTheGlobalAnArray) {
  SetGlobal(G0, Num(3));
  RValue out = Blank();
  ASSERT_TRUE(Variable_GetGlobal(G0, 2, &out, true, true));
  ASSERT_EQ(RValueKindOf(Slot(G0)), RVK_ARRAY);
  EXPECT_EQ(Slot(G0)->pArray->length, 3);
  EXPECT_EQ(RValueKindOf(&out), RVK_PTR);
}

TEST_F(GlobalVariables, ASetKeepsTheSlotsFlagsAndGivesNewOnesSeven) {
  SetGlobal(G0, Num(1));
  EXPECT_EQ(Slot(G0)->flags, 7u);
  g_GlobalObject->GetVariableSlot(G0)->flags = 3;
  RValue flagged = Num(2);
  flagged.flags = 1;
  SetGlobal(G0, flagged);
  EXPECT_EQ(Slot(G0)->flags, 3u);
  EXPECT_EQ(Slot(G0)->val, 2);
}

}  // namespace
