#include "game/kit/names.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "engine/core/builtins.h"
#include "engine/core/compiled_game.h"
#include "engine/platform/console.h"
#include "game/kit/function.h"

namespace kit {

namespace {
// Constant-initialised, so handles made by any static initialiser find them ready.
constinit Name* s_Names = nullptr;
constinit FunctionRecord* s_Functions = nullptr;

constexpr char kScriptPrefix[] = "tsl_Script_";

// The code name of a script: "tsl_Script_" and its own name; false when it does not fit.
bool ScriptCodeName(const char* name, char* out, size_t size) {
  const int n = std::snprintf(out, size, "%s%s", kScriptPrefix, name);
  return n >= 0 && static_cast<size_t>(n) < size;
}

bool Fail(char* error, int32_t size, const char* format, const char* name) {
  if (error && size > 0) std::snprintf(error, static_cast<size_t>(size), format, name);
  return false;
}
}  // namespace

Name::Name(const char* name, NameKind kind) : name_(name), kind_(kind), next_(s_Names) { s_Names = this; }

const Name* FirstName() { return s_Names; }
const Name* NextName(const Name* name) {
  struct Access : Name {
    static const Name* Next(const Name* n) { return static_cast<const Access*>(n)->next_; }
  };
  return name ? Access::Next(name) : nullptr;
}

FunctionRecord::FunctionRecord(const char* name, CompiledFunction function, bool script)
    : registration_{name, function, nullptr}, script_(script), next_(s_Functions) {
  s_Functions = this;
  GameFunctions_Register(&registration_);
}

VariableRef* FindVariableRecord(const CompiledGameInfo* info, const char* name) {
  if (!info || !info->variables || !name) return nullptr;
  for (VariableRef** p = info->variables; *p; ++p)
    if ((*p)->name && std::strcmp((*p)->name, name) == 0) return *p;
  return nullptr;
}

FunctionRef* FindFunctionRecord(const CompiledGameInfo* info, const char* name) {
  if (!info || !info->functions || !name) return nullptr;
  for (FunctionRef** p = info->functions; *p; ++p)
    if ((*p)->name && std::strcmp((*p)->name, name) == 0) return *p;
  return nullptr;
}

const CompiledFunctionEntry* FindCompiledFunction(const CompiledGameInfo* info, const char* codeName) {
  if (!info || !info->compiledFunctions || !codeName) return nullptr;
  for (int32_t i = 0; i < info->compiledFunctionCount; ++i) {
    const CompiledFunctionEntry& e = info->compiledFunctions[i];
    if (e.name && std::strcmp(e.name, codeName) == 0) return &e;
  }
  return nullptr;
}

namespace {
// The records of one compiled game by name, made for one binding (the game has thousands).
struct Records {
  explicit Records(const CompiledGameInfo* info) {
    if (!info) return;
    if (info->variables)
      for (VariableRef** p = info->variables; *p; ++p)
        if ((*p)->name) variables.emplace((*p)->name, *p);
    if (info->functions)
      for (FunctionRef** p = info->functions; *p; ++p)
        if ((*p)->name) functions.emplace((*p)->name, *p);
    if (info->compiledFunctions)
      for (int32_t i = 0; i < info->compiledFunctionCount; ++i)
        if (info->compiledFunctions[i].name) entries.emplace(info->compiledFunctions[i].name, &info->compiledFunctions[i]);
  }
  template <class T>
  static T Find(const std::unordered_map<std::string_view, T>& map, const char* name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
  }
  // The first record of a name wins, as the linear lookups answer.
  std::unordered_map<std::string_view, VariableRef*> variables;
  std::unordered_map<std::string_view, FunctionRef*> functions;
  std::unordered_map<std::string_view, const CompiledFunctionEntry*> entries;
};
}  // namespace

bool BindNames(const CompiledGameInfo* info, char* error, int32_t size) {
  UnbindNames();
  const Records records(info);
  char codeName[BUILTIN_NAME_SIZE + sizeof kScriptPrefix];
  int32_t missing = 0;
  // Every missing name goes to the error console, so one start lists them all; the first is
  // the reason given.
  auto miss = [&](const char* format, const char* name) {
    if (missing++ == 0) Fail(error, size, format, name);
    if (g_ErrorConsole) {
      char line[BUILTIN_NAME_SIZE + 64];
      std::snprintf(line, sizeof line, format, name);
      g_ErrorConsole->Output("%s\n", line);
    }
  };
  for (Name* n = s_Names; n; n = n->next_) {
    switch (n->kind_) {
      case NameKind::kVariable: {
        const VariableRef* ref = Records::Find(records.variables, n->name_);
        if (!ref || ref->id < 0) {
          miss("Unable to find variable %s", n->name_);
          break;
        }
        n->id = ref->id;
        break;
      }
      case NameKind::kBuiltin: {
        // A record of the name, resolved to the built-in of that very name (a script of the
        // same name, or the stand-in of a name nothing registered, is not one).
        const FunctionRef* ref = Records::Find(records.functions, n->name_);
        const BuiltinFunctionEntry* entry = ref ? Function_GetEntry(ref->id) : nullptr;
        // A built-in the engine does not have yet is bound by the loader to a stand-in named
        // "!<name>" that raises the name when called: the game still starts.
        const bool standIn = entry && entry->name[0] == '!' && std::strcmp(entry->name + 1, n->name_) == 0;
        if (!entry || ref->id >= FUNCTION_ID_SCRIPT_BASE || (!standIn && std::strcmp(entry->name, n->name_) != 0)) {
          miss("Unable to find function %s", n->name_);
          break;
        }
        n->id = ref->id;
        break;
      }
      case NameKind::kScript: {
        const CompiledFunctionEntry* entry =
            ScriptCodeName(n->name_, codeName, sizeof codeName) ? Records::Find(records.entries, codeName) : nullptr;
        if (!entry || !entry->function.script) {
          miss("Unable to find function %s", n->name_);
          break;
        }
        n->entry = entry;
        break;
      }
    }
  }
  if (missing > 0) return false;
  for (FunctionRecord* f = s_Functions; f; f = f->next_) {
    if (!f->script_) continue;
    const CompiledFunctionEntry* entry = Records::Find(records.entries, f->registration_.name);
    if (entry && entry->functionRef) f->ownId = entry->functionRef->id;
  }
  return true;
}

void UnbindNames() {
  for (Name* n = s_Names; n; n = n->next_) {
    n->id = -1;
    n->entry = nullptr;
  }
  for (FunctionRecord* f = s_Functions; f; f = f->next_) f->ownId = -1;
}

namespace {
const CompiledGameInfo* s_CheckedGame = nullptr;

bool CheckNames(const CompiledGameInfo* info, char* error, int32_t size) {
  if (s_CheckedGame && info != s_CheckedGame) {
    UnbindNames();
    return true;
  }
  return BindNames(info, error, size);
}
}  // namespace

void InstallNameCheck(const CompiledGameInfo* game) {
  s_CheckedGame = game;
  g_CompiledNamesCheck = CheckNames;
}
void RemoveNameCheck() {
  if (g_CompiledNamesCheck == CheckNames) g_CompiledNamesCheck = nullptr;
  s_CheckedGame = nullptr;
}

}  // namespace kit
