// The primitive drawing helpers: outlined and glowing text, thick lines, discs, the light
// sphere, rectangles, an arc of chords and the circular meter. Lines and rectangles are one
// stretched one-pixel sprite each and discs one scaled disc sprite, so each costs one quad.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

constexpr double kDarkGrey = 4210752;  // 0x404040, the meter's track
constexpr double kWhite = 16777215;

// Diameters of the disc sprites: a scale of radius / diameter × 2 draws the radius asked for.
constexpr double kCircleDiameter = 80;
constexpr double kBigCircleDiameter = 400;

// The outline's copies, in drawing order: whole pixels whatever the text's scale.
struct Offset {
  int dx, dy;
};
constexpr Offset kOutline[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

// The arc of draw_semicircle is always this many chords.
constexpr int kArcChords = 20;
// The meter fills in whole segments of this many degrees.
constexpr double kMeterSegment = 10;

}  // namespace

KIT_SCRIPT(draw_text_outline_ext) {
  const Value &x = arg(0), &y = arg(1), &text = arg(2), &scale = arg(3);
  call(B<"draw_set_colour">, arg(4));
  for (const Offset& o : kOutline) call(B<"draw_text_transformed">, x + o.dx, y + o.dy, text, scale, scale, 0);
  call(B<"draw_set_colour">, arg(5));
  call(B<"draw_text_transformed">, x, y, text, scale, scale, 0);
  return {};
}

// Only the glow: rings of copies around the text, each ring one pixel further out and with a
// wider angular step (45° × ring), so far rings hold a single copy.
KIT_SCRIPT(draw_text_glow_ext) {
  const Value &x = arg(0), &y = arg(1), &text = arg(2), &scale = arg(4);
  const Value alpha = call(B<"draw_get_alpha">);
  const Value colour = call(B<"draw_get_colour">);
  call(B<"draw_set_colour">, arg(5));
  call(B<"draw_set_alpha">, arg(6));
  Value d = 1;
  for (int32_t ring = 0, rings = arg(3).i32(); ring < rings; ++ring) {
    for (Value a = 0; a < 360; a += 45 * d) {
      call(B<"draw_text_transformed">, x + call(B<"lengthdir_x">, d, a), y + call(B<"lengthdir_y">, d, a), text, scale,
           scale, 0);
    }
    d += 1;
  }
  call(B<"draw_set_alpha">, alpha);
  call(B<"draw_set_colour">, colour);
  return {};
}

// The pixel sprite rotated about its top-left corner: placed half the width to the left of the
// start, it spans start to end and lies centred across the segment. No end caps.
KIT_SCRIPT(draw_fastline_width_col) {
  const Value &x1 = arg(0), &y1 = arg(1), &x2 = arg(2), &y2 = arg(3), &width = arg(4);
  const Value length = call(B<"point_distance">, x1, y1, x2, y2);
  const Value dir = call(B<"point_direction">, x1, y1, x2, y2);
  const Value px = x1 + call(B<"lengthdir_x">, width / 2, dir + 90);
  const Value py = y1 + call(B<"lengthdir_y">, width / 2, dir + 90);
  call(B<"draw_sprite_ext">, SPR_pixel, 0, px, py, length, width, dir, arg(5), call(B<"draw_get_alpha">));
  return {};
}

KIT_SCRIPT(draw_fastcircle) {
  const Value scale = arg(2) / kCircleDiameter * 2;
  call(B<"draw_sprite_ext">, SPR_circle, 0, arg(0), arg(1), scale, scale, 0, arg(3), call(B<"draw_get_alpha">));
  return {};
}

KIT_SCRIPT(draw_bigcircle) {
  const Value scale = arg(2) / kBigCircleDiameter * 2;
  call(B<"draw_sprite_ext">, SPR_bigcircle, 0, arg(0), arg(1), scale, scale, 0, arg(3), call(B<"draw_get_alpha">));
  return {};
}

KIT_SCRIPT(draw_lightsphere) {
  call(B<"draw_sprite_ext">, SPR_lightsphere, 0, arg(0), arg(1), 1, 1, 0, arg(2), call(B<"draw_get_alpha">));
  return {};
}

// Filled: one stretched pixel. Outlined: four one-pixel strips inside the rectangle (top, left,
// right, bottom); each corner pixel is covered twice.
KIT_SCRIPT(draw_rect_col) {
  const Value &x1 = arg(0), &y1 = arg(1), &x2 = arg(2), &y2 = arg(3), &colour = arg(4);
  const Value alpha = call(B<"draw_get_alpha">);
  const Value w = x2 - x1;
  const Value h = y2 - y1;
  // A missing outline flag is undefined, which reads as false.
  if (!kit::truth(arg(5))) {
    call(B<"draw_sprite_ext">, SPR_pixel, 0, x1, y1, w, h, 0, colour, alpha);
    return {};
  }
  call(B<"draw_sprite_ext">, SPR_pixel, 0, x1, y1, w, 1, 0, colour, alpha);
  call(B<"draw_sprite_ext">, SPR_pixel, 0, x1, y1, 1, h, 0, colour, alpha);
  call(B<"draw_sprite_ext">, SPR_pixel, 0, x2 - 1, y1, 1, h, 0, colour, alpha);
  call(B<"draw_sprite_ext">, SPR_pixel, 0, x1, y2 - 1, w, 1, 0, colour, alpha);
  return {};
}

// Twenty thick chords from the start angle, clockwise on screen for a positive arc, each with a
// disc at its start (the far end of the last chord has none).
KIT_SCRIPT(draw_semicircle) {
  const Value &x = arg(0), &y = arg(1), &radius = arg(2), &width = arg(3), &start = arg(4);
  const Value colour = call(B<"draw_get_colour">);
  const Value step = 0 - arg(5) / kArcChords;
  for (int i = 0; i < kArcChords; ++i) {
    const Value a0 = start + i * step;
    const Value a1 = start + (i + 1) * step;
    const Value px = x + call(B<"lengthdir_x">, radius, a0);
    const Value py = y + call(B<"lengthdir_y">, radius, a0);
    const Value qx = x + call(B<"lengthdir_x">, radius, a1);
    const Value qy = y + call(B<"lengthdir_y">, radius, a1);
    call(kit::script<"draw_fastline_width_col">, px, py, qx, qy, width, colour);
    call(kit::script<"draw_fastcircle">, px, py, width / 2, colour);
  }
  return {};
}

// A dark track ring, then the value's share of the ring in whole 10° segments counter-clockwise
// from the right, blinking white while the value is over the maximum. A maximum of 0 or less
// gives no share at all (the ratio would be infinite or not a number): only the track is drawn.
KIT_SCRIPT(draw_circleui) {
  const Value &x = arg(0), &y = arg(1), &radius = arg(2), &value = arg(3), &max = arg(4), &colour = arg(5);
  const Value& thickness = arg(6);
  const bool share = max > 0;
  const Value arc = share ? call(B<"min">, value / max * 360, 360) : Value(0);
  const Value kept = call(B<"draw_get_colour">);

  call(B<"draw_set_colour">, kDarkGrey);
  call(B<"draw_circle">, x, y, radius, true);
  for (Value i = 0.5; i < thickness / 2; i += 0.5) {
    call(B<"draw_circle">, x, y, radius - i, true);
    call(B<"draw_circle">, x, y, radius + i, true);
  }

  // One segment: a chord and a disc at its start, in the colour now set at full alpha.
  const auto segment = [&](const Value& px, const Value& py, const Value& qx, const Value& qy, const Value& c) {
    call(B<"draw_set_alpha">, 1);
    call(B<"draw_set_colour">, c);
    const Value now = call(B<"draw_get_colour">);
    call(kit::script<"draw_fastline_width_col">, px, py, qx, qy, thickness, now);
    call(B<"draw_circle_colour">, px, py, thickness / 2 - 1, now, now, false);
  };
  const int32_t segments = (arc / kMeterSegment).i32();
  for (int32_t k = 0; k < segments; ++k) {
    const double a0 = kMeterSegment * k;
    const double a1 = kMeterSegment * (k + 1);
    const Value px = x + call(B<"lengthdir_x">, radius, a0);
    const Value py = y + call(B<"lengthdir_y">, radius, a0);
    const Value qx = x + call(B<"lengthdir_x">, radius, a1);
    const Value qy = y + call(B<"lengthdir_y">, radius, a1);
    segment(px, py, qx, qy, colour);
    if (value > max && value % 10 < 5) segment(px, py, qx, qy, Value(kWhite));
  }

  call(B<"draw_set_alpha">, 1);
  call(B<"draw_set_colour">, kept);
  return {};
}
