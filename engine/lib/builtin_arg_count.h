// The argument-count guard of the library's built-ins.
#pragma once

#include "engine/core/current_builtin.h"
#include "engine/core/error.h"

// Compiled calls pass what a built-in reads, but a call through a function index may pass
// fewer: such a call is refused rather than read past its arguments.
inline bool Builtin_HasArgs(int argc, int needed) {
  if (argc >= needed) return true;
  Error_Raise("%s() - wrong number of arguments", Builtin_CurrentName());
  return false;
}
