#include "game/kit/registry.h"

#include <cstring>

namespace {
// Constant-initialised, so records registered from any static initialiser find it ready.
constinit GameFunctionRegistration* s_First = nullptr;
}  // namespace

void GameFunctions_Register(GameFunctionRegistration* registration) {
  registration->next = s_First;
  s_First = registration;
}

const GameFunctionRegistration* GameFunctions_First() { return s_First; }

const CompiledFunction* GameFunctions_Find(const char* name) {
  for (const GameFunctionRegistration* r = s_First; r; r = r->next)
    if (std::strcmp(r->name, name) == 0) return &r->function;
  return nullptr;
}
