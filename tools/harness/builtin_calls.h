// Game tests call built-ins by name, as a script would, and watch the built-ins a script under
// test calls: a watched built-in notes its name and arguments, then runs as it would.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "game/kit/kit.h"

namespace vnharness {

inline kit::Value CallBuiltin(const char* name, std::initializer_list<kit::Value> args, KXObjectBase* self = nullptr) {
  std::vector<RValue> argv;
  for (const kit::Value& a : args) {
    RValue r{};
    r.flags = 0;
    RValueInitUnset(&r);
    RValueAssign(&r, a.raw());
    argv.push_back(r);
  }
  kit::Value result;
  Function_CallByIndex(Function_FindBuiltIn(name), *result.raw(), self, self, static_cast<int>(argv.size()),
                       argv.data());
  for (RValue& r : argv) RValueDestroy(&r);
  return result;
}

struct SeenCall {
  std::string name;
  std::vector<kit::Value> args;
  double a(size_t i) const { return args.at(i).real(); }
};

// Every watched call so far, in order; tests clear it.
inline std::vector<SeenCall> g_SeenCalls;

// One slot per watched built-in: a built-in entry has no name of its own to tell it by.
template <int N>
struct WatchedBuiltin {
  static inline TSLBuiltinFn real = nullptr;
  static inline const char* name = nullptr;
  static void Run(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
    SeenCall c{name, {}};
    for (int i = 0; i < argc; ++i) c.args.emplace_back(&args[i]);
    g_SeenCalls.push_back(std::move(c));
    if (real) real(result, self, other, argc, args);
  }
};

// Watches the built-in in slot N; watching it again changes nothing.
template <int N>
void WatchBuiltin(const char* builtin) {
  const char* name = nullptr;
  int32_t count = 0;
  TSLBuiltinFn now = nullptr;
  Function_Get(Function_FindBuiltIn(builtin), &name, &now, &count);
  if (now == WatchedBuiltin<N>::Run) return;
  WatchedBuiltin<N>::real = now;
  WatchedBuiltin<N>::name = builtin;
  Function_ReplaceByName(builtin, WatchedBuiltin<N>::Run);
}

inline std::vector<SeenCall> SeenCallsOf(const std::string& name) {
  std::vector<SeenCall> out;
  for (const SeenCall& c : g_SeenCalls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

}  // namespace vnharness
