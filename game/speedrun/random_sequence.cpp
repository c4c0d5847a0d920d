// The stable random sequence of speedruns: `get_random` hands out the fixed numbers in order and
// `choose_random` picks one of its arguments with the next of them. Only a position counter
// decides what comes next, so a room replayed from a reset counter meets the same choices.
#include "game/kit/kit.h"

namespace {

using kit::Value;

auto& random_seed = kit::var<"random_seed">;
auto& random_seed_index = kit::var<"random_seed_index">;

}  // namespace

// The counter moves before the read: element 0 comes only when it wraps.
KIT_SCRIPT(get_random) {
  global.set(random_seed_index, global.get(random_seed_index) + 1);
  if (global.get(random_seed_index) >= call(kit::builtin<"array_length">, global.get(random_seed))) {
    global.set(random_seed_index, 0);
  }
  return global.get(random_seed)[global.get(random_seed_index)];
}

// Argument i takes the draws in [i/n, (i+1)/n]; a draw on a boundary goes to the lower one.
KIT_SCRIPT(choose_random) {
  const Value rand = call(kit::script<"get_random">);
  const Value n = argc();
  call(kit::builtin<"show_debug_message">, kit::concat("rand = ", call(kit::builtin<"string">, rand)));
  int choice = 0;
  for (int i = 0; Value(i) < n; ++i) {
    if (rand >= Value(i) / n && rand <= Value(i + 1) / n) {
      choice = i;
      call(kit::builtin<"show_debug_message">, kit::concat("choice = ", call(kit::builtin<"string">, i)));
      break;
    }
  }
  // No argument at all leaves nothing to pick.
  if (choice < argc()) return arg(choice);
  return {};
}
