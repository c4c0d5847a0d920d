// Resolving the compiled code's variable and function records when the data file loads.
#include "engine/core/compiled_game.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/builtin_variables.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "tests/core/script_table.h"

namespace {

RValue* Noop(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }
void NoopBuiltin(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

TEST(CompiledGame, NameRecordsResolveToIdsInTheirTwoSteps) {
  Variable_BuiltInRegistry_Init();
  Variable_RegisterBuiltIn("x", nullptr, nullptr);
  Variable_RegisterBuiltIn("room", nullptr, nullptr);
  const int32_t builtin = Function_Add("instance_destroy", NoopBuiltin, 0);

  VariableRef speed{"speed", -1, 0}, x{"x", -1, 0}, hp{"hp", -1, 0}, room{"room", -1, 0},
      score{"score", -1, 0};
  VariableRef* variables[] = {&speed, &x, &hp, &room, &score, nullptr};
  FunctionRef callsBuiltin{"instance_destroy", 0, 0}, callsScript{"tsl_Script_helper", 0, 0},
      missing{"no_such_function", 0, 0}, ownRecord{"tsl_Script_helper", 0, 0};
  FunctionRef* functions[] = {&callsBuiltin, &callsScript, &missing, nullptr};
  const CompiledFunctionEntry compiled[] = {
      {"tsl_Object_obj_a_Create_0", {Noop}, nullptr},
      {"tsl_Script_helper", {Noop}, &ownRecord},
  };
  scripttest::LoadedScripts scripts(compiled, 2, {{"tsl_Script_helper", 1}});

  CompiledGameInfo info{};
  info.localNameCount = 3;  // speed, x and hp are instance variables
  info.instanceNameCount = 16;
  info.compiledFunctionCount = 2;
  info.variables = variables;
  info.functions = functions;
  info.compiledFunctions = compiled;
  ErrorRaiseMode saved = g_ErrorRaiseMode;
  g_ErrorRaiseMode = ERROR_RAISE_REPORT;

  CompiledGame_ResolveLocalNames(&info);
  CompiledCodeDescriptor described;
  std::memset(&described, 0xAB, sizeof described);
  EXPECT_EQ(CompiledCode_Describe(&described), 0);
  EXPECT_EQ(described.reserved, nullptr);
  EXPECT_EQ(described.marker, COMPILED_CODE_MARKER);
  EXPECT_EQ(described.count, 2);
  EXPECT_EQ(described.countAgain, 2);
  EXPECT_EQ(described.entryCount, 2);
  EXPECT_EQ(described.functions, compiled);
  EXPECT_EQ(described.tables[0], variables);
  EXPECT_EQ(described.tables[1], functions);
  EXPECT_EQ(described.tables[2], nullptr);
  EXPECT_EQ(speed.id, 100000);
  EXPECT_EQ(x.id, Variable_FindBuiltIn("x")) << "a built-in name keeps its built-in index";
  EXPECT_EQ(hp.id, 100001);
  EXPECT_EQ(room.id, -1) << "past the first count: resolved in the second step";
  EXPECT_EQ(VarName_LocalCount(), 3);
  EXPECT_EQ(CompiledGame_StructSlotCount(), 16);

  CompiledGame_ResolveNames(&info);
  EXPECT_EQ(speed.id, 100000);
  EXPECT_EQ(room.id, Variable_FindBuiltIn("room"));
  EXPECT_GE(score.id, 100000);
  EXPECT_EQ(VarName_FindOrAddGlobal("score"), score.id) << "a global name is entered once";
  EXPECT_EQ(VarName_FindOrAddGlobal("speed"), speed.id) << "instance names join the global-name table";
  EXPECT_EQ(callsBuiltin.id, builtin);
  EXPECT_EQ(callsScript.id, 100000);
  EXPECT_EQ(missing.id, -1) << "a name that names nothing keeps -1";
  EXPECT_EQ(ownRecord.id, 100000) << "a script entry stores its own id into its record";
  EXPECT_EQ(g_ErrorRaiseMode, ERROR_RAISE_STRUCT) << "raised errors now throw the exception struct";
  g_ErrorRaiseMode = saved;
  VarName_FreeTables();
  Variable_BuiltInRegistry_Free();
}

}  // namespace
