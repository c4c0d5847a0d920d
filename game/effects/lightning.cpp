// Electric effects and TV noise: jagged lightning bolts, pulsing beam fragments, a truncating
// channel blend and static over a rectangle. All drawn at once, nothing kept between calls.
#include <cmath>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

// A bolt's straight line is walked in this many even steps.
constexpr double kBoltSteps = 50;
// The static image: frames 0 to 3, windows picked anywhere inside this size.
constexpr double kStaticWidth = 320;
constexpr double kStaticHeight = 240;

// The pulse over one period of 2: the colour runs c1 to c2 and back, the width from
// 2 × w2 − w1 down to w2 (where the colour is c2) and up again.
struct Pulse {
  Value colour, width;
};
Pulse PulseAt(kit::Body& f, const Value& u, const Value& w1, const Value& w2, const Value& c1, const Value& c2) {
  const Value frac = u % 1;
  const Value half = u % 2;
  const Value swing = w2 - w1;
  if (half >= 1) return {f.call(B<"merge_colour">, c2, c1, frac), w2 + swing * frac};
  return {f.call(B<"merge_colour">, c1, c2, frac), w2 + swing - swing * frac};
}

}  // namespace

// Arguments: start x, y, end x, y, first and second width, first and second colour, pulse
// phase, jitter, pulse frequency, random spacing.
KIT_SCRIPT(draw_lightning) {
  const Value &x1 = arg(0), &y1 = arg(1), &x2 = arg(2), &y2 = arg(3), &w1 = arg(4), &w2 = arg(5);
  const Value &c1 = arg(6), &c2 = arg(7), &phase = arg(8), &jitter = arg(9), &frequency = arg(10);
  const bool spaced = kit::truth(arg(11));

  const Value direction = call(B<"point_direction">, x1, y1, x2, y2);
  const Value distance = call(B<"point_distance">, x1, y1, x2, y2);
  const Value step = distance / kBoltSteps;
  Value width = w2, colour = c1;
  const bool coloursVary = !(c1 == c2), widthsVary = !(w1 == w2);
  Value lastX = x1, lastY = y1;
  Value walked = 0;
  while (walked < distance) {
    if (coloursVary || widthsVary) {
      const Pulse p = PulseAt(*this, (walked + phase) / distance * frequency, w1, w2, c1, c2);
      if (coloursVary) colour = p.colour;
      if (widthsVary) width = p.width;
    }
    Value px = x1 + call(B<"lengthdir_x">, walked, direction);
    Value py = y1 + call(B<"lengthdir_y">, walked, direction);
    const Value angle = call(B<"random">, 360);
    const Value length = call(B<"random">, jitter);
    px += call(B<"lengthdir_x">, length, angle);
    py += call(B<"lengthdir_y">, length, angle);
    call(kit::script<"draw_fastline_width_col">, lastX, lastY, px, py, width, colour);
    call(kit::script<"draw_fastcircle">, px, py, width / 2, colour);
    lastX = px;
    lastY = py;
    walked += spaced ? step + call(B<"random">, step / 2) : step;
  }
  call(kit::script<"draw_fastline_width_col">, lastX, lastY, x2, y2, width, colour);
  call(kit::script<"draw_fastcircle">, x2, y2, width / 2, colour);
  return {};
}

// One straight piece of a pulsing beam, as opaque as it is wide against the caller's maxsize,
// with its rounded cap on the start. The draw alpha is 1 afterwards.
KIT_SCRIPT(draw_beam_fragment) {
  const Value &x1 = arg(0), &y1 = arg(1), &x2 = arg(2), &y2 = arg(3);
  const Pulse p = PulseAt(*this, arg(8), arg(4), arg(5), arg(6), arg(7));
  call(B<"draw_set_alpha">, p.width / self.get(V<"maxsize">));
  call(kit::script<"draw_fastline_width_col">, x1, y1, x2, y2, p.width, p.colour);
  call(kit::script<"draw_fastcircle">, x1, y1, p.width / 2, p.colour);
  call(B<"draw_set_alpha">, 1);
  return {};
}

// Red, green and blue of two colours blended by amount, each channel truncated toward zero
// and packed without masking: a channel outside 0..255 spills into its neighbour.
KIT_SCRIPT(fastmerge_col) {
  const Value& amount = arg(6);
  double channel[3];
  for (int i = 0; i < 3; ++i) {
    const Value& first = arg(i);
    channel[i] = std::trunc((first + (arg(i + 3) - first) * amount).real());
  }
  return channel[2] * 65536 + channel[1] * 256 + channel[0];
}

// Arguments: x, y, width, height, part, scale. Part × part squares, each a random window of one
// random frame of the static image enlarged by the scale, tinted by the draw colour and alpha;
// the last column and row are cut to the rectangle.
KIT_SCRIPT(draw_static) {
  const Value &x = arg(0), &y = arg(1), &width = arg(2), &height = arg(3), &part = arg(4), &scale = arg(5);
  const Value frame = call(B<"round">, call(B<"random">, 3));
  const Value colour = call(B<"draw_get_colour">);
  const Value alpha = call(B<"draw_get_alpha">);
  if (part <= 0) return {};  // the squares would never advance across the rectangle
  for (Value row = 0; row < height; row += part) {
    for (Value column = 0; column < width; column += part) {
      const Value left = call(B<"round">, call(B<"random">, kStaticWidth - part / scale));
      const Value top = call(B<"round">, call(B<"random">, kStaticHeight - part / scale));
      call(B<"draw_sprite_part_ext">, SPR_tv_static, frame, left, top, call(B<"min">, part, width - column) / scale,
           call(B<"min">, part, height - row) / scale, x + column, y + row, scale, scale, colour, alpha);
    }
  }
  return {};
}
