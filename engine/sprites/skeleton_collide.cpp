// Skeleton bounds and collisions: instances with skeleton sprites collide by the bounding-box
// attachments of their posed skeleton. Also the runner's seams for skeleton states.
#include <cmath>

#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/sprites/skeleton_sprite.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"

namespace {

void PoseAt(CSkeletonInstance* k, const CollisionPose& p) {
  k->UpdatePose(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, nullptr, nullptr);
}

}  // namespace

bool CSkeletonInstance::GetBoundingBox(CollisionBox* out, float frame, float x, float y, float sx, float sy,
                                       float angle) {
  if (!bounds_ || !skeleton_) return false;
  if (!everPosed_ || bounds_->polygons.empty()) return false;
  CInstance* in = Skeleton_ActiveInstance();
  UpdatePose(frame, x, y, sx, sy, angle, nullptr, in ? Sprite_Get(in->spriteIndex) : nullptr);
  if (bounds_->polygons.empty()) return false;
  *out = {bounds_->minX, bounds_->minY, bounds_->maxX, bounds_->maxY};
  return true;
}

bool CSkeletonInstance::CollidePoint(const CollisionPose& p, float px, float py) {
  if (!bounds_) return false;
  PoseAt(this, p);
  return bounds_->AabbContainsPoint(px, py) && bounds_->ContainsPoint(px, py);
}

bool CSkeletonInstance::CollideLine(const CollisionPose& p, float x1, float y1, float x2, float y2) {
  if (!bounds_) return false;
  PoseAt(this, p);
  return bounds_->IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(const CollisionPose& p, float x1, float y1, float x2, float y2) {
  if (!bounds_) return false;
  PoseAt(this, p);
  const float seg[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& s : seg)
    if (bounds_->IntersectsSegment(s[0], s[1], s[2], s[3])) return true;
  return false;
}

bool CSkeletonInstance::CollideSkeleton(const CollisionPose& p, CSkeletonInstance* other, const CollisionPose& q) {
  if (!bounds_ || !other || !other->bounds_) return false;
  PoseAt(this, p);
  PoseAt(other, q);
  for (const auto& poly : other->bounds_->polygons) {
    const size_t n = poly.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      if (bounds_->IntersectsSegment(poly[2 * i], poly[2 * i + 1], poly[2 * j], poly[2 * j + 1])) return true;
    }
  }
  return false;
}

bool CSkeletonInstance::CollideEllipse(const CollisionPose& p, float l, float t, float r, float b) {
  if (!bounds_) return false;
  PoseAt(this, p);
  const float cx = (r + l) * 0.5f, cy = (b + t) * 0.5f, rx = (r - l) * 0.5f, ry = (b - t) * 0.5f;
  const float minX = bounds_->minX, minY = bounds_->minY, maxX = bounds_->maxX, maxY = bounds_->maxY;
  const float w = maxX - minX, h = maxY - minY, dx = skeleton_->x - minX, dy = skeleton_->y - minY;
  const auto i0 = static_cast<int64_t>(std::max(minX, l)), i1 = static_cast<int64_t>(std::min(maxX, r));
  const auto j0 = static_cast<int64_t>(std::max(minY, t)), j1 = static_cast<int64_t>(std::min(maxY, b));
  if (i1 - i0 > 1 << 16 || j1 - j0 > 1 << 16) return false;  // beyond any screen: nothing sensible to scan
  const bool plain = p.xscale == 1 && p.yscale == 1 && std::fabs(p.angle) < 0.0001f;
  const float th = -p.angle * 3.14159265f / 180.0f, sn = std::sin(th), cs = std::cos(th);
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) {
      const auto fi = static_cast<float>(i), fj = static_cast<float>(j);
      const float ex = rx != 0 ? (fi - cx) / rx : 0, ey = ry != 0 ? (fj - cy) / ry : 0;
      if (ey * ey + ex * ex > 1) continue;
      bool counts;
      if (plain) {
        const auto u = static_cast<float>(i - static_cast<int64_t>(p.x - dx - 0.5f));
        const auto v = static_cast<float>(j - static_cast<int64_t>(p.y - dy - 0.5f));
        counts = u >= 0 && u < w && v >= 0 && v < h;
      } else {
        const float s = std::floor(((fj - p.y) * sn + (fi - p.x) * cs) / p.xscale + dx);
        const float tt = std::floor(((fj - p.y) * cs - (fi - p.x) * sn) / p.yscale + dy);
        counts = s >= 0 && s < w && tt >= 0 && tt < h;
      }
      if (counts && bounds_->ContainsPoint(fi, fj)) return true;
    }
  return false;
}

bool CSkeletonInstance::CollideSpriteMask(const CollisionPose& p, const CSprite* sprite, const CollisionPose& q) {
  PoseAt(this, p);
  if (!sprite || sprite->frameCount <= 0 || !bounds_) return false;
  const float th = -q.angle * 0.017453292f, sn = std::sin(th), cs = std::cos(th);
  const auto i0 = static_cast<int64_t>(std::max(bounds_->minX, q.box.left));
  const auto i1 = static_cast<int64_t>(std::min(bounds_->maxX, q.box.right));
  const auto j0 = static_cast<int64_t>(std::max(bounds_->minY, q.box.top));
  const auto j1 = static_cast<int64_t>(std::min(bounds_->maxY, q.box.bottom));
  if (i1 - i0 > 1 << 16 || j1 - j0 > 1 << 16 || q.xscale == 0 || q.yscale == 0) return false;
  const int32_t frame = static_cast<int32_t>(q.frame) % sprite->frameCount;
  const uint8_t* mask = sprite->GetMask(frame < 0 ? frame + sprite->frameCount : frame);
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) {
      const auto fi = static_cast<float>(i), fj = static_cast<float>(j);
      const auto mx = static_cast<int32_t>(((fj - q.y) * sn + (fi - q.x) * cs) * (1 / q.xscale) +
                                           static_cast<float>(sprite->originX));
      const auto my = static_cast<int32_t>(((fj - q.y) * cs - (fi - q.x) * sn) * (1 / q.yscale) +
                                           static_cast<float>(sprite->originY));
      if (mx < 0 || my < 0 || mx >= sprite->width || my >= sprite->height) continue;
      if (mask && !sprite->MaskBitSet(mx, my, mask)) continue;
      if (bounds_->ContainsPoint(fi, fj)) return true;
    }
  return false;
}

bool CSkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY) {
  if (!skeleton_ || !bounds_) return false;
  skel::SetYDown(true);
  skeleton_->UpdateWorldTransform();
  bounds_->Update(*skeleton_, true);
  if (bounds_->polygons.empty()) return false;
  *minX = bounds_->minX;
  *minY = bounds_->minY;
  *maxX = bounds_->maxX;
  *maxY = bounds_->maxY;
  return true;
}

int32_t CSkeletonInstance::GetBoundsCount() {
  if (!skeleton_ || !bounds_) return 0;
  bounds_->Update(*skeleton_, true);
  return static_cast<int32_t>(bounds_->polygons.size());
}

bool CSkeletonInstance::GetBounds(int32_t k, std::string* name, std::vector<float>* points) {
  if (!skeleton_ || !bounds_ || k < 0) return false;
  skel::SetYDown(true);
  skeleton_->UpdateWorldTransform();
  bounds_->Update(*skeleton_, true);
  if (k >= static_cast<int32_t>(bounds_->polygons.size())) return false;
  *name = bounds_->boxes[static_cast<size_t>(k)]->name;
  *points = bounds_->polygons[static_cast<size_t>(k)];
  return true;
}

// ---------------------------------------------------------------------------------------
// The runner's seams

namespace {

bool SeamBox(CSkeletonInstance* k, const CollisionPose& p, CollisionBox* out) {
  return k->GetBoundingBox(out, p.frame, p.x, p.y, p.xscale, p.yscale, p.angle);
}
bool SeamPoint(CSkeletonInstance* k, const CollisionPose& p, float px, float py) { return k->CollidePoint(p, px, py); }
bool SeamRect(CSkeletonInstance* k, const CollisionPose& p, float x1, float y1, float x2, float y2) {
  return k->CollideRectangle(p, x1, y1, x2, y2);
}
bool SeamEllipse(CSkeletonInstance* k, const CollisionPose& p, float x1, float y1, float x2, float y2) {
  return k->CollideEllipse(p, x1, y1, x2, y2);
}
bool SeamLine(CSkeletonInstance* k, const CollisionPose& p, float x1, float y1, float x2, float y2) {
  return k->CollideLine(p, x1, y1, x2, y2);
}
bool SeamSkeleton(CSkeletonInstance* a, const CollisionPose& pa, CSkeletonInstance* b, const CollisionPose& pb) {
  return a->CollideSkeleton(pa, b, pb);
}
bool SeamSprite(CSkeletonInstance* a, const CollisionPose& pa, const CollisionPose& b) {
  return a->CollideSpriteMask(pa, Sprite_Get(b.sprite), b);
}

const CollisionSkeletonSeam kSkeletonSeam{SeamBox, SeamPoint, SeamRect, SeamEllipse, SeamLine, SeamSkeleton, SeamSprite};

}  // namespace

CSkeletonInstance* Skeleton_Make(int32_t sprite) {
  const CSprite* s = Sprite_Get(sprite);
  if (!s || s->kind != SPRITE_KIND_SKELETON || !s->skeleton) return nullptr;
  return new CSkeletonInstance(s->skeleton);
}

CSkeletonInstance* Skeleton_Copy(const CSkeletonInstance* source) {
  if (!source) return nullptr;
  auto* k = new CSkeletonInstance(nullptr);
  k->CopyFrom(*source);
  return k;
}

void Skeleton_Destroy(CSkeletonInstance* k) { delete k; }

void Skeleton_RescaleFrame(CSkeletonInstance* k, float factor) {
  if (k) k->RescaleFrame(factor);
}

void Skeleton_Install() { g_CollisionSkeletonSeam = &kSkeletonSeam; }

void Skeleton_Uninstall() {
  if (g_CollisionSkeletonSeam == &kSkeletonSeam) g_CollisionSkeletonSeam = nullptr;
}

int32_t Skeleton_SpriteFrameCount(const CSprite* sprite) {
  if (!sprite || !sprite->skeleton || !sprite->skeleton->Data()) return 0;
  CSkeletonInstance temporary(sprite->skeleton);
  return static_cast<int32_t>(temporary.GetTrackFrameCount(sprite, 0));
}
