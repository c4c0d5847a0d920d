// Compiled-function table of test events: code index i runs a function that logs its index,
// its self and other and the published event, then calls the test's hook if one is set.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/code.h"
#include "engine/runner/objects/event_dispatch.h"

namespace eventlog {

struct Call {
  int32_t code;
  KXObjectBase* self;
  KXObjectBase* other;
  int32_t type;
  int32_t number;
  int32_t object;
};

inline std::vector<Call> g_Calls;
inline std::function<void(int32_t code, KXObjectBase* self, KXObjectBase* other)> g_Hook;

template <int N>
void Logged(KXObjectBase* self, KXObjectBase* other) {
  g_Calls.push_back(Call{N, self, other, g_EventType, g_EventNumber, g_EventObject});
  if (g_Hook) g_Hook(N, self, other);
}

constexpr int32_t kCodeCount = 8;
inline const CompiledFunctionEntry kTable[kCodeCount] = {
    {"tsl_Object_t_0", {.event = Logged<0>}, nullptr}, {"tsl_Object_t_1", {.event = Logged<1>}, nullptr},
    {"tsl_Object_t_2", {.event = Logged<2>}, nullptr}, {"tsl_Object_t_3", {.event = Logged<3>}, nullptr},
    {"tsl_Object_t_4", {.event = Logged<4>}, nullptr}, {"tsl_Object_t_5", {.event = Logged<5>}, nullptr},
    {"tsl_Object_t_6", {.event = Logged<6>}, nullptr}, {"tsl_Object_t_7", {.event = Logged<7>}, nullptr},
};

// The codes that ran, in order.
inline std::vector<int32_t> Codes() {
  std::vector<int32_t> out;
  for (const Call& c : g_Calls) out.push_back(c.code);
  return out;
}

inline void Install() {
  g_Calls.clear();
  g_Hook = nullptr;
  Code_SetCompiledFunctions(kTable, kCodeCount);
}
inline void Uninstall() {
  g_Calls.clear();
  g_Hook = nullptr;
  Code_FreeAll();
  Code_SetCompiledFunctions(nullptr, 0);
}

}  // namespace eventlog
