// Bounding boxes of instances and the tests of one instance against another, a point, a
// rectangle, an ellipse or a segment: boxes first, then the rotated rectangle, then the mask.
#include "engine/runner/instances/bounding_box.h"

#include <algorithm>
#include <cmath>

#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/profiler.h"

bool g_CollisionCompatibility = false;
CInstance* Skeleton_CurrentInstance = nullptr;
const CollisionMaskSeam* g_CollisionMaskSeam = nullptr;
const CollisionSkeletonSeam* g_CollisionSkeletonSeam = nullptr;

namespace {

constexpr float kPi = 3.1415927f;
constexpr uint32_t kDeadFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING;

struct ProfileRegion {
  bool on;
  explicit ProfileRegion(uint32_t region) : on(g_ProfilingActive) {
    if (on) Profiler_BeginRegion(PROFILE_ENGINE, region);
  }
  ~ProfileRegion() {
    if (on) Profiler_EndRegion();
  }
};

inline float Nearest(float v) { return std::nearbyint(v); }  // ties to even

// Tolerance of the point, line and ellipse tests.
inline float Tolerance() { return g_CollisionCompatibility ? 1.0f : -0.00001f; }

const CollisionSpriteInfo* Usable(const CollisionSpriteInfo* s) { return s && s->frameCount > 0 ? s : nullptr; }

CollisionPose PoseOf(const CInstance* in, int32_t sprite, bool roundPosition) {
  CollisionPose p;
  p.sprite = sprite;
  p.frame = in->imageIndex;
  p.box = {in->bboxLeft, in->bboxTop, in->bboxRight, in->bboxBottom};
  p.x = roundPosition ? Nearest(in->x) : in->x;
  p.y = roundPosition ? Nearest(in->y) : in->y;
  p.xscale = in->xscale;
  p.yscale = in->yscale;
  p.angle = in->angle;
  return p;
}

// The unrotated rectangle relative to the position, with exclusive right and bottom edges.
CollisionBox LocalRect(const CInstance* in, int32_t index, const CollisionSpriteInfo* s) {
  if (s->nineSlice && g_CollisionMaskSeam->nineSliceBox) return g_CollisionMaskSeam->nineSliceBox(index, in->xscale, in->yscale);
  CollisionBox r;
  r.left = in->xscale * static_cast<float>(std::min(s->bboxLeft, s->bboxRight) - s->originX);
  r.right = in->xscale * static_cast<float>(std::max(s->bboxLeft, s->bboxRight) - s->originX + 1);
  r.top = in->yscale * static_cast<float>(std::min(s->bboxTop, s->bboxBottom) - s->originY);
  r.bottom = in->yscale * static_cast<float>(std::max(s->bboxTop, s->bboxBottom) - s->originY + 1);
  return r;
}

// Poses the skeleton into the box; the box is still dirty afterwards when it could not.
void SkeletonRefresh(CInstance* in) {
  CSkeletonInstance* skeleton = in->GetSkeletonState();
  if (skeleton && g_CollisionSkeletonSeam && g_CollisionSkeletonSeam->boundingBox) {
    CInstance* previous = Skeleton_CurrentInstance;
    Skeleton_CurrentInstance = in;
    CollisionBox box;
    if (g_CollisionSkeletonSeam->boundingBox(skeleton, PoseOf(in, in->spriteIndex, false), &box)) {
      in->bboxLeft = box.left;
      in->bboxTop = box.top;
      in->bboxRight = box.right;
      in->bboxBottom = box.bottom;
      in->flags = (in->flags & ~INSTANCE_FLAG_BBOX_DIRTY) | INSTANCE_FLAG_PRECISE;
    }
    Skeleton_CurrentInstance = previous;
  }
  Instance_RefreshBox(in);
}

OrientedBox RectCorners(float minx, float miny, float maxx, float maxy) {
  return {{minx, maxx, maxx, minx}, {miny, miny, maxy, maxy}};
}

// The unit normal of the edge from corner i to corner i + 1; false for an edge of no length,
// which separates nothing.
bool Axis(const OrientedBox& b, int i, float* ax, float* ay) {
  float dx = b.x[i + 1] - b.x[i], dy = b.y[i + 1] - b.y[i];
  float len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0f) return false;
  *ax = -dy / len;
  *ay = dx / len;
  return true;
}

void Project(const OrientedBox& b, float ax, float ay, float* lo, float* hi) {
  *lo = *hi = b.x[0] * ax + b.y[0] * ay;
  for (int i = 1; i < 4; ++i) {
    float p = b.x[i] * ax + b.y[i] * ay;
    *lo = std::min(*lo, p);
    *hi = std::max(*hi, p);
  }
}

bool SeparatedOn(const OrientedBox& a, const OrientedBox& b, float ax, float ay) {
  float alo, ahi, blo, bhi;
  Project(a, ax, ay, &alo, &ahi);
  Project(b, ax, ay, &blo, &bhi);
  return ahi <= blo || alo >= bhi;
}

}  // namespace

const CollisionSpriteInfo* Instance_CollisionSprite(const CInstance* in, int32_t* index) {
  int32_t i = in->maskIndex >= 0 ? in->maskIndex : in->spriteIndex;
  if (index) *index = i;
  if (!g_CollisionMaskSeam || !g_CollisionMaskSeam->sprite || i < 0) return nullptr;
  return g_CollisionMaskSeam->sprite(i);
}

void Instance_RefreshBox(CInstance* in) {
  if (in->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(in, true);
}

void Compute_BoundingBox(CInstance* in, bool updateIndex) {
  ProfileRegion region(PROFILE_COMPUTE_BOUNDING_BOX);
  const CollisionBox old{in->bboxLeft, in->bboxTop, in->bboxRight, in->bboxBottom};
  int32_t index;
  const CollisionSpriteInfo* s = Instance_CollisionSprite(in, &index);
  if (!s) {
    in->bboxLeft = in->bboxRight = in->x;
    in->bboxTop = in->bboxBottom = in->y;
    in->flags &= ~(INSTANCE_FLAG_PRECISE | INSTANCE_FLAG_BBOX_DIRTY);
    return;
  }
  const bool compat = g_CollisionCompatibility;
  float left, top, right, bottom;
  if (in->angle == 0.0f) {
    if (s->nineSlice && g_CollisionMaskSeam->nineSliceBox) {
      CollisionBox n = g_CollisionMaskSeam->nineSliceBox(index, in->xscale, in->yscale);
      left = n.left + in->x;
      right = n.right + in->x;
      top = n.top + in->y;
      bottom = n.bottom + in->y;
    } else {
      auto snap = [compat](float v) { return compat ? Nearest(v) : v; };
      left = snap(static_cast<float>(s->bboxLeft - s->originX) * in->xscale + in->x);
      right = snap(left + in->xscale * static_cast<float>(s->bboxRight - s->bboxLeft + 1));
      top = snap(static_cast<float>(s->bboxTop - s->originY) * in->yscale + in->y);
      bottom = snap(top + in->yscale * static_cast<float>(s->bboxBottom - s->bboxTop + 1));
      if (left > right) std::swap(left, right);
      if (top > bottom) std::swap(top, bottom);
      if (compat) {
        right -= 1.0f;
        bottom -= 1.0f;
      }
    }
  } else {
    CollisionBox r = LocalRect(in, index, s);
    if (compat && s->nineSlice && g_CollisionMaskSeam->nineSliceBox) {
      r.right += 1.0f;
      r.bottom += 1.0f;
    }
    const float a = in->angle * kPi / 180.0f;
    const float c = std::cos(a), sn = std::sin(a);
    left = in->x + std::min(c * r.left, c * r.right) + std::min(sn * r.top, sn * r.bottom);
    right = in->x + std::max(c * r.left, c * r.right) + std::max(sn * r.top, sn * r.bottom);
    top = in->y + std::min(c * r.top, c * r.bottom) - std::max(sn * r.left, sn * r.right);
    bottom = in->y + std::max(c * r.top, c * r.bottom) - std::min(sn * r.left, sn * r.right);
    if (compat) {
      left = Nearest(left);
      right = Nearest(right) - 1.0f;
      top = Nearest(top);
      bottom = Nearest(bottom) - 1.0f;
    }
  }
  in->bboxLeft = left;
  in->bboxTop = top;
  in->bboxRight = right;
  in->bboxBottom = bottom;
  in->flags = (in->flags & ~(INSTANCE_FLAG_PRECISE | INSTANCE_FLAG_BBOX_DIRTY)) | (s->precise ? INSTANCE_FLAG_PRECISE : 0);
  if (updateIndex) Instance_UpdateCollisionTreeEntry(in, old);
}

OrientedBox Instance_GetOrientedBox(const CInstance* in) {
  int32_t index;
  const CollisionSpriteInfo* s = Instance_CollisionSprite(in, &index);
  CollisionBox r = s ? LocalRect(in, index, s) : CollisionBox{0, 0, 0, 0};
  const float a = -in->angle * kPi / 180.0f;
  const float c = std::cos(a), sn = std::sin(a);
  const float px = in->x - 0.5f, py = in->y - 0.5f;
  const float u[4] = {r.left, r.right, r.right, r.left};
  const float v[4] = {r.top, r.top, r.bottom, r.bottom};
  OrientedBox b;
  for (int i = 0; i < 4; ++i) {
    b.x[i] = px + c * u[i] - sn * v[i];
    b.y[i] = py + sn * u[i] + c * v[i];
  }
  return b;
}

bool OrientedBox_Overlaps(const OrientedBox& a, const OrientedBox& b) {
  for (const OrientedBox* owner : {&a, &b})
    for (int i = 0; i < 2; ++i) {
      float ax, ay;
      if (Axis(*owner, i, &ax, &ay) && SeparatedOn(a, b, ax, ay)) return false;
    }
  return true;
}

bool OrientedBox_ContainsPoint(const OrientedBox& box, float px, float py) {
  for (int i = 0; i < 2; ++i) {
    float ax, ay, lo, hi;
    if (!Axis(box, i, &ax, &ay)) return false;  // a flat box holds no point strictly inside
    Project(box, ax, ay, &lo, &hi);
    float p = px * ax + py * ay;
    if (!(p > lo && p < hi)) return false;
  }
  return true;
}

bool OrientedBox_OverlapsSegment(const OrientedBox& box, float x1, float y1, float x2, float y2) {
  const OrientedBox seg{{x1, x2, x2, x1}, {y1, y2, y2, y1}};  // a box of no width along the segment
  for (int i = 0; i < 2; ++i) {
    float ax, ay;
    if (Axis(box, i, &ax, &ay) && SeparatedOn(box, seg, ax, ay)) return false;
  }
  float ax, ay;
  if (Axis(seg, 0, &ax, &ay) && SeparatedOn(box, seg, ax, ay)) return false;
  return true;
}

bool OrientedBox_OverlapsEllipse(const OrientedBox& box, float cx, float cy, float rx, float ry) {
  const float k = std::fabs(ry / rx);
  const float radius = std::fabs(ry);
  OrientedBox scaled = box;
  for (float& x : scaled.x) x *= k;
  cx *= k;
  for (int i = 0; i < 2; ++i) {
    float ax, ay, lo, hi;
    if (!Axis(scaled, i, &ax, &ay)) continue;
    Project(scaled, ax, ay, &lo, &hi);
    float c = cx * ax + cy * ay;
    if (hi <= c - radius || lo >= c + radius) return false;
  }
  return true;
}

bool Collision_Instance(CInstance* a, CInstance* b, bool recompute) {
  if (a == b || (a->flags & kDeadFlags) || (b->flags & kDeadFlags)) return false;
  ProfileRegion region(PROFILE_COLLISION_INSTANCE);
  if (a->maskIndex < 0 && a->GetSkeletonState()) return Instance_CollideSkeleton(a, b, true);
  if (b->maskIndex < 0 && b->GetSkeletonState()) return Instance_CollideSkeleton(b, a, true);
  if (recompute) {
    Instance_RefreshBox(b);
    Instance_RefreshBox(a);
  }
  const float m = g_CollisionCompatibility ? 1.0f : 0.0f;
  if (!(b->bboxLeft < a->bboxRight + m && a->bboxLeft < b->bboxRight + m && b->bboxTop < a->bboxBottom + m &&
        a->bboxTop < b->bboxBottom + m))
    return false;
  int32_t ia, ib;
  const CollisionSpriteInfo* sa = Usable(Instance_CollisionSprite(a, &ia));
  const CollisionSpriteInfo* sb = Usable(Instance_CollisionSprite(b, &ib));
  if (!sa || !sb) return false;
  const bool precise = sa->precise || sb->precise;
  if (sa->rotatedRect || sb->rotatedRect || (precise && (a->angle != 0.0f || b->angle != 0.0f))) {
    if (!OrientedBox_Overlaps(Instance_GetOrientedBox(a), Instance_GetOrientedBox(b))) return false;
  }
  if (precise && g_CollisionMaskSeam->collideMasks) {
    ProfileRegion pixels(PROFILE_PRECISE_COLLISION);
    return g_CollisionMaskSeam->collideMasks(PoseOf(a, ia, false), PoseOf(b, ib, false), g_CollisionCompatibility);
  }
  if (g_CollisionCompatibility) return true;
  const float l = std::floor(std::max(a->bboxLeft, b->bboxLeft) + 0.5f);
  const float r = std::floor(std::min(a->bboxRight, b->bboxRight) + 0.5f);
  const float t = std::floor(std::max(a->bboxTop, b->bboxTop) + 0.5f);
  const float bo = std::floor(std::min(a->bboxBottom, b->bboxBottom) + 0.5f);
  return l != r && t != bo;
}

bool Instance_CollideSkeleton(CInstance* a, CInstance* b, bool precise) {
  SkeletonRefresh(a);
  if (b->GetSkeletonState()) SkeletonRefresh(b);
  Instance_RefreshBox(a);
  Instance_RefreshBox(b);
  const float m = Tolerance();
  if (!(b->bboxLeft < a->bboxRight + m && a->bboxLeft < b->bboxRight + 1.0f && b->bboxTop < a->bboxBottom + m &&
        a->bboxTop < b->bboxBottom + 1.0f))
    return false;
  int32_t ib;
  const CollisionSpriteInfo* sb = Usable(Instance_CollisionSprite(b, &ib));
  if (!sb) return false;
  const CollisionSpriteInfo* sa = g_CollisionMaskSeam->sprite ? g_CollisionMaskSeam->sprite(a->spriteIndex) : nullptr;
  if (!precise || (!(sa && sa->precise) && !sb->precise)) return true;
  const CollisionSkeletonSeam* k = g_CollisionSkeletonSeam;
  if (!k) return true;
  CSkeletonInstance* skelA = a->GetSkeletonState();
  CSkeletonInstance* skelB = b->GetSkeletonState();
  CInstance* previous = Skeleton_CurrentInstance;
  Skeleton_CurrentInstance = a;
  bool hit = true;
  if (skelB && k->collideSkeleton)
    hit = k->collideSkeleton(skelA, PoseOf(a, a->spriteIndex, false), skelB, PoseOf(b, ib, false));
  else if (!skelB && k->collideSprite)
    hit = k->collideSprite(skelA, PoseOf(a, a->spriteIndex, false), PoseOf(b, ib, false));
  Skeleton_CurrentInstance = previous;
  return hit;
}

namespace {

// The shared start of the single-instance tests: skeleton refresh, then gone instances fail.
bool Live(CInstance* in) {
  SkeletonRefresh(in);
  return !(in->flags & kDeadFlags);
}

// Hands a shape test to the skeleton or the sprite mask; null when neither can take it.
template <typename SkelFn, typename MaskFn>
int PixelTest(CInstance* in, int32_t index, SkelFn skelTest, MaskFn maskTest) {
  if (CSkeletonInstance* skel = in->GetSkeletonState()) {
    if (!g_CollisionSkeletonSeam) return -1;
    return skelTest(skel, PoseOf(in, in->spriteIndex, false));
  }
  return maskTest(PoseOf(in, index, true));
}

}  // namespace

bool Instance_CollidePoint(CInstance* in, float x, float y, bool precise) {
  if (!Live(in)) return false;
  const float m = Tolerance();
  if (!(in->bboxLeft <= x && x < in->bboxRight + m && in->bboxTop <= y && y < in->bboxBottom + m)) return false;
  int32_t index;
  const CollisionSpriteInfo* s = Usable(Instance_CollisionSprite(in, &index));
  if (!s) return false;
  if (s->rotatedRect && !OrientedBox_ContainsPoint(Instance_GetOrientedBox(in), x, y)) return false;
  if (precise && s->precise) {
    const float px = Nearest(x), py = Nearest(y);
    int r = PixelTest(
        in, index,
        [&](CSkeletonInstance* k, const CollisionPose& p) {
          return g_CollisionSkeletonSeam->collidePoint ? int(g_CollisionSkeletonSeam->collidePoint(k, p, px, py)) : -1;
        },
        [&](const CollisionPose& p) {
          return g_CollisionMaskSeam->collidePoint ? int(g_CollisionMaskSeam->collidePoint(p, px, py)) : -1;
        });
    if (r >= 0) return r != 0;
  }
  return true;
}

bool Instance_CollideRect(CInstance* in, float x1, float y1, float x2, float y2, bool precise) {
  if (!Live(in)) return false;
  const float minx = std::min(x1, x2), maxx = std::max(x1, x2);
  const float miny = std::min(y1, y2), maxy = std::max(y1, y2);
  const float n = g_CollisionCompatibility ? 1.0f : 0.0f;
  if (!(minx < in->bboxRight + n && in->bboxLeft <= maxx && miny < in->bboxBottom + n && in->bboxTop <= maxy))
    return false;
  int32_t index;
  const CollisionSpriteInfo* s = Usable(Instance_CollisionSprite(in, &index));
  if (!s) return false;
  if (s->rotatedRect && !OrientedBox_Overlaps(Instance_GetOrientedBox(in), RectCorners(minx, miny, maxx, maxy)))
    return false;
  if (precise && (in->flags & INSTANCE_FLAG_PRECISE)) {
    float rx1 = minx, ry1 = miny, rx2 = maxx, ry2 = maxy;
    if (g_CollisionCompatibility) {
      rx1 = Nearest(rx1), ry1 = Nearest(ry1), rx2 = Nearest(rx2), ry2 = Nearest(ry2);
    }
    int r = PixelTest(
        in, index,
        [&](CSkeletonInstance* k, const CollisionPose& p) {
          return g_CollisionSkeletonSeam->collideRect ? int(g_CollisionSkeletonSeam->collideRect(k, p, rx1, ry1, rx2, ry2))
                                                      : -1;
        },
        [&](const CollisionPose& p) {
          return g_CollisionMaskSeam->collideRect ? int(g_CollisionMaskSeam->collideRect(p, rx1, ry1, rx2, ry2)) : -1;
        });
    if (r >= 0) return r != 0;
  }
  if (g_CollisionCompatibility) return true;
  return std::floor(std::max(minx, in->bboxLeft) + 0.5f) != std::floor(std::min(maxx, in->bboxRight) + 0.5f) &&
         std::floor(std::max(miny, in->bboxTop) + 0.5f) != std::floor(std::min(maxy, in->bboxBottom) + 0.5f);
}

bool Instance_CollideEllipse(CInstance* in, float x1, float y1, float x2, float y2, bool precise) {
  if (!Live(in)) return false;
  const float minx = std::min(x1, x2), maxx = std::max(x1, x2);
  const float miny = std::min(y1, y2), maxy = std::max(y1, y2);
  const float m = Tolerance();
  if (!(minx < in->bboxRight + m && in->bboxLeft <= maxx && miny < in->bboxBottom + m && in->bboxTop <= maxy))
    return false;
  if (Nearest(x1) == Nearest(x2) || Nearest(y1) == Nearest(y2)) return Instance_CollideRect(in, x1, y1, x2, y2, precise);
  const double gx = Nearest(minx), lx = Nearest(maxx), oy = Nearest(miny), uy = Nearest(maxy);
  const double cx = (lx + gx) / 2, cy = (oy + uy) / 2, hx = (lx - gx) / 2, hy = (uy - oy) / 2;
  const float ucx = (x1 + x2) / 2, ucy = (y1 + y2) / 2;
  const bool acrossX = ucx >= in->bboxLeft && ucx <= in->bboxRight;
  const bool acrossY = ucy >= in->bboxTop && ucy <= in->bboxBottom;
  if (!acrossX && !acrossY) {
    auto inside = [&](double X, double Y) { return (X - cx) * (X - cx) / (hx * hx) + (Y - cy) * (Y - cy) / (hy * hy) <= 1.0; };
    if (!inside(in->bboxLeft, in->bboxTop) && !inside(in->bboxRight, in->bboxTop) &&
        !inside(in->bboxRight, in->bboxBottom) && !inside(in->bboxLeft, in->bboxBottom))
      return false;
  }
  int32_t index;
  const CollisionSpriteInfo* s = Usable(Instance_CollisionSprite(in, &index));
  if (!s) return false;
  if (s->rotatedRect &&
      !OrientedBox_OverlapsEllipse(Instance_GetOrientedBox(in), ucx, ucy, std::fabs(x1 - x2) / 2, std::fabs(y2 - y1) / 2))
    return false;
  if (precise && (in->flags & INSTANCE_FLAG_PRECISE)) {
    const float rx1 = float(gx), ry1 = float(oy), rx2 = float(lx), ry2 = float(uy);
    int r = PixelTest(
        in, index,
        [&](CSkeletonInstance* k, const CollisionPose& p) {
          return g_CollisionSkeletonSeam->collideEllipse
                     ? int(g_CollisionSkeletonSeam->collideEllipse(k, p, rx1, ry1, rx2, ry2))
                     : -1;
        },
        [&](const CollisionPose& p) {
          return g_CollisionMaskSeam->collideEllipse ? int(g_CollisionMaskSeam->collideEllipse(p, rx1, ry1, rx2, ry2))
                                                     : -1;
        });
    if (r >= 0) return r != 0;
  }
  return true;
}

bool Instance_CollideLine(CInstance* in, float x1, float y1, float x2, float y2, bool precise) {
  if (!Live(in)) return false;
  const float m = Tolerance();
  if (!(std::min(x1, x2) < in->bboxRight + m && in->bboxLeft <= std::max(x1, x2) &&
        std::min(y1, y2) < in->bboxBottom + m && in->bboxTop <= std::max(y1, y2)))
    return false;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // The box test leaves x1 < right + m and x2 >= left, so a clip never divides by zero.
  if (x1 < in->bboxLeft) {
    y1 += (in->bboxLeft - x1) * (y2 - y1) / (x2 - x1);
    x1 = in->bboxLeft;
  }
  const float right = in->bboxRight + m;
  if (right < x2) {
    y2 += (right - x2) * (y2 - y1) / (x2 - x1);
    x2 = right;
  }
  if (std::max(y1, y2) < in->bboxTop || std::min(y1, y2) >= in->bboxBottom + m) return false;
  int32_t index;
  const CollisionSpriteInfo* s = Usable(Instance_CollisionSprite(in, &index));
  if (!s) return false;
  if (s->rotatedRect && !OrientedBox_OverlapsSegment(Instance_GetOrientedBox(in), x1, y1, x2, y2)) return false;
  if (precise && (in->flags & INSTANCE_FLAG_PRECISE)) {
    int r = PixelTest(
        in, index,
        [&](CSkeletonInstance* k, const CollisionPose& p) {
          return g_CollisionSkeletonSeam->collideLine ? int(g_CollisionSkeletonSeam->collideLine(k, p, x1, y1, x2, y2))
                                                      : -1;
        },
        [&](const CollisionPose& p) {
          return g_CollisionMaskSeam->collideLine
                     ? int(g_CollisionMaskSeam->collideLine(p, Nearest(x1), Nearest(y1), Nearest(x2), Nearest(y2)))
                     : -1;
        });
    if (r >= 0) return r != 0;
  }
  return true;
}
