// A soft blink: a triangle wave between 0 and 1 kept in the caller's own two variables and
// advanced once per call (not by the game's time factor, so it keeps its pace when paused).
#include "game/kit/kit.h"

namespace {

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

}  // namespace

KIT_SCRIPT(pulse_init) {
  self.set(V<"fx_pulse">, 1);
  self.set(V<"fx_pulse_up">, false);
  return {};
}

// The value turns only once it has passed a bound, so it overshoots by up to one speed, and
// that overshooting value is what the caller gets.
KIT_SCRIPT(get_pulse) {
  const kit::Value& speed = arg(0);
  if (kit::truth(self.get(V<"fx_pulse_up">))) {
    self.add(V<"fx_pulse">, speed);
    if (self.get(V<"fx_pulse">) > 1) self.set(V<"fx_pulse_up">, false);
  } else {
    self.add(V<"fx_pulse">, 0 - speed);
    if (self.get(V<"fx_pulse">) < 0) self.set(V<"fx_pulse_up">, true);
  }
  return self.get(V<"fx_pulse">);
}
