// A copy of the generated compiled-function table in which every entry does nothing, so the
// game's whole data file loads and runs without any of its code.
#pragma once
#include <string>
#include <vector>

#include "engine/core/compiled_game.h"
#include "game/data/generated/tables.h"

namespace quiet {

inline void NothingEvent(KXObjectBase*, KXObjectBase*) {}
inline RValue* NothingScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

inline std::vector<CompiledFunctionEntry> Table() {
  std::vector<CompiledFunctionEntry> table(g_GameFunctionTable, g_GameFunctionTable + g_GameFunctionTableCount);
  for (CompiledFunctionEntry& e : table) {
    const std::string name = e.name;
    if (name.rfind("tsl_Script", 0) == 0 || name.rfind("tsl_GlobalScript", 0) == 0) e.function.script = NothingScript;
    else e.function.event = NothingEvent;
  }
  return table;
}

}  // namespace quiet
