// Shared pieces of the built-in variable getters and setters: their signatures, the value
// conventions (numbers, rounding, the three kinds of flag, array slots) and the service calls.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/core/convert.h"
#include "engine/core/rvalue.h"
#include "engine/runner/builtins/game_cores.h"

#define GETTER(name) \
  bool name([[maybe_unused]] KXObjectBase* self, [[maybe_unused]] int32_t index, [[maybe_unused]] RValue* out)
#define SETTER(name) \
  bool name([[maybe_unused]] KXObjectBase* self, [[maybe_unused]] int32_t index, [[maybe_unused]] const RValue* value)

namespace builtin_vars {

inline bool Real(RValue* out, double v) {
  RValueFromReal(out, v);
  return true;
}

// The value as a number through the conversion routine (which raises for kinds without one).
inline double Num(const RValue* v) { return RValueToReal(v); }

// A whole number of the value, saturated to 32 bits; NaN gives 0.
inline int32_t Saturated(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return static_cast<int32_t>(-2147483647 - 1);
  return static_cast<int32_t>(v);
}
inline int32_t Rounded(double v) { return Saturated(std::nearbyint(v)); }  // ties to even
inline int32_t Truncated(double v) { return Saturated(std::trunc(v)); }

inline bool FlagAtLeastOne(double v) { return std::nearbyint(v) >= 1.0; }
inline bool FlagNonZero(double v) { return std::nearbyint(static_cast<float>(v)) != 0.0f; }
inline bool FlagAboveHalf(double v) { return v > 0.5; }

// An index outside the array (the whole-variable marker too) addresses element 0.
inline int32_t Slot(int32_t index, int32_t size) { return (index >= 0 && index < size) ? index : 0; }

// A variable served by another subsystem: its table answers, or the read or write is refused
// with the service named.
bool Service(VariableService which, const char* name, KXObjectBase* self, int32_t index, RValue* out);
bool ServiceWrite(VariableService which, const char* name, KXObjectBase* self, int32_t index, const RValue* value);

}  // namespace builtin_vars
