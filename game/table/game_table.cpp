#include "game/table/game_table.h"

#include <string_view>
#include <unordered_map>

#include "engine/core/compiled_game.h"
#include "engine/core/error.h"
#include "game/data/generated/tables.h"
#include "engine/core/tsl.h"
#include "game/kit/registry.h"
#include "game/table/script_file_body.h"

namespace {

const std::unordered_map<std::string_view, int32_t>& ByName() {
  static const auto* byName = [] {
    auto* map = new std::unordered_map<std::string_view, int32_t>();
    map->reserve(static_cast<size_t>(g_GameFunctionTableCount));
    for (int32_t i = 0; i < g_GameFunctionTableCount; ++i) map->emplace(g_GameFunctionTable[i].name, i);
    return map;
  }();
  return *byName;
}

bool SameFunction(const CompiledFunction& a, const CompiledFunction& b) {
  // Both members share one pointer's storage; comparing the script member compares either.
  return a.script == b.script;
}

}  // namespace

void (*g_GameStandInObserver)(const char* name) = nullptr;

void GameStandIn_Reached(int32_t index) {
  const char* name = index >= 0 && index < g_GameFunctionTableCount ? g_GameFunctionTable[index].name : "?";
  if (g_GameStandInObserver) g_GameStandInObserver(name);
  Error_Raise("%s is not written yet", name);
}

int32_t GameTable_Find(const char* name) {
  if (!name) return -1;
  const auto found = ByName().find(name);
  return found == ByName().end() ? -1 : found->second;
}

RValue* ScriptFile_Bind(int32_t self, int32_t var, int32_t script, KXObjectBase* object, RValue* result) {
  tsl::Frame frame(g_GameFunctionTable[self].name, object);
  tsl::BeginScript(result);
  const int32_t id = g_GameVariableRefs[var]->id;
  if (id < 0) return result;  // the data file names no such variable
  tsl::Value method;
  VM_MakeMethod(&method.v, g_GameFunctionTable[script].function.script, object);
  if (RValueKindOf(&method.v) != RVK_STRUCT) return result;
  tsl::WriteOwner owner(object);
  if (RValue* slot = tsl::Slot(object, id)) RValueAssign(slot, &method.v);
  return result;
}

bool GameTable_BindFrom(const GameFunctionRegistration* first, std::string* error) {
  std::string problems;
  std::unordered_map<int32_t, const GameFunctionRegistration*> chosen;
  for (const GameFunctionRegistration* r = first; r; r = r->next) {
    const int32_t index = GameTable_Find(r->name);
    if (index < 0) {
      problems += std::string("game function ") + (r->name ? r->name : "(no name)") +
                  " is registered but the game's compiled-function table has no such entry\n";
    } else if (!chosen.emplace(index, r).second) {
      problems += std::string("game function ") + r->name + " is registered twice\n";
    }
  }
  if (!problems.empty()) {
    if (error) *error = problems;
    return false;
  }
  for (const auto& [index, r] : chosen) g_GameFunctionTable[index].function = r->function;
  return true;
}

bool GameTable_Bind(std::string* error) { return GameTable_BindFrom(GameFunctions_First(), error); }

bool GameTable_IsStandIn(int32_t index) {
  return index >= 0 && index < g_GameFunctionTableCount &&
         SameFunction(g_GameFunctionTable[index].function, g_GameFunctionStandIns[index]);
}

int32_t GameTable_StandInCount() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_GameFunctionTableCount; ++i) n += GameTable_IsStandIn(i) ? 1 : 0;
  return n;
}

int32_t GameTable_ListStandIns(std::FILE* out) {
  int32_t n = 0;
  for (int32_t i = 0; i < g_GameFunctionTableCount; ++i) {
    if (!GameTable_IsStandIn(i)) continue;
    std::fprintf(out, "%s\n", g_GameFunctionTable[i].name);
    ++n;
  }
  return n;
}

const CompiledGameInfo* GameTable_Info() {
  static const CompiledGameInfo info = {
      nullptr,  // the data file is read from disk
      0,
      g_GameVariableRefCount,
      g_GameVariableRefCount,
      g_GameFunctionTableCount,
      g_GameVariableRefs,
      g_GameFunctionRefs,
      g_GameFunctionTable,
      nullptr,
  };
  return &info;
}
