// The script table: loading SCPT records, lookups, linking, global code and running by id.
#include "engine/core/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/global_variables.h"
#include "engine/core/tsl.h"
#include "tests/core/script_table.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using scripttest::LoadedScripts;
using scripttest::MakeScpt;

std::vector<KXObjectBase*> g_GlobalSelves;

RValue* Sum(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  tsl::Frame frame("tsl_Script_sum", self);
  tsl::BeginScript(result);
  double total = 0;
  for (int i = 0; i < argc; ++i) total += RValueToReal(args[i]);
  RValueAssignReal(result, total);
  return result;
}

RValue* GlobalCode(KXObjectBase* self, KXObjectBase* other, RValue* result, int, RValue**) {
  tsl::Frame frame("tsl_GlobalScript_sum", self);
  tsl::BeginScript(result);
  g_GlobalSelves.push_back(self);
  g_GlobalSelves.push_back(other);
  return result;
}

const CompiledFunctionEntry kCompiled[] = {
    {"tsl_Script_sum", {Sum}, nullptr},
    {"tsl_GlobalScript_sum", {GlobalCode}, nullptr},
    {"tsl_Script_instance_create", {Sum}, nullptr},
};

class Scripts : public objtest::ObjectsTest {};

TEST_F(Scripts, LookupsByNameIdAndFunction) {
  LoadedScripts scripts(kCompiled, 3,
                        {{"tsl_Script_sum", 0}, {"tsl_Script_instance_create", 2}, {nullptr, 0, true},
                         {"tsl_Script_sum", 0x80000000u}});
  EXPECT_EQ(Script_Count(), 4);
  EXPECT_EQ(Script_FindIdByName("instance_create"), 100001);
  EXPECT_EQ(Script_FindIdByName("tsl_Script_instance_create"), 100001);
  EXPECT_EQ(Script_FindIdByName("missing"), -1);
  EXPECT_EQ(Script_FindByName("tsl_Script_sum"), 3) << "the higher index wins";
  EXPECT_STREQ(Script_GetName(100001), "instance_create");
  EXPECT_STREQ(Script_GetName(100002), "<undefined>");
  EXPECT_STREQ(Script_GetName(7), "<undefined>");
  EXPECT_FALSE(Script_Exists(-5));
  EXPECT_FALSE(Script_Exists(2));
  for (int32_t n : {0, 1, 3}) EXPECT_EQ(Script_Exists(n), Script_Exists(100000 + n));
  EXPECT_EQ(Script_FindByFunction(Sum), Script_Get(0));
  EXPECT_EQ(Script_Get(3)->compiled, Code_GetCompiledFunctions(nullptr)) << "bit 31 marks a constructor, not another index";
  EXPECT_EQ(Script_FindByCodeIndex(0), nullptr) << "compiled scripts have no code entry";
  int32_t id = -1;
  EXPECT_TRUE(Function_FindByName("tsl_Script_instance_create", &id));
  EXPECT_EQ(id, 100001);
}

// A script starting again after itself skips the lookup of its function object; a reloaded
// table makes the new script's object all the same, as the lookup would.
TEST_F(Scripts, AScriptsStartMakesItsFunctionObjectAfterEveryReload) {
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    LoadedScripts scripts(kCompiled, 3, {{"tsl_Script_sum", 0}, {"tsl_Script_instance_create", 2}});
    for (int32_t id : {100001, 100001, 100000, 100001}) {
      RValue result = Blank();
      tsl::BeginScript(&result, id);
      ASSERT_NE(Script_Get(id - 100000)->functionObject, nullptr) << id;
      EXPECT_EQ(VM_GetScriptFunction(id), Script_Get(id - 100000)->functionObject);
    }
  }
}

TEST_F(Scripts, PerformRunsTheCompiledScriptWithItsArguments) {
  LoadedScripts scripts(kCompiled, 3, {{"tsl_Script_sum", 0}});
  RValue args[] = {Num(1), Num(2), Num(3)};
  RValue result = Blank();
  EXPECT_TRUE(Script_Perform(100000, nullptr, nullptr, 3, &result, args));
  EXPECT_EQ(result.val, 6);
  EXPECT_TRUE(Script_Perform(0, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_EQ(result.val, 0);
  EXPECT_FALSE(Script_Perform(100001, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_FALSE(Script_Perform(-1, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_EQ(g_ScriptArguments, nullptr) << "the argument globals are put back";
}

TEST_F(Scripts, GlobalCodeRunsInOrderWithTheGlobalObject) {
  KXObjectBase* global = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  KXObjectBase* saved = g_GlobalObject;
  g_GlobalObject = global;
  g_GlobalSelves.clear();
  const int32_t codes[] = {1, 1};
  Script_SetGlobalCode(codes, 2);
  {
    LoadedScripts scripts(kCompiled, 3, {{"tsl_Script_sum", 0}});
    EXPECT_EQ(g_GlobalSelves, (std::vector<KXObjectBase*>{global, global, global, global}));
  }
  g_GlobalObject = saved;
}

TEST_F(Scripts, GlobalCodeStopsWhenTheGameEnds) {
  g_GlobalSelves.clear();
  const int32_t codes[] = {1};
  Script_SetGlobalCode(codes, 1);
  g_ScriptGameEnding = [] { return true; };
  {
    LoadedScripts scripts(kCompiled, 3, {{"tsl_Script_sum", 0}});
    EXPECT_TRUE(g_GlobalSelves.empty());
  }
  g_ScriptGameEnding = nullptr;
}

TEST_F(Scripts, AScriptThatCannotBeLinkedIsACompilationError) {
  Code_SetCompiledFunctions(kCompiled, 3);
  Script_Init();
  ASSERT_TRUE(scripttest::Load(MakeScpt({{"tsl_Script_far", 9}})));
  bool linked = true;
  EXPECT_EQ(RaisedBy([&] { linked = Script_Prepare(); }),
            "COMPILATION ERROR in Script: tsl_Script_far\nthe code index names no compiled function");
  g_ErrorsSuppressed = true;
  EXPECT_FALSE(Script_Prepare());
  g_ErrorsSuppressed = false;
  Script_Free();
  Code_SetCompiledFunctions(nullptr, 0);
}

TEST_F(Scripts, WithoutCodeTheRecordsHoldSourceTexts) {
  Code_SetCompiledFunctions(nullptr, 0);
  Script_Init();
  scripttest::ScptImage image = MakeScpt({{"tsl_Script_a", 0}});
  const uint32_t source = static_cast<uint32_t>(image.bytes.size());
  const char kSource[] = "return 1;";
  image.bytes.insert(image.bytes.end(), kSource, kSource + sizeof kSource);
  scripttest::PutU32(&image.bytes, image.payloadOffset + image.payloadSize + 4, source);
  ASSERT_TRUE(scripttest::Load(image));
  EXPECT_STREQ(Script_Get(0)->sourceText, kSource);
  Script_Free();
}

TEST_F(Scripts, BrokenChunksAreRefusedWithAnEmptyTable) {
  Code_SetCompiledFunctions(kCompiled, 3);
  Script_Init();
  const scripttest::ScptImage good = MakeScpt({{"tsl_Script_sum", 0}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t offset;
    uint32_t size;
  } cases[] = {
      {"payload past the file", good.bytes, 8, static_cast<uint32_t>(good.bytes.size())},
      {"payload too short for its count", good.bytes, 8, 3},
      {"count larger than the payload", good.bytes, 8, 4},
      {"record past the file", [&] { auto b = good.bytes; scripttest::PutU32(&b, 12, 1u << 30); return b; }(), 8, 8},
      {"name without terminator", [&] { auto b = good.bytes; b.pop_back(); return b; }(), 8, 8},
      {"name past the file", [&] { auto b = good.bytes; scripttest::PutU32(&b, 16, 1u << 31); return b; }(), 8, 8},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Script_Load(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.offset, c.size)) << c.what;
    EXPECT_EQ(Script_Count(), 0) << c.what;
  }
  EXPECT_FALSE(Script_Load(nullptr, 0, 0, 0));
  EXPECT_TRUE(scripttest::Load(good));
  EXPECT_EQ(Script_Count(), 1);
  Script_Free();
  Code_SetCompiledFunctions(nullptr, 0);
}

}  // namespace
