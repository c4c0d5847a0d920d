// Random built-ins: argument reading, the seed lock's report, and the draws of the generator.
#include "engine/lib/random_builtins.h"

#include "engine/core/args.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/core/random.h"

namespace {

bool Begin(RValue& result, int argc, int needed) {
  RValueAssignReal(&result, 0.0);
  return Builtin_HasArgs(argc, needed);
}

// With errors suppressed the report returns, and the caller seeds all the same.
void ReportIfSeedLocked() {
  if (Random_IsSeedLocked()) Error_Raise("The random number seed is set to be read-only");
}

}  // namespace

void F_Random(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  RValueAssignReal(&result, Math_Random(Arg_GetReal(args, 0)));
}

void F_RandomRange(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 2)) return;
  const double a = Arg_GetReal(args, 0);
  const double b = Arg_GetReal(args, 1);
  RValueAssignReal(&result, Math_RandomRange(a, b));
}

// Two draws. The bound n + 1 (n - 1) is counted unsigned, so the largest and smallest int64
// need no wrapping bound.
void F_IRandom(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  RValueAssignReal(&result, static_cast<double>(Random_IRandom(Arg_GetInt64(args, 0))));
}

// Two draws; bounds a whole int64 range apart are handled without a zero divisor.
void F_IRandomRange(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 2)) return;
  const int64_t a = Arg_GetInt64(args, 0);
  const int64_t b = Arg_GetInt64(args, 1);
  RValueAssignReal(&result, static_cast<double>(Random_IRandomRange(a, b)));
}

// No arguments: 0 without a draw. Otherwise one draw, even for a single argument.
void F_Choose(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignReal(&result, 0.0);
  if (argc <= 0) return;
  RValueSet(&result, &args[Random_Below(argc)]);
}

void F_RandomSetSeed(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  const uint32_t seed = Arg_GetUInt32(args, 0);  // -1 is the seed 4294967295
  ReportIfSeedLocked();
  Random_SetSeed(seed);
}

void F_RandomGetSeed(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  RValueAssignReal(&result, static_cast<double>(Random_GetSeed()));
}

void F_Randomize(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  RValueAssignReal(&result, 0.0);
  ReportIfSeedLocked();
  RValueAssignReal(&result, static_cast<double>(Random_Randomize()));
}

void Math_Choose(RValue* result, int count, RValue** values) {
  RValueAssignReal(result, 0.0);
  if (count <= 0) return;
  RValueSet(result, values[Random_Below(count)]);
}
