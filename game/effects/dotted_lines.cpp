// Dotted lines: hand-drawn-looking dashes of random lengths and transparencies between two
// points, strictly alternating with gaps, fading out past a radius, or in irregular runs.
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

// What the three lines share: the geometry of the line and the dash at a distance along it.
struct Line {
  Value x1, y1, width, colour, dir, dist;

  void Dash(kit::Body& f, const Value& from, const Value& len) const {
    f.call(kit::script<"draw_fastline_width_col">, x1 + f.call(B<"lengthdir_x">, from, dir),
           y1 + f.call(B<"lengthdir_y">, from, dir), x1 + f.call(B<"lengthdir_x">, from + len, dir),
           y1 + f.call(B<"lengthdir_y">, from + len, dir), width, colour);
  }
};

Line LineOf(kit::ScriptBody& f) {
  const Value &x1 = f.arg(0), &y1 = f.arg(1), &x2 = f.arg(2), &y2 = f.arg(3);
  return Line{x1,
              y1,
              f.arg(4),
              f.arg(5),
              f.call(B<"point_direction">, x1, y1, x2, y2),
              f.call(B<"point_distance">, x1, y1, x2, y2)};
}

Value SegmentLength(kit::Body& f, bool dash, const Value& ratio) {
  const Value base = 8 + f.call(B<"random">, 8);
  return dash ? base * ratio : base / ratio;
}

// A ratio of 0 draws nothing; a negative one would walk the line backwards for ever, so it
// draws nothing either.
bool NoPattern(const Value& ratio) { return ratio <= 0; }

// The common walk: every segment draws its alpha (times fade), then its length; the last one
// is moved back to end at the line's end. Returns -1 once the fade past the radius runs out.
template <bool kFades>
Value Walk(kit::ScriptBody& f, const Value& ratio, const Value& radius) {
  Value progress = 0;
  bool dash = kit::truth(f.call(B<"choose">, true, false));
  const Line line = LineOf(f);
  if (NoPattern(ratio)) return {};
  Value fade = 1;
  while (progress < line.dist) {
    const Value alpha = 0.6 + f.call(B<"random">, 0.4);
    f.call(B<"draw_set_alpha">, kFades ? alpha * fade : alpha);
    const Value len = SegmentLength(f, dash, ratio);
    if (progress > line.dist - len) progress = line.dist - len;
    if (dash) line.Dash(f, progress, len);
    dash = !dash;
    progress += len;
    if (kFades && progress > radius) {
      fade -= 0.1;
      if (fade <= 0) return -1;  // the tenth lowering leaves a residue within the tolerance
    }
  }
  return {};
}

}  // namespace

KIT_SCRIPT(draw_line_dotted) { return Walk<false>(*this, arg(6), Value()); }

KIT_SCRIPT(draw_line_dotted_radius) { return Walk<true>(*this, arg(6), arg(7)); }

// After every segment the next is a dash with the given chance (0 to 100); gaps keep the alpha
// and are never moved back.
KIT_SCRIPT(draw_line_dotted_inconsistent) {
  const Value &ratio = arg(6), &chance = arg(7);
  Value progress = 0;
  bool dash = kit::truth(call(B<"choose">, true, false));
  const Line line = LineOf(*this);
  if (NoPattern(ratio)) return {};
  while (progress < line.dist) {
    Value len;
    if (dash) {
      call(B<"draw_set_alpha">, 0.6 + call(B<"random">, 0.4));
      len = SegmentLength(*this, true, ratio);
      if (progress > line.dist - len) progress = line.dist - len;
      line.Dash(*this, progress, len);
    } else {
      len = SegmentLength(*this, false, ratio);
    }
    dash = call(B<"irandom">, 100) - chance <= 0;
    progress += len;
  }
  return {};
}
