// A compiled game made of the kit's registered functions for a writer-built data file: the
// compiled-function table in the data file's code order, a function record per script entry
// and per built-in handle, and a variable record per variable handle, as the generated tables
// will hold them.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "engine/core/compiled_game.h"
#include "engine/core/vm_call.h"
#include "game/kit/kit.h"

namespace kitgame {

inline RValue* NoScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

struct Game {
  explicit Game(const std::vector<std::string>& codeNames) {
    for (const std::string& code : codeNames) {
      const char* name = Keep(code);
      const CompiledFunction* f = GameFunctions_Find(name);
      const bool script = code.rfind("tsl_Script_", 0) == 0 || code.rfind("tsl_GlobalScript_", 0) == 0;
      CompiledFunctionEntry e{name, {}, nullptr};
      if (f) {
        e.function = *f;
      } else if (script) {
        e.function.script = NoScript;
      } else {
        e.function.event = EmptyEventBody;
      }
      if (code.rfind("tsl_Script_", 0) == 0) e.functionRef = AddFunction(name);
      table.push_back(e);
    }
    // The other registered functions follow the data file's code, so that every script handle
    // of the program finds its entry.
    for (const GameFunctionRegistration* r = GameFunctions_First(); r; r = r->next) {
      bool listed = false;
      for (const std::string& code : codeNames) listed |= code == r->name;
      if (!listed) table.push_back(CompiledFunctionEntry{r->name, r->function, nullptr});
    }
    // Scripts the program calls but nobody wrote yet: an entry that does nothing.
    for (const kit::Name* n = kit::FirstName(); n; n = kit::NextName(n)) {
      if (n->kind() != kit::NameKind::kScript) continue;
      const std::string code = std::string("tsl_Script_") + n->name();
      bool present = false;
      for (const CompiledFunctionEntry& e : table) present |= code == e.name;
      if (!present) table.push_back(CompiledFunctionEntry{Keep(code), {.script = NoScript}, nullptr});
    }
    for (const kit::Name* n = kit::FirstName(); n; n = kit::NextName(n)) {
      if (n->kind() == kit::NameKind::kVariable) variableStore.push_back(VariableRef{n->name(), -1, 0});
      if (n->kind() == kit::NameKind::kBuiltin) AddFunction(n->name());
    }
    for (VariableRef& v : variableStore) variables.push_back(&v);
    variables.push_back(nullptr);
    for (FunctionRef& f : functionStore) functions.push_back(&f);
    functions.push_back(nullptr);
    const int32_t names = static_cast<int32_t>(variableStore.size());
    info = CompiledGameInfo{nullptr, 0, names, names + 64, static_cast<int32_t>(table.size()),
                            variables.data(), functions.data(), table.data(), nullptr};
  }
  Game(const Game&) = delete;

  // The entry of a code name, for swapping its function.
  CompiledFunctionEntry* Entry(const char* code) {
    for (CompiledFunctionEntry& e : table)
      if (std::string(e.name) == code) return &e;
    return nullptr;
  }
  // Drops the variable record of a name (a generator that forgot it).
  void DropVariable(const char* name) {
    for (size_t i = 0; i + 1 < variables.size(); ++i)
      if (std::string(variables[i]->name) == name) {
        variables.erase(variables.begin() + static_cast<long>(i));
        info.localNameCount -= 1;
        return;
      }
  }

  std::deque<std::string> names;
  std::vector<CompiledFunctionEntry> table;
  std::deque<FunctionRef> functionStore;
  std::vector<FunctionRef*> functions;
  std::deque<VariableRef> variableStore;
  std::vector<VariableRef*> variables;
  CompiledGameInfo info{};

 private:
  const char* Keep(const std::string& s) { return names.emplace_back(s).c_str(); }
  FunctionRef* AddFunction(const char* name) { return &functionStore.emplace_back(FunctionRef{name, 0, 0}); }
};

}  // namespace kitgame
