// Worn-tape distortion: a sprite frame or a surface drawn strip by strip, strips jumping
// sideways, tinted and flickering at random, with broken scan lines; the CRT members also
// obey the VHS distortion bands (obj_vhs_distortion), which claim the strips within reach.
// The walk's state lives on the drawing instance (av_width, av_i, distorted, line_x,
// line_length) and is left there after the call.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Obj;
using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

constexpr double kWhite = 16777215;
constexpr double kBlack = 0;

Value Offset(kit::Body& f) { return f.call(B<"choose">, 2, -2, 4, -4, 6, -6, 8, -8, 10, -10); }
Value SmallOffset(kit::Body& f) { return f.call(B<"choose">, 2, -2, 4, -4); }
Value Tint(kit::Body& f) { return f.call(B<"choose">, kWhite, 255, 16776960, 65280); }
Value JitterAlpha(kit::Body& f) { return 0.8 + f.call(B<"random">, 0.2); }

// The odds tests: irandom(n) is 0 (1 in n + 1), or round(random(n)) is 0.
bool IrandomZero(kit::Body& f, const Value& n) { return f.call(B<"irandom">, n) == 0; }
bool RoundZero(kit::Body& f, const Value& n) { return f.call(B<"round">, f.call(B<"random">, n)) == 0; }

// One source walked in strips: a sprite frame or a surface, its top-left corner at (x, y),
// drawn at the scales; the strip's first row is the drawing instance's av_i.
struct Source {
  kit::Body& f;
  Obj me;  // the drawing instance
  bool surface;
  Value image, frame, x, y, xscale, yscale;

  Value Row() const { return me.get(V<"av_i">); }
  Value Top() const { return y + Row() * yscale; }
  void Strip(const Value& rows, const Value& shift, const Value& colour, const Value& alpha, const Value& hscale) const {
    const Value i = Row(), width = me.get(V<"av_width">);
    if (surface) {
      f.call(B<"draw_surface_part_ext">, image, 0, i, width, rows, x + shift, Top(), hscale, yscale, colour, alpha);
    } else {
      f.call(B<"draw_sprite_part_ext">, image, frame, 0, i, width, rows, x + shift, Top(), hscale, yscale, colour, alpha);
    }
  }
  void Strip(const Value& rows, const Value& shift, const Value& colour, const Value& alpha) const {
    Strip(rows, shift, colour, alpha, xscale);
  }
  Value Width() const {
    return surface ? f.call(B<"surface_get_width">, image) : f.call(B<"sprite_get_width">, image);
  }
  Value Height() const {
    return surface ? f.call(B<"surface_get_height">, image) : f.call(B<"sprite_get_height">, image);
  }
};

// How the three CRT members differ.
struct CrtRules {
  Value rows;          // source rows a strip
  bool roundTests;     // round(random(n)) is 0 in place of irandom(n) is 0
  Value bandShift;     // a band's offsets are multiplied by this
  Value tintedShift;   // an idle glitch's offsets, tinted and white
  Value whiteShift;
  Value idleChance;    // the idle glitch's odds
  Value lineUnit;      // scan-line segments: length unit and width; the pass spans width × unit
  bool bands;
};

class Crt {
 public:
  Crt(const Source& s, const CrtRules& r) : s_(s), r_(r), f_(s.f) {}

  void Draw() {
    Obj me = s_.me;
    me.set(V<"av_width">, s_.Width());
    me.set(V<"av_i">, 0);
    while (me.get(V<"av_i">) < s_.Height()) {
      me.set(V<"distorted">, false);
      if (r_.bands && kit::truth(f_.call(B<"instance_exists">, OBJ_vhs_distortion))) Bands();
      if (!kit::truth(me.get(V<"distorted">))) Idle();
      me.add(V<"av_i">, r_.rows);
    }
  }

 private:
  bool Zero(const Value& n) const { return r_.roundTests ? RoundZero(f_, n) : IrandomZero(f_, n); }

  // Every band in reach of the strip's top that claims it draws it as its fields say; a band
  // that neither shifts nor lines leaves the strip undrawn.
  void Bands() {
    const Value top = s_.Top();
    for (Obj band : f_.with(OBJ_vhs_distortion)) {
      if (!(f_.call(B<"point_distance">, 0, band.get(V<"y">), 0, top) < band.get(V<"length">))) continue;
      if (!Zero(band.get(V<"chance">))) continue;
      s_.me.set(V<"distorted">, true);
      const bool offset = kit::truth(band.get(V<"offset">)), colour = kit::truth(band.get(V<"color">));
      const bool lines = kit::truth(band.get(V<"lines">));
      // The drawing runs as the drawing instance again.
      for (Obj me : f_.with(kit::kOther)) {
        (void)me;
        if (offset && !colour) {
          const Value d = Offset(f_) * r_.bandShift;
          s_.Strip(r_.rows, d, kWhite, JitterAlpha(f_));
        } else if (offset && colour) {
          const Value d = Offset(f_) * r_.bandShift;
          const Value tint = Tint(f_);
          s_.Strip(r_.rows, d, tint, JitterAlpha(f_));
        }
        if (lines) {
          s_.me.set(V<"line_x">, 0);
          s_.Strip(r_.rows, 0, kWhite, JitterAlpha(f_));
          ScanLines(true);
        }
      }
    }
  }

  // An unclaimed strip: now and then shifted (and one in nine of those tinted), else plain;
  // now and then a scan-line pass over it.
  void Idle() {
    if (Zero(r_.idleChance)) {
      if (Zero(8)) {
        const Value d = Offset(f_) * r_.tintedShift;
        const Value tint = Tint(f_);
        s_.Strip(r_.rows, d, tint, JitterAlpha(f_));
      } else {
        const Value d = Offset(f_) * r_.whiteShift;
        s_.Strip(r_.rows, d, kWhite, JitterAlpha(f_));
      }
    } else {
      s_.Strip(r_.rows, 0, kWhite, JitterAlpha(f_));
    }
    if (Zero(100)) {
      s_.me.set(V<"line_x">, 0);
      ScanLines(false);
    }
  }

  // Broken segments one unit above the strip across its drawn width; a band's pass is white
  // two times in three, an idle one half the time. The alpha is 1 afterwards.
  void ScanLines(bool band) {
    const Obj me = s_.me;
    const Value y = s_.Top() - 1;
    const Value bound = me.get(V<"av_width">) * r_.lineUnit;
    while (me.get(V<"line_x">) < bound) {
      const Value units = r_.roundTests ? f_.call(B<"round">, f_.call(B<"random">, 10)) : f_.call(B<"irandom">, 10);
      me.set(V<"line_length">, units * r_.lineUnit);
      if (Zero(2)) {
        f_.call(B<"draw_set_alpha">, JitterAlpha(f_));
        const Value colour = band ? f_.call(B<"choose">, kWhite, kWhite, kBlack) : f_.call(B<"choose">, kWhite, kBlack);
        const Value from = s_.x + me.get(V<"line_x">);
        f_.call(kit::script<"draw_fastline_width_col">, from, y, from + me.get(V<"line_length">), y, r_.lineUnit,
                colour);
      }
      me.add(V<"line_x">, me.get(V<"line_length">));
    }
    f_.call(B<"draw_set_alpha">, 1);
  }

  const Source& s_;
  const CrtRules& r_;
  kit::Body& f_;
};

// Strip heights, units and scales step the walk: without a positive one it would never end.
bool NoStep(const Value& step) { return step <= 0; }

}  // namespace

// Arguments: sprite, frame, x, y. Twice the sprite's size in strips of two rows.
KIT_SCRIPT(draw_crt_image) {
  const Source s{*this, self, false, arg(0), arg(1), arg(2), arg(3), 2, 2};
  const CrtRules r{2, false, 1, 1, 1, 80, 2, true};
  Crt(s, r).Draw();
  return {};
}

// Arguments: sprite, frame, x, y, scale, idle chance. The scale replaces every 2 of the plain
// member, offsets included, and every odds test is round(random(n)) is 0.
KIT_SCRIPT(draw_crt_image_ext) {
  const Value &scale = arg(4);
  if (NoStep(scale)) return {};
  const Source s{*this, self, false, arg(0), arg(1), arg(2), arg(3), scale, scale};
  const CrtRules r{scale, true, scale, scale, scale, arg(5), scale, true};
  Crt(s, r).Draw();
  return {};
}

// Arguments: surface, strip height, x, y, x scale, y scale, idle chance, bands on. Bands count
// only when the eighth argument is true; idle glitches shift by an eighth (tinted) or a
// quarter (white) of the offset; scan lines are those of the plain member whatever the scales.
KIT_SCRIPT(draw_crt_surface) {
  const Value& rows = arg(1);
  if (NoStep(rows)) return {};
  const Source s{*this, self, true, arg(0), Value(), arg(2), arg(3), arg(4), arg(5)};
  const CrtRules r{rows, false, 1, 1.0 / 8, 1.0 / 4, arg(6), 2, arg(7) == true};
  Crt(s, r).Draw();
  return {};
}

// Arguments: sprite, frame, x, y, scale (a sixth is accepted and unused). About half of the
// strips are drawn, each shifted a little and tinted, mirrored by the caller's dir.
KIT_SCRIPT(draw_sprite_distorted) {
  const Value& k = arg(4);
  if (NoStep(k)) return {};
  const Source s{*this, self, false, arg(0), arg(1), arg(2), arg(3), k, k};
  self.set(V<"av_width">, s.Width());
  self.set(V<"av_i">, 0);
  while (self.get(V<"av_i">) < s.Height()) {
    if (IrandomZero(*this, 1)) {
      const Value d = SmallOffset(*this) * k;
      const Value tint = Tint(*this);
      s.Strip(k, d, tint, 0.6 + call(B<"random">, 0.2), k * self.get(V<"dir">));
    }
    self.add(V<"av_i">, k);
  }
  return {};
}

// Arguments: sprite, frame, x, y, scale (a sixth is accepted and unused). The whole frame in
// strips of random height, opaque, with rare shifted and tinted glitches; the walk stays in
// locals, nothing is left on the caller.
KIT_SCRIPT(draw_sprite_distorted_logo) {
  const Value &sprite = arg(0), &frame = arg(1), &x = arg(2), &y = arg(3), &k = arg(4);
  if (NoStep(k)) return {};
  const Value width = call(B<"sprite_get_width">, sprite);
  Value i = 0;
  while (i < call(B<"sprite_get_height">, sprite)) {
    Value r = call(B<"irandom">, 8) + 2;
    if (r + i >= call(B<"sprite_get_height">, sprite)) r = 1;
    const Value hscale = k * self.get(V<"dir">);
    if (IrandomZero(*this, 45)) {
      const Value d = SmallOffset(*this) * k;
      const Value tint = Tint(*this);
      call(B<"draw_sprite_part_ext">, sprite, frame, 0, i, width, k * r, x + d, y + i * k, hscale, k, tint, 1);
    } else {
      call(B<"draw_sprite_part_ext">, sprite, frame, 0, i, width, k * r, x, y + i * k, hscale, k, kWhite, 1);
    }
    i += k * r;
  }
  return {};
}

// Arguments: surface, strip unit, x, y, x scale, y scale, chance. Strips of 1 to 11 units,
// opaque; a glitch (1 in chance + 1) is one unit, shifted, tinted half the time.
KIT_SCRIPT(draw_distorted_surface) {
  const Value &unit = arg(1), &chance = arg(6);
  if (NoStep(unit)) return {};
  const Source s{*this, self, true, arg(0), Value(), arg(2), arg(3), arg(4), arg(5)};
  self.set(V<"av_width">, s.Width());
  self.set(V<"av_i">, 0);
  Value r = call(B<"irandom">, 10) + 1;
  while (self.get(V<"av_i">) < s.Height()) {
    if (IrandomZero(*this, chance)) {
      r = 1;
      if (IrandomZero(*this, 1)) {
        const Value d = Offset(*this);
        const Value tint = Tint(*this);
        s.Strip(unit, d, tint, JitterAlpha(*this));
      } else {
        const Value d = Offset(*this);
        s.Strip(unit, d, kWhite, JitterAlpha(*this));
      }
    } else {
      s.Strip(unit * r, 0, kWhite, 1);
    }
    self.add(V<"av_i">, unit * r);
    r = call(B<"irandom">, 10) + 1;
  }
  return {};
}
