// Pixel tests of a sprite's collision mask against another sprite, a point, a rectangle, an
// ellipse or a segment, and the pixel-centre and pixel-corner sprite tests. Every scan runs
// over the overlap in room pixels; positions and rows are doubles so that no coordinate a
// script can set overflows an integer. Unrotated sprite pairs are scanned in runs of samples
// that meet the same cells; other scans never take more than kSampleBudget samples.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/sprites/sprite.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kUnrotated = 0.00001f;      // sprite-against-sprite tests
constexpr float kShapeUnrotated = 0.0001f;  // point, rectangle, ellipse and line tests
// 4096 x 4096 samples are scanned exactly; a larger overlap (only reachable at huge scales) is
// sampled with an even stride, so a test of two giant instances still ends at once.
constexpr double kSampleBudget = 16777216.0;

// Whole positions lo .. lo + (count - 1) * step.
struct Axis {
  double lo = 0;
  double step = 1;
  int64_t count = 0;
  double At(int64_t k) const { return lo + static_cast<double>(k) * step; }
};

// The whole numbers from lo to hi inclusive; none when either end is not finite.
double Span(double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return 0;
  return hi - lo + 1;
}

Axis MakeAxis(double lo, double span, double stride) {
  Axis a;
  a.lo = lo;
  if (span <= 0) return a;
  stride = std::max(stride, std::ceil(span / kSampleBudget));
  a.step = stride;
  a.count = static_cast<int64_t>(std::ceil(span / stride));
  return a;
}

// Two axes whose product stays within the budget.
void MakeGrid(double xlo, double xspan, double ylo, double yspan, Axis* xs, Axis* ys) {
  double stride = 1;
  const double total = xspan * yspan;
  if (total > kSampleBudget) stride = std::ceil(std::sqrt(total / kSampleBudget));
  *xs = MakeAxis(xlo, xspan, stride);
  *ys = MakeAxis(ylo, yspan, stride);
}

// A frame cell for a value that is floored (v in [0, n)) or truncated (v in (-1, n)).
bool FloorCell(double v, int32_t n, int32_t* out) {
  if (!(v >= 0 && v < n)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool TruncCell(double v, int32_t n, int32_t* out) {
  if (!(v > -1 && v < n)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// The frame an image index shows; GetMask wraps it into the frames.
int32_t FrameOf(float image) {
  const double f = std::floor(static_cast<double>(image));
  if (!(f > -2147483648.0)) return 0;
  if (f > 2147483647.0) return 2147483647;
  return static_cast<int32_t>(f);
}

bool AnyZeroScale(const CollisionPose& p) { return p.xscale == 0.0f || p.yscale == 0.0f; }

// One sprite as the sprite-against-sprite tests see it.
struct Side {
  const CSprite* sprite;
  const CollisionPose* pose;
  const uint8_t* mask;
  bool rotated;
  float sn, cs, invx, invy;
  float left, top, right, bottom;  // the usable box in frame coordinates, right and bottom open

  Side(const CSprite* s, const CollisionPose& p, float unrotated) : sprite(s), pose(&p) {
    mask = s->GetMask(FrameOf(p.frame));
    rotated = std::fabs(p.angle) > unrotated;
    const float theta = -p.angle * kPi / 180.0f;
    sn = std::sin(theta);
    cs = std::cos(theta);
    invx = 1.0f / p.xscale;
    invy = 1.0f / p.yscale;
    left = s->bboxLeft;
    top = s->bboxTop;
    right = s->bboxRight + 1.0f;
    bottom = s->bboxBottom + 1.0f;
    if (s->precise) {
      const float w = static_cast<float>(s->width), h = static_cast<float>(s->height);
      left = std::clamp(left, 0.0f, w);
      right = std::clamp(right, 0.0f, w);
      top = std::clamp(top, 0.0f, h);
      bottom = std::clamp(bottom, 0.0f, h);
    }
  }

  // Frame coordinates of a room position: the unrotated or the rotated form.
  void Map(float x, float y, float px, float py, float* u, float* v) const {
    const float dx = x - px, dy = y - py;
    if (!rotated) {
      *u = dx * invx + static_cast<float>(sprite->originX);
      *v = dy * invy + static_cast<float>(sprite->originY);
    } else {
      *u = (dy * sn + dx * cs) * invx + static_cast<float>(sprite->originX);
      *v = (dy * cs - dx * sn) * invy + static_cast<float>(sprite->originY);
    }
  }

  bool MaskAt(int32_t c, int32_t r) const { return !mask || CSprite::MaskBitSet(sprite->width, c, r, mask); }

  // The pixel-centre test of one sample.
  bool CentreHit(float x, float y, bool skipRowsWithoutMask) const {
    float u, v;
    Map(x, y, pose->x, pose->y, &u, &v);
    if (!(u >= left && u < right)) return false;
    if (!mask && skipRowsWithoutMask) return true;
    if (!(v >= top && v < bottom)) return false;
    if (!mask) return true;
    int32_t c, r;
    return TruncCell(u, sprite->width, &c) && TruncCell(v, sprite->height, &r) && MaskAt(c, r);
  }
};

// The overlap of two room boxes in whole pixels (truncated edges, inclusive).
void WholeOverlap(const CollisionBox& a, const CollisionBox& b, double* l, double* t, double* r, double* bo) {
  *l = std::trunc(std::max<double>(a.left, b.left));
  *t = std::trunc(std::max<double>(a.top, b.top));
  *r = std::trunc(std::min<double>(a.right, b.right));
  *bo = std::trunc(std::min<double>(a.bottom, b.bottom));
}

// Unrotated tests are separable: what a sample hits depends on a cell of each sprite along x
// and one along y, each a monotone function of the sample's index. Samples with equal cells
// form contiguous runs, found by galloping and bisection, so the scan costs about frame width
// times frame height however large the overlap is, and answers exactly what a walk over every
// sample answers.
struct Cells {
  int64_t a = 0, b = 0;
  bool operator==(const Cells&) const = default;
};
constexpr int64_t kBefore = INT64_MIN;  // a position short of the frame's span
constexpr int64_t kAfter = INT64_MAX;   // past it

bool InSpan(int64_t c) { return c != kBefore && c != kAfter; }

// The cell of frame coordinate v on a span [lo, hi), truncated.
int64_t SpanCell(float v, float lo, float hi) {
  if (!(v >= lo)) return kBefore;
  if (!(v < hi)) return kAfter;
  return static_cast<int64_t>(std::trunc(v));
}

// The largest exact sample count of an axis walked one by one.
constexpr double kExactSpan = 9007199254740992.0;  // 2^53

Axis ExactAxis(double lo, double span) {
  Axis a;
  a.lo = lo;
  if (span > 0) a.count = static_cast<int64_t>(std::min(span, kExactSpan));
  return a;
}

// The runs of equal cells along an axis; key is monotone in the sample index.
template <typename Key>
std::vector<Cells> AxisRuns(const Axis& axis, Key key) {
  std::vector<Cells> runs;
  const int64_t n = axis.count;
  for (int64_t k = 0; k < n;) {
    const Cells first = key(axis.At(k));
    runs.push_back(first);
    int64_t same = k, differ = n;
    for (int64_t step = 1; same + step < n; step *= 2) {
      if (!(key(axis.At(same + step)) == first)) {
        differ = same + step;
        break;
      }
      same += step;
    }
    while (differ - same > 1) {
      const int64_t mid = same + (differ - same) / 2;
      if (key(axis.At(mid)) == first) same = mid;
      else differ = mid;
    }
    k = same + 1;
  }
  return runs;
}

// True when some x run and y run hit.
template <typename Hit>
bool AnyRun(const std::vector<Cells>& xs, const std::vector<Cells>& ys, Hit hit) {
  for (const Cells& y : ys)
    for (const Cells& x : xs)
      if (hit(x, y)) return true;
  return false;
}

}  // namespace

bool CSprite::CollideSprite(const CollisionPose& self, const CSprite* other, const CollisionPose& pose) const {
  if (!other || AnyZeroScale(self) || AnyZeroScale(pose)) return false;
  const Side a(this, self, kUnrotated), b(other, pose, kUnrotated);
  const bool skipRows = !a.rotated && !b.rotated;
  // Sample centres from floor(max left) + 0.5 while below ceil(min right).
  const double x0 = std::floor(std::max<double>(self.box.left, pose.box.left)) + 0.5;
  const double xEnd = std::ceil(std::min<double>(self.box.right, pose.box.right));
  const double y0 = std::floor(std::max<double>(self.box.top, pose.box.top)) + 0.5;
  const double yEnd = std::ceil(std::min<double>(self.box.bottom, pose.box.bottom));
  if (skipRows) {
    auto column = [](const Side& s, double x) {
      const float u = (static_cast<float>(x) - s.pose->x) * s.invx + static_cast<float>(s.sprite->originX);
      return SpanCell(u, s.left, s.right);
    };
    auto row = [](const Side& s, double y) {
      const float v = (static_cast<float>(y) - s.pose->y) * s.invy + static_cast<float>(s.sprite->originY);
      return SpanCell(v, s.top, s.bottom);
    };
    const std::vector<Cells> xr =
        AxisRuns(ExactAxis(x0, Span(x0, xEnd - 0.5)), [&](double x) { return Cells{column(a, x), column(b, x)}; });
    const std::vector<Cells> yr =
        AxisRuns(ExactAxis(y0, Span(y0, yEnd - 0.5)), [&](double y) { return Cells{row(a, y), row(b, y)}; });
    auto side = [](const Side& s, int64_t c, int64_t r) {
      if (!InSpan(c)) return false;
      if (!s.mask) return true;  // unrotated: its rows are not tested
      return InSpan(r) && c >= 0 && c < s.sprite->width && r >= 0 && r < s.sprite->height &&
             s.MaskAt(static_cast<int32_t>(c), static_cast<int32_t>(r));
    };
    return AnyRun(xr, yr, [&](const Cells& x, const Cells& y) { return side(a, x.a, y.a) && side(b, x.b, y.b); });
  }
  Axis xs, ys;
  MakeGrid(x0, Span(x0, xEnd - 0.5), y0, Span(y0, yEnd - 0.5), &xs, &ys);
  for (int64_t j = 0; j < ys.count; ++j) {
    const auto y = static_cast<float>(ys.At(j));
    for (int64_t i = 0; i < xs.count; ++i) {
      const auto x = static_cast<float>(xs.At(i));
      if (a.CentreHit(x, y, skipRows) && b.CentreHit(x, y, skipRows)) return true;
    }
  }
  return false;
}

bool CSprite::CollideSpriteCompat(const CollisionPose& self, const CSprite* other, const CollisionPose& pose) const {
  if (!other || frameCount <= 0 || other->frameCount <= 0 || AnyZeroScale(self) || AnyZeroScale(pose)) return false;
  const Side a(this, self, kUnrotated), b(other, pose, kUnrotated);
  double l, t, r, bo;
  WholeOverlap(self.box, pose.box, &l, &t, &r, &bo);
  auto unit = [](float s) { return std::fabs(s - 1.0f) <= kUnrotated; };
  const bool plain = unit(self.xscale) && unit(self.yscale) && unit(pose.xscale) && unit(pose.yscale) &&
                     !a.rotated && !b.rotated;
  if (plain) {
    // Whole offsets: pixel (i, j) is (i - [x] + origin x, j - [y] + origin y) of each frame, so
    // the scan need not reach past either frame.
    const double ax = std::nearbyint(static_cast<double>(self.x)) - originX;
    const double ay = std::nearbyint(static_cast<double>(self.y)) - originY;
    const double bx = std::nearbyint(static_cast<double>(pose.x)) - other->originX;
    const double by = std::nearbyint(static_cast<double>(pose.y)) - other->originY;
    l = std::max({l, ax, bx});
    t = std::max({t, ay, by});
    r = std::min({r, ax + width - 1, bx + other->width - 1});
    bo = std::min({bo, ay + height - 1, by + other->height - 1});
    Axis xs, ys;
    MakeGrid(l, Span(l, r), t, Span(t, bo), &xs, &ys);
    for (int64_t jj = 0; jj < ys.count; ++jj) {
      const double j = ys.At(jj);
      for (int64_t ii = 0; ii < xs.count; ++ii) {
        const double i = xs.At(ii);
        int32_t ca, ra, cb, rb;
        if (!FloorCell(i - ax, width, &ca) || !FloorCell(j - ay, height, &ra) || !a.MaskAt(ca, ra)) continue;
        if (FloorCell(i - bx, other->width, &cb) && FloorCell(j - by, other->height, &rb) && b.MaskAt(cb, rb))
          return true;
      }
    }
    return false;
  }
  // A negative scale draws the frame one pixel to the left (or up) of the position.
  auto shifted = [](const CollisionPose& p, float* x, float* y) {
    *x = p.xscale < 0 ? p.x - 1.0f : p.x;
    *y = p.yscale < 0 ? p.y - 1.0f : p.y;
  };
  float pax, pay, pbx, pby;
  shifted(self, &pax, &pay);
  shifted(pose, &pbx, &pby);
  const bool rotated = a.rotated || b.rotated;
  if (!rotated) {
    // Whole cells: frame coordinates in (-1, size) truncate into the frame.
    auto cell = [](float v, int32_t size) -> int64_t {
      if (!(v > -1.0f)) return kBefore;
      if (!(v < static_cast<float>(size))) return kAfter;
      return static_cast<int64_t>(std::trunc(v));
    };
    auto column = [&](const Side& s, float px, double i) {
      return cell((static_cast<float>(i) - px) * s.invx + static_cast<float>(s.sprite->originX), s.sprite->width);
    };
    auto row = [&](const Side& s, float py, double j) {
      return cell((static_cast<float>(j) - py) * s.invy + static_cast<float>(s.sprite->originY), s.sprite->height);
    };
    const std::vector<Cells> xr = AxisRuns(ExactAxis(l, Span(l, r)), [&](double i) {
      return Cells{column(a, pax, i), column(b, pbx, i)};
    });
    const std::vector<Cells> yr = AxisRuns(ExactAxis(t, Span(t, bo)), [&](double j) {
      return Cells{row(a, pay, j), row(b, pby, j)};
    });
    auto side = [](const Side& s, int64_t c, int64_t rr) {
      return InSpan(c) && InSpan(rr) && s.MaskAt(static_cast<int32_t>(c), static_cast<int32_t>(rr));
    };
    return AnyRun(xr, yr, [&](const Cells& x, const Cells& y) { return side(a, x.a, y.a) && side(b, x.b, y.b); });
  }
  auto hit = [rotated](const Side& s, float i, float j, float px, float py) {
    float u, v;
    s.Map(i, j, px, py, &u, &v);
    int32_t c, r;
    const bool inside = rotated ? FloorCell(u, s.sprite->width, &c) && FloorCell(v, s.sprite->height, &r)
                                : TruncCell(u, s.sprite->width, &c) && TruncCell(v, s.sprite->height, &r);
    return inside && s.MaskAt(c, r);
  };
  Axis xs, ys;
  MakeGrid(l, Span(l, r), t, Span(t, bo), &xs, &ys);
  for (int64_t jj = 0; jj < ys.count; ++jj) {
    const auto j = static_cast<float>(ys.At(jj));
    for (int64_t ii = 0; ii < xs.count; ++ii) {
      const auto i = static_cast<float>(xs.At(ii));
      if (hit(a, i, j, pax, pay) && hit(b, i, j, pbx, pby)) return true;
    }
  }
  return false;
}

bool CSprite::CollidePoint(const CollisionPose& pose, float px, float py) const {
  if (frameCount <= 0 || AnyZeroScale(pose)) return false;
  float h = px - (pose.x - 0.5f), k = py - (pose.y - 0.5f);
  if (std::fabs(pose.angle) < kShapeUnrotated) {
    k = k / pose.yscale;
  } else {
    const float theta = -pose.angle * kPi / 180.0f;
    const float sn = std::sin(theta), cs = std::cos(theta);
    const float rh = k * sn + h * cs;
    k = (k * cs - h * sn) / pose.yscale;
    h = rh;
  }
  int32_t c, r;
  if (!FloorCell(std::floor(h / pose.xscale + static_cast<float>(originX)), width, &c) ||
      !FloorCell(std::floor(static_cast<float>(originY) + k), height, &r))
    return false;
  const uint8_t* mask = GetMask(FrameOf(pose.frame));
  return !mask || MaskBitSet(c, r, mask);
}

namespace {

enum class PlainForm { kCorner, kWhole, kNone };

// Maps room pixel (i, j) into the frame as the rectangle, ellipse and line tests do: offsets
// for an unscaled, unrotated instance (about the pixel corner for rectangles, whole for
// ellipses; segments have none), else the rotated and scaled form about the pixel corner.
struct ShapeMap {
  const CSprite* s;
  const CollisionPose* p;
  bool plain;
  bool wholePosition;
  float sn = 0, cs = 1;

  ShapeMap(const CSprite* sprite, const CollisionPose& pose, PlainForm form)
      : s(sprite), p(&pose), wholePosition(form == PlainForm::kWhole) {
    plain = form != PlainForm::kNone && pose.xscale == 1.0f && pose.yscale == 1.0f &&
            std::fabs(pose.angle) < kShapeUnrotated;
    const float theta = -pose.angle * kPi / 180.0f;
    sn = std::sin(theta);
    cs = std::cos(theta);
  }

  bool Cell(float i, float j, int32_t* c, int32_t* r) const {
    if (plain) {
      if (wholePosition)
        return FloorCell(static_cast<double>(i) - p->x + s->originX, s->width, c) &&
               FloorCell(static_cast<double>(j) - p->y + s->originY, s->height, r);
      const float xp = p->x - 0.5f, yp = p->y - 0.5f;
      return TruncCell(i - xp + static_cast<float>(s->originX), s->width, c) &&
             TruncCell(j - yp + static_cast<float>(s->originY), s->height, r);
    }
    const float dx = i - (p->x - 0.5f), dy = j - (p->y - 0.5f);
    return FloorCell(std::floor((dy * sn + dx * cs) / p->xscale + static_cast<float>(s->originX)), s->width, c) &&
           FloorCell(std::floor((dy * cs - dx * sn) / p->yscale + static_cast<float>(s->originY)), s->height, r);
  }
};

}  // namespace

bool CSprite::CollideRectangle(const CollisionPose& pose, float left, float top, float right, float bottom) const {
  const uint8_t* mask = GetMask(FrameOf(pose.frame));
  if (!mask) return true;
  if (frameCount <= 0 || AnyZeroScale(pose)) return false;
  const CollisionBox rect{left, top, right, bottom};
  double l, t, r, bo;
  WholeOverlap(pose.box, rect, &l, &t, &r, &bo);
  const ShapeMap map(this, pose, PlainForm::kCorner);
  Axis xs, ys;
  MakeGrid(l, Span(l, r), t, Span(t, bo), &xs, &ys);
  for (int64_t jj = 0; jj < ys.count; ++jj) {
    const auto j = static_cast<float>(ys.At(jj));
    for (int64_t ii = 0; ii < xs.count; ++ii) {
      int32_t c, rr;
      if (map.Cell(static_cast<float>(xs.At(ii)), j, &c, &rr) && MaskBitSet(c, rr, mask)) return true;
    }
  }
  return false;
}

bool CSprite::CollideEllipse(const CollisionPose& pose, float left, float top, float right, float bottom) const {
  const uint8_t* mask = GetMask(FrameOf(pose.frame));
  if (!mask) return true;
  if (frameCount <= 0 || AnyZeroScale(pose)) return false;
  const float cx = (right + left) * 0.5f, rx = (right - left) * 0.5f;
  const float cy = (bottom + top) * 0.5f, ry = (bottom - top) * 0.5f;
  // A flat ellipse is the segment it lies on; dividing by its zero radius would decide nothing.
  if (rx == 0.0f || ry == 0.0f) return CollideRectangle(pose, left, top, right, bottom);
  const CollisionBox rect{left, top, right, bottom};
  double l, t, r, bo;
  WholeOverlap(pose.box, rect, &l, &t, &r, &bo);
  const ShapeMap map(this, pose, PlainForm::kWhole);
  Axis xs, ys;
  MakeGrid(l, Span(l, r), t, Span(t, bo), &xs, &ys);
  for (int64_t jj = 0; jj < ys.count; ++jj) {
    const auto j = static_cast<float>(ys.At(jj));
    const float dy = (j - cy) / ry;
    for (int64_t ii = 0; ii < xs.count; ++ii) {
      const auto i = static_cast<float>(xs.At(ii));
      const float dx = (i - cx) / rx;
      if (dx * dx + dy * dy > 1.0f) continue;
      int32_t c, rr;
      if (map.Cell(i, j, &c, &rr) && MaskBitSet(c, rr, mask)) return true;
    }
  }
  return false;
}

bool CSprite::CollideLine(const CollisionPose& pose, float x1, float y1, float x2, float y2) const {
  const uint8_t* mask = GetMask(FrameOf(pose.frame));
  if (!mask) return true;
  if (frameCount <= 0 || AnyZeroScale(pose)) return false;
  if (x1 == x2 || y1 == y2)
    return CollideRectangle(pose, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  const ShapeMap map(this, pose, PlainForm::kNone);
  const bool steep = std::fabs(x2 - x1) < std::fabs(y2 - y1);
  // Walk the longer axis from its low end, whichever end the segment was given from.
  float lo = steep ? y1 : x1, hi = steep ? y2 : x2, atLo = steep ? x1 : y1, atHi = steep ? x2 : y2;
  if (lo > hi) {
    std::swap(lo, hi);
    std::swap(atLo, atHi);
  }
  const double from = std::trunc(std::max<double>(steep ? pose.box.top : pose.box.left, lo));
  const double to = std::trunc(std::min<double>(steep ? pose.box.bottom : pose.box.right, hi));
  const Axis axis = MakeAxis(from, Span(from, to), 1);
  for (int64_t k = 0; k < axis.count; ++k) {
    const auto a = static_cast<float>(axis.At(k));
    const float b = (a - lo) * (atHi - atLo) / (hi - lo) + atLo;
    int32_t c, r;
    const bool inside = steep ? map.Cell(b, a, &c, &r) : map.Cell(a, b, &c, &r);
    if (inside && MaskBitSet(c, r, mask)) return true;
  }
  return false;
}
