// The clock text of the interface's timers: a frame count as minutes and whole seconds.
#include <cmath>

#include "game/kit/kit.h"

namespace {

using kit::Value;

// The clock counts 60 frames a second whatever the game's speed.
constexpr double kFramesPerSecond = 60;

}  // namespace

KIT_SCRIPT(timer_to_string) {
  // Halves go to the even second; a negative count shows as zero.
  const Value rounded = call(kit::builtin<"round">, arg(0) / kFramesPerSecond);
  double seconds = call(kit::builtin<"max">, rounded, 0).real();
  double minutes = 0;
  // Whole minutes at once rather than one at a time: an hour-long count is 60 steps, a long one
  // would be millions.
  if (seconds >= 60 && std::isfinite(seconds)) {
    minutes = std::floor(seconds / 60);
    seconds -= minutes * 60;
  }
  auto text = [&](double v) { return call(kit::builtin<"string">, v); };
  Value clock = "";
  if (minutes < 10) clock = kit::concat(clock, "0");
  clock = kit::concat(clock, text(minutes), ":");
  if (seconds < 10) clock = kit::concat(clock, "0");
  return kit::concat(clock, text(seconds));
}
