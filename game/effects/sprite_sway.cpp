// Sprites drawn in horizontal strips, each shifted sideways: a hanging picture that sways from
// the bottom, and pictures rippled by a cosine wave (culled by rows against the view, or with a
// random jitter per strip).
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

// Sway strips are two rows; each shift is the one below divided by this, until it is too small
// to see.
constexpr double kSwayRows = 2;
constexpr double kSwayFalloff = 1.03;
constexpr double kSwayVisible = 0.3;

// Arguments: sprite, frame, x, y, xscale, yscale, strip height, amplitude, phase, phase step,
// and for the random ripple the jitter. The view test reads global.yview and global.hview.
template <bool kJitter>
Value Wave(kit::ScriptBody& f) {
  const Value &sprite = f.arg(0), &frame = f.arg(1), &x = f.arg(2), &y = f.arg(3), &xscale = f.arg(4);
  const Value &yscale = f.arg(5), &strip = f.arg(6), &amplitude = f.arg(7), &step = f.arg(9);
  // Rows advance by the strip height: without a positive one the walk would never end.
  if (strip <= 0) return {};
  const Value colour = f.call(B<"draw_get_colour">);
  const Value alpha = f.call(B<"draw_get_alpha">);
  Value top, bottom;
  if constexpr (!kJitter) {
    top = f.global.get(V<"yview">);
    bottom = top + f.global.get(V<"hview">);
  }
  const Value h = f.call(B<"sprite_get_height">, sprite), w = f.call(B<"sprite_get_width">, sprite);
  const Value ox = f.call(B<"sprite_get_xoffset">, sprite), oy = f.call(B<"sprite_get_yoffset">, sprite);

  Value p = f.arg(8) % 360;
  Value i = 0;
  Value d = f.call(B<"cos">, f.call(B<"degtorad">, p)) * amplitude;
  while (i <= h) {
    // Strips wholly above the view are skipped, but the wave still moves on past them.
    if (kJitter || y + (i - oy + strip) * yscale > top) {
      Value left = x + (d - ox) * xscale;
      if constexpr (kJitter) left = left - f.arg(10) + f.call(B<"random">, 2 * f.arg(10));
      f.call(B<"draw_sprite_part_ext">, sprite, frame, 0, i, w, f.call(B<"min">, strip, h - i), left,
             y + (i - oy) * yscale, xscale, yscale, colour, alpha);
    }
    d = f.call(B<"cos">, f.call(B<"degtorad">, p)) * amplitude;
    p = (p + step) % 360;
    i += strip;
    if (!kJitter && y + (i - oy) * yscale > bottom) break;
  }
  return {};
}

}  // namespace

// Arguments: sprite, frame, x, y, sway. The bottom two rows shift by sway, each pair above by
// a little less, and the rest of the frame is drawn in one piece once the shift has died away.
KIT_SCRIPT(draw_sprite_sway) {
  const Value &sprite = arg(0), &frame = arg(1), &x = arg(2), &y = arg(3);
  const Value h = call(B<"sprite_get_height">, sprite), w = call(B<"sprite_get_width">, sprite);
  const Value ox = call(B<"sprite_get_xoffset">, sprite), oy = call(B<"sprite_get_yoffset">, sprite);
  Value d = arg(4);
  Value i = 1;
  while (call(B<"abs">, d) > 0 && kSwayRows * i < h) {
    const Value top = h - kSwayRows * i;
    call(B<"draw_sprite_part">, sprite, frame, 0, top, w, kSwayRows, x + d - ox, y + top - oy);
    d = d / kSwayFalloff;
    if (call(B<"abs">, d) < kSwayVisible) d = 0;
    i += 1;
  }
  if (kSwayRows * i < h) {
    i -= 1;
    call(B<"draw_sprite_part">, sprite, frame, 0, 0, w, h - kSwayRows * i, x + d - ox, y - oy);
  }
  return {};
}

KIT_SCRIPT(draw_sprite_wavy) { return Wave<false>(*this); }

KIT_SCRIPT(draw_sprite_wavy_random) { return Wave<true>(*this); }
