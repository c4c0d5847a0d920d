// Names the game code uses: variables, built-ins and scripts, each a handle made once per name
// (kit::var<"hsp">, kit::builtin<"instance_create_depth">, kit::script<"object_get_depth">).
// When the data file loads, every handle is bound to the compiled game's name records by name
// and takes its id (or its compiled-function entry); a name without a record stops the start.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/code.h"

struct CompiledGameInfo;
struct VariableRef;
struct FunctionRef;

namespace kit {

// A string literal as a template argument.
template <size_t N>
struct Text {
  char text[N]{};
  constexpr Text(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

enum class NameKind : int32_t { kVariable, kBuiltin, kScript };

class Name {
 public:
  Name(const char* name, NameKind kind);
  Name(const Name&) = delete;
  Name& operator=(const Name&) = delete;

  const char* name() const { return name_; }
  NameKind kind() const { return kind_; }

 protected:
  friend bool BindNames(const CompiledGameInfo* info, char* error, int32_t size);
  friend void UnbindNames();
  const char* name_;
  NameKind kind_;
  Name* next_;

 public:
  // Variables: the id; built-ins: the table index. -1 until bound.
  int32_t id = -1;
  // Scripts: the compiled-function entry calls go through, so a swapped function is the one
  // called. Null until bound.
  const CompiledFunctionEntry* entry = nullptr;
};

struct Var : Name {
  explicit Var(const char* n) : Name(n, NameKind::kVariable) {}
};
struct Builtin : Name {
  explicit Builtin(const char* n) : Name(n, NameKind::kBuiltin) {}
};
// A script by its own name, without the "tsl_Script_" of its code name.
struct Script : Name {
  explicit Script(const char* n) : Name(n, NameKind::kScript) {}
};

// One handle per name in the whole program.
template <Text N>
inline Var var{N.text};
template <Text N>
inline Builtin builtin{N.text};
template <Text N>
inline Script script{N.text};

// Binds every handle and every kit function's own script id to the records of info. False,
// with the first missing name in error ("Unable to find variable %s" / "... function %s"),
// when a handle names something the records lack: a built-in must be a record resolved to a
// built-in of that name, a script an entry of the compiled-function table.
bool BindNames(const CompiledGameInfo* info, char* error, int32_t size);
// Back to unbound (ids -1, no entries).
void UnbindNames();
// The handles, for tools that list or generate the records (first, then Next).
const Name* FirstName();
const Name* NextName(const Name* name);

// The records of a compiled game by name: null when the tables hold none of that name.
VariableRef* FindVariableRecord(const CompiledGameInfo* info, const char* name);
FunctionRef* FindFunctionRecord(const CompiledGameInfo* info, const char* name);
const CompiledFunctionEntry* FindCompiledFunction(const CompiledGameInfo* info, const char* codeName);

// Binds the names at every data-file load, after the runner resolved the records (a failure
// ends the start-up with exit code 1). The game program installs this before it runs. With a
// game given, only loads of that compiled game are checked; other games (a test's own data
// file in the same program) leave the names unbound.
void InstallNameCheck(const CompiledGameInfo* game = nullptr);
void RemoveNameCheck();

}  // namespace kit
