// Random built-ins: the script-callable draws, the seed built-ins and the choose entry.
#pragma once

struct RValue;
class KXObjectBase;

// Each has the built-in signature of the function table.
#define VN_RANDOM_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

VN_RANDOM_BUILTIN(F_Random);
VN_RANDOM_BUILTIN(F_RandomRange);
VN_RANDOM_BUILTIN(F_IRandom);
VN_RANDOM_BUILTIN(F_IRandomRange);
VN_RANDOM_BUILTIN(F_Choose);
VN_RANDOM_BUILTIN(F_RandomSetSeed);
VN_RANDOM_BUILTIN(F_RandomGetSeed);
VN_RANDOM_BUILTIN(F_Randomize);  // also registered as randomise

#undef VN_RANDOM_BUILTIN

// The entry compiled code calls directly: the number 0 for no values, else a copy of one of
// them picked with one draw.
void Math_Choose(RValue* result, int count, RValue** values);
