// The built-in function being called, which argument reports name.
#pragma once

// The built-in table's record; it begins with the built-in's name, stored inline.
struct BuiltinFunctionEntry;

// Set by the built-in call around every call and restored afterwards; null outside calls.
extern const BuiltinFunctionEntry* g_CurrentBuiltin;

// The current built-in's name, or "<unknown>" outside a built-in call.
inline const char* Builtin_CurrentName() {
  return g_CurrentBuiltin ? reinterpret_cast<const char*>(g_CurrentBuiltin) : "<unknown>";
}
