// CPath: control points, the computed polyline (straight or smoothed) with distances, sampling,
// transforms about the centre, and the PATH record reader.
#include "engine/runner/paths/path.h"

#include <cmath>

#include "engine/io/chunk_view.h"

namespace {

constexpr float kPi = 3.1415927f;

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return PathPoint{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

float Dist2(const PathPoint& a, const PathPoint& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

int32_t ClampPrecision(int32_t p) { return p < 0 ? 0 : p > PATH_PRECISION_MAX ? PATH_PRECISION_MAX : p; }

}  // namespace

bool CPath::LoadFromRecord(const uint8_t* image, uint32_t imageSize, uint32_t recordOffset, uint32_t chunkBegin,
                           uint32_t chunkEnd, const char** name) {
  ClearPoints();
  *name = nullptr;
  const ChunkView v{image, imageSize, chunkBegin, chunkEnd};
  uint32_t nameOffset = 0, closed = 0;
  int32_t kind = 0, precision = 0, count = 0;
  const uint64_t at = recordOffset;
  if (!v.U32(at, &nameOffset) || !v.I32(at + 4, &kind) || !v.U32(at + 8, &closed) ||
      !v.I32(at + 12, &precision) || !v.I32(at + 16, &count))
    return false;
  if (count < 0 || !v.Fits(at + 20, static_cast<uint64_t>(count), 12) || !v.Text(nameOffset, name)) return false;
  points_.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    PathPoint& p = points_[static_cast<size_t>(i)];
    const uint64_t o = at + 20 + static_cast<uint64_t>(i) * 12;
    v.F32(o, &p.x);
    v.F32(o + 4, &p.y);
    v.F32(o + 8, &p.speed);
  }
  kind_ = kind;
  closed_ = closed != 0;
  precision_ = ClampPrecision(precision);  // a smooth segment makes up to 2^precision points
  Recompute();
  return true;
}

// ---------------------------------------------------------------------------------------
// Control points

int32_t CPath::AddPoint(float x, float y, float speed) {
  const int32_t index = GetCount();
  InsertPoint(index, x, y, speed);
  return index;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index > GetCount()) return;
  if (points_.size() == points_.capacity()) points_.reserve(points_.size() + 5);
  points_.insert(points_.begin() + index, PathPoint{x, y, speed});
  Recompute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= GetCount()) return;
  points_[static_cast<size_t>(index)] = PathPoint{x, y, speed};
  Recompute();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  points_.erase(points_.begin() + index);
  Recompute();
}

void CPath::ClearPoints() {
  std::vector<PathPoint>().swap(points_);
  std::vector<PathComputedPoint>().swap(computed_);
  length_ = 0.0f;
}

void CPath::Append(const CPath* other) {
  if (!other || other->points_.empty()) return;
  const std::vector<PathPoint> added = other->points_;  // other may be this path
  points_.reserve(points_.size() + added.size());
  points_.insert(points_.end(), added.begin(), added.end());
  Recompute();
}

void CPath::CopyFrom(const CPath* other) {
  if (!other || other == this) return;
  kind_ = other->kind_;
  closed_ = other->closed_;
  precision_ = other->precision_;
  points_ = other->points_;
  points_.shrink_to_fit();
  Recompute();
}

void CPath::SetClosed(bool flag) {
  closed_ = flag;
  Recompute();
}

void CPath::SetKind(int32_t kind) {
  kind_ = kind == PATH_KIND_SMOOTH ? PATH_KIND_SMOOTH : PATH_KIND_STRAIGHT;
  Recompute();
}

void CPath::SetPrecision(int32_t precision) {
  precision_ = ClampPrecision(precision);
  Recompute();
}

PathPoint CPath::GetPoint(int32_t index) const {
  if (index < 0 || index >= GetCount()) return PathPoint{0.0f, 0.0f, 1.0f};
  return points_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------
// Transforms

void CPath::Shift(float dx, float dy) {
  for (PathPoint& p : points_) {
    p.x += dx;
    p.y += dy;
  }
  Recompute();
}

void CPath::Reverse() {
  if (points_.size() < 2) return;
  for (size_t i = 0, j = points_.size() - 1; i < j; ++i, --j) std::swap(points_[i], points_[j]);
  Recompute();
}

void CPath::Centre(float* cx, float* cy) const {
  float minX = 100000000.0f, minY = 100000000.0f, maxX = -100000000.0f, maxY = -100000000.0f;
  for (const PathPoint& p : points_) {
    minX = std::fmin(minX, p.x);
    maxX = std::fmax(maxX, p.x);
    minY = std::fmin(minY, p.y);
    maxY = std::fmax(maxY, p.y);
  }
  *cx = (minX + maxX) / 2.0f;
  *cy = (minY + maxY) / 2.0f;
}

void CPath::Flip() {
  float cx, cy;
  Centre(&cx, &cy);
  Shift(-cx, -cy);
  for (PathPoint& p : points_) p.y = -p.y;
  Shift(cx, cy);
}

void CPath::Mirror() {
  float cx, cy;
  Centre(&cx, &cy);
  Shift(-cx, -cy);
  for (PathPoint& p : points_) p.x = -p.x;
  Shift(cx, cy);
}

void CPath::Rotate(float degrees) {
  float cx, cy;
  Centre(&cx, &cy);
  Shift(-cx, -cy);
  const float r = degrees * kPi / 180.0f;
  const float c = std::cos(r), s = std::sin(r);
  for (PathPoint& p : points_) {
    const float x = p.x, y = p.y;
    p.x = c * x + s * y;
    p.y = c * y - s * x;
  }
  Shift(cx, cy);
}

void CPath::Scale(float xscale, float yscale) {
  float cx, cy;
  Centre(&cx, &cy);
  Shift(-cx, -cy);
  for (PathPoint& p : points_) {
    p.x *= xscale;
    p.y *= yscale;
  }
  Shift(cx, cy);
}

// ---------------------------------------------------------------------------------------
// The computed polyline

void CPath::Push(const PathPoint& p) {
  if (computed_.size() == computed_.capacity()) computed_.reserve(computed_.size() + 10);
  computed_.push_back(PathComputedPoint{p.x, p.y, p.speed, 0.0f});
}

void CPath::SmoothSegment(int32_t depth, PathPoint a, PathPoint b, PathPoint c) {
  for (;;) {
    if (depth <= 0) return;
    const PathPoint m{(a.x + 2.0f * b.x + c.x) / 4.0f, (a.y + 2.0f * b.y + c.y) / 4.0f,
                      (a.speed + 2.0f * b.speed + c.speed) / 4.0f};
    if (Dist2(a, b) > 16.0f) SmoothSegment(depth - 1, a, Mid(a, b), m);
    Push(m);
    if (Dist2(b, c) <= 16.0f) return;  // flat enough
    a = m;
    b = Mid(b, c);
    --depth;
  }
}

void CPath::ComputeSmooth() {
  const int32_t n = GetCount();
  if (n == 0) return;
  auto at = [&](int32_t i) -> const PathPoint& { return points_[static_cast<size_t>(i % n)]; };
  if (!closed_) Push(points_[0]);
  const int32_t last = closed_ ? n - 1 : n - 3;
  for (int32_t i = 0; i <= last; ++i)
    SmoothSegment(precision_, Mid(at(i), at(i + 1)), at(i + 1), Mid(at(i + 1), at(i + 2)));
  if (closed_) {
    if (!computed_.empty()) computed_.push_back(computed_.front());  // precision 0 leaves none
  } else {
    Push(points_[static_cast<size_t>(n - 1)]);
  }
}

void CPath::Recompute() {
  computed_.clear();
  if (kind_ == PATH_KIND_SMOOTH) {
    ComputeSmooth();
  } else {
    for (const PathPoint& p : points_) Push(p);
    if (closed_ && !points_.empty()) Push(points_[0]);
  }
  length_ = 0.0f;
  for (size_t i = 0; i < computed_.size(); ++i) {
    if (i == 0) {
      computed_[0].distance = 0.0f;
      continue;
    }
    const float dx = computed_[i].x - computed_[i - 1].x, dy = computed_[i].y - computed_[i - 1].y;
    computed_[i].distance = computed_[i - 1].distance + std::sqrt(dx * dx + dy * dy);
  }
  if (!computed_.empty()) length_ = computed_.back().distance;
}

// ---------------------------------------------------------------------------------------
// Sampling

void CPath::GetPosition(float position, float* x, float* y, float* speed) const {
  *x = 0.0f;
  *y = 0.0f;
  *speed = 100.0f;
  const int32_t n = ComputedCount();
  if (n == 0) return;
  const PathComputedPoint* p = computed_.data();
  const PathComputedPoint* hit = nullptr;
  if (n == 1 || length_ == 0.0f) hit = &p[0];
  if (!hit) {
    if (!(position > 0.0f)) position = 0.0f;  // NaN reads as the start
    if (position > 1.0f) position = 1.0f;
    if (position == 0.0f) hit = &p[0];
    else if (position == 1.0f) hit = &p[n - 1];
  }
  if (hit) {
    *x = hit->x;
    *y = hit->y;
    *speed = hit->speed;
    return;
  }
  const float d = length_ * position;
  int32_t b = n - 2;
  for (int32_t i = 0; i <= n - 3; ++i)
    if (d < p[i + 1].distance) {
      b = i;
      break;
    }
  const PathComputedPoint& a = p[b];
  const PathComputedPoint& c = p[b + 1];
  if (a.distance == c.distance) {
    *x = a.x;
    *y = a.y;
    *speed = a.speed;
    return;
  }
  const float t = (d - a.distance) / (c.distance - a.distance);
  *x = a.x + (c.x - a.x) * t;
  *y = a.y + (c.y - a.y) * t;
  *speed = a.speed + (c.speed - a.speed) * t;
}

float CPath::GetSpeed(float position) const {
  float x, y, s;
  GetPosition(position, &x, &y, &s);
  return s;
}

float Path_GetX(const CPath* path, float position) {
  float x = 0.0f, y, s;
  if (path) path->GetPosition(position, &x, &y, &s);
  return x;
}

float Path_GetY(const CPath* path, float position) {
  float x, y = 0.0f, s;
  if (path) path->GetPosition(position, &x, &y, &s);
  return y;
}
