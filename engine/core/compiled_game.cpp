// Name records: resolving the compiled code's variable and function names to ids.
#include "engine/core/compiled_game.h"

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/var_names.h"

GlobalObjectCallbackFn g_GlobalObjectCallback = nullptr;
CompiledNamesCheckFn g_CompiledNamesCheck = nullptr;

namespace {
int32_t s_StructSlotCount = 0;
CompiledGameInfo s_Described{};  // a copy: the caller's record may be temporary
}  // namespace

void CompiledGame_ResolveLocalNames(const CompiledGameInfo* info) {
  if (!info) return;
  s_Described = *info;
  VarName_InitTables(info->localNameCount, info->instanceNameCount);
  s_StructSlotCount = info->instanceNameCount > 0 ? info->instanceNameCount : 0;
  if (!info->variables) return;
  for (int32_t i = 0; i < info->localNameCount; ++i) {
    VariableRef* ref = info->variables[i];
    if (!ref) break;  // fewer records than the count says
    if (ref->name) ref->id = VarName_FindOrAddLocal(ref->name);
  }
}

void CompiledGame_ResolveNames(const CompiledGameInfo* info) {
  if (!info) return;
  VarName_InitGlobalTable(info->instanceNameCount);
  if (info->variables) {
    for (VariableRef** p = info->variables; *p; ++p) {
      VariableRef* ref = *p;
      if (!ref->name) continue;
      if (ref->id >= VARIABLE_ID_NAMED_BASE) {
        VarName_Add(ref->name, ref->id);
      } else {
        ref->id = VarName_FindOrAddGlobal(ref->name);
      }
    }
  }
  if (info->functions) {
    for (FunctionRef** p = info->functions; *p; ++p) {
      int32_t id = -1;
      Function_FindByName((*p)->name, &id);
      (*p)->id = id;  // a name that names nothing keeps -1, reported by no one
    }
  }
  if (info->compiledFunctions) {
    for (int32_t i = 0; i < info->compiledFunctionCount; ++i) {
      const CompiledFunctionEntry& entry = info->compiledFunctions[i];
      if (!entry.functionRef) continue;
      int32_t id = -1;
      Function_FindByName(entry.name, &id);
      if (id > 0) entry.functionRef->id = id;
    }
  }
  g_ErrorRaiseMode = ERROR_RAISE_STRUCT;
}

int32_t CompiledGame_StructSlotCount() { return s_StructSlotCount; }

int CompiledCode_Describe(CompiledCodeDescriptor* d) {
  if (!d) return 0;
  const CompiledGameInfo* info = &s_Described;
  const int32_t count = info->compiledFunctionCount > 0 ? info->compiledFunctionCount : 0;
  *d = CompiledCodeDescriptor{};
  d->marker = COMPILED_CODE_MARKER;
  d->count = d->countAgain = d->entryCount = count;
  d->functions = info->compiledFunctions;
  d->tables[0] = info->variables;
  d->tables[1] = info->functions;
  d->tables[2] = info->stackTop;
  return 0;
}
