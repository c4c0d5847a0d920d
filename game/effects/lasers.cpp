// Laser beams: a flickering dashed line of 4-pixel strokes, each slightly tilted and with its
// own transparency, drawn anew with fresh random values on every call. Beams are measured in
// cells of 32 pixels.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

constexpr double kCell = 32;
constexpr double kStroke = 4;
// The vertical beam reads its jitter from this many values drawn once per call, so the
// pattern repeats every seven segments along the beam.
constexpr int kTable = 7;

}  // namespace

// Straight down from (x, y), length cells long, in the draw colour; each dash at the caller's
// alpha scaled by its jitter, the draw alpha itself untouched.
KIT_SCRIPT(draw_laser) {
  const Value &x = arg(0), &y = arg(1);
  const Value end = arg(2) * kCell;
  bool dash = kit::truth(call(B<"choose">, true, false));
  const Value colour = call(B<"draw_get_colour">);
  const Value alpha = call(B<"draw_get_alpha">);
  self.set(V<"_randvar_array">, kit::new_array());
  for (int i = 0; i < kTable; ++i) self.set(V<"_randvar_array">, i, call(B<"random">, 1));

  Value a = 0, u = 0, v = 0;
  int k = 0;
  while (a < end) {
    const Value s = v * 6 + 5;
    if (dash) {
      const Value p1x = x + u - v, p1y = y + a;
      const Value p2x = x + v - u, p2y = y + call(B<"min">, a + s, end);
      const Value theta = call(B<"point_direction">, p1x, p1y, p2x, p2y);
      // The pixel sprite turns about its corner: shifting it half the stroke across centres
      // the band on the line.
      call(B<"draw_sprite_ext">, SPR_pixel, 0, p1x + call(B<"lengthdir_x">, kStroke / 2, theta + 90),
           p1y + call(B<"lengthdir_y">, kStroke / 2, theta + 90), call(B<"point_distance">, p1x, p1y, p2x, p2y),
           kStroke, theta, colour, alpha * (0.6 + 0.4 * u));
    }
    a += dash ? s * 1.5 : s;  // a dash leaves half its length dark behind it
    dash = !dash;
    u = self.get(V<"_randvar_array">, k % kTable);
    v = self.get(V<"_randvar_array">, (k + 1) % kTable);
    k += 2;
  }
  self.set(V<"_randvar_array">, 0);
  return {};
}

// Left or right from (x, y): fresh jitter for every segment, and the draw alpha set per segment
// (gaps included) and left at the last one's.
KIT_SCRIPT(draw_laser_horizontal) {
  const Value &x = arg(0), &y = arg(1), &direction = arg(3);
  const Value end = arg(2) * kCell;
  bool dash = kit::truth(call(B<"choose">, true, false));
  const Value colour = call(B<"draw_get_colour">);
  Value a = 0;
  while (a < end) {
    const Value u = call(B<"random">, 1);
    const Value v = call(B<"random">, 1);
    const Value s = v * 5 + 4;
    call(B<"draw_set_alpha">, 0.6 + 0.4 * u);
    if (dash) {
      call(kit::script<"draw_fastline_width_col">, x + a * direction, y + u - v,
           x + call(B<"min">, a + s, end) * direction, y + v - u, kStroke, colour);
    }
    dash = !dash;
    a += s;
  }
  return {};
}
