// Misuses of the kit that must not compile, one per KIT_MISUSE value; 0 is the correct use
// beside them, which must. Compiled by the tests with -fsyntax-only.
#include "game/kit/kit.h"

#if KIT_MISUSE == 0
KIT_SCRIPT(misuse_none) {
  const kit::Value& v = arg(0);
  if (kit::truth(v)) return 1;
  if (v < 3 || v == kit::Value("x")) return 2;
  return {};
}
#elif KIT_MISUSE == 1  // a value tested as a C++ bool, not by the runtime's truth rule
KIT_SCRIPT(misuse_bool) {
  if (arg(0)) return 1;
  return {};
}
#elif KIT_MISUSE == 2  // the same through negation and logical operators
bool Negated(const kit::Value& a, const kit::Value& b) { return !a || (a && b); }
#elif KIT_MISUSE == 3  // a function registered without the kit's frame guard
RValue* Raw(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }
kit::FunctionRecord s_Raw("tsl_Script_raw", CompiledFunction{.script = Raw}, true);
#elif KIT_MISUSE == 4  // a body of its own making instead of one of the kit's guarded bodies
struct Unguarded {
  static constexpr const char kName[] = "tsl_Script_unguarded";
  kit::Value Run() { return {}; }
};
const kit::Registered<Unguarded> s_Unguarded{};
#endif
