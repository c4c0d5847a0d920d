// Posed skeletons: bone transforms, slots, skins, attachment geometry, bounds and clipping.
#include <algorithm>
#include <cmath>

#include "engine/sprites/skeleton/kit.h"

namespace skel {

namespace {

bool g_yDown = false;
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

float CosDeg(float d) { return std::cos(d * kDegRad); }
float SinDeg(float d) { return std::sin(d * kDegRad); }

}  // namespace

void SetYDown(bool down) { g_yDown = down; }
bool IsYDown() { return g_yDown; }

// ---------------------------------------------------------------------------------------
// Bones and slots

void Bone::SetToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
  shearX = data->shearX;
  shearY = data->shearY;
}

void Bone::UpdateWorldTransform() {
  appliedRotation = rotation;
  const float sx = skeleton->scaleX;
  const float sy = skeleton->scaleY * (g_yDown ? -1.0f : 1.0f);
  const float rotationY = rotation + 90 + shearY;
  const float la = CosDeg(rotation + shearX) * scaleX, lb = CosDeg(rotationY) * scaleY;
  const float lc = SinDeg(rotation + shearX) * scaleX, ld = SinDeg(rotationY) * scaleY;
  if (!parent) {
    a = la * sx;
    b = lb * sx;
    c = lc * sy;
    d = ld * sy;
    worldX = x * sx + skeleton->x;
    worldY = y * sy + skeleton->y;
    return;
  }
  const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  worldX = pa * x + pb * y + parent->worldX;
  worldY = pc * x + pd * y + parent->worldY;
  a = pa * la + pb * lc;
  b = pa * lb + pb * ld;
  c = pc * la + pd * lc;
  d = pc * lb + pd * ld;
}

void Bone::WorldToLocal(float wx, float wy, float* localX, float* localY) const {
  const float det = a * d - b * c;
  if (det == 0) {
    *localX = *localY = 0;
    return;
  }
  const float inv = 1.0f / det;
  const float px = wx - worldX, py = wy - worldY;
  *localX = px * d * inv - py * b * inv;
  *localY = py * a * inv - px * c * inv;
}

float Bone::WorldRotationX() const { return std::atan2(c, a) / kDegRad; }
float Bone::WorldRotationY() const { return std::atan2(d, b) / kDegRad; }
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

void Slot::SetToSetupPose() {
  color = data->color;
  hasDark = data->hasDark;
  darkColor = data->darkColor;
  attachment = data->attachmentName.empty()
                   ? nullptr
                   : bone->skeleton->GetAttachment(data->index, data->attachmentName);
}

// ---------------------------------------------------------------------------------------
// Skeleton

Skeleton::Skeleton(SkeletonData* d) : data(d) {
  for (const auto& bd : d->bones) {
    Bone* parent = bd->parent ? bones[static_cast<size_t>(bd->parent->index)].get() : nullptr;
    bones.push_back(std::make_unique<Bone>(bd.get(), this, parent));
  }
  for (const auto& sd : d->slots) {
    slots.push_back(std::make_unique<Slot>(sd.get(), bones[static_cast<size_t>(sd->boneData->index)].get()));
    drawOrder.push_back(slots.back().get());
  }
  SetToSetupPose();
}

Bone* Skeleton::FindBone(const std::string& name) const {
  for (const auto& b : bones)
    if (b->data->name == name) return b.get();
  return nullptr;
}

Slot* Skeleton::FindSlot(const std::string& name) const {
  for (const auto& s : slots)
    if (s->data->name == name) return s.get();
  return nullptr;
}

int32_t Skeleton::FindSlotIndex(const std::string& name) const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i]->data->name == name) return static_cast<int32_t>(i);
  return -1;
}

void Skeleton::UpdateWorldTransform() {
  for (auto& b : bones) b->UpdateWorldTransform();  // parents come before their children
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (auto& b : bones) b->SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  drawOrder.clear();
  for (auto& s : slots) drawOrder.push_back(s.get());
  for (auto& s : slots) s->SetToSetupPose();
}

bool Skeleton::SetSkinByName(const std::string& name) {
  Skin* s = data->FindSkin(name);
  if (!s) return false;
  SetSkin(s);
  return true;
}

void Skeleton::SetSkin(Skin* newSkin) {
  if (newSkin == skin) return;
  if (newSkin) {
    if (skin) {
      newSkin->AttachAll(*this, *skin);
    } else {
      for (size_t i = 0; i < slots.size(); ++i) {
        const std::string& n = slots[i]->data->attachmentName;
        if (n.empty()) continue;
        if (Attachment* a = newSkin->GetAttachment(static_cast<int32_t>(i), n)) slots[i]->attachment = a;
      }
    }
  }
  skin = newSkin;
}

Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
  if (skin)
    if (Attachment* a = skin->GetAttachment(slot, name)) return a;
  return data->defaultSkin ? data->defaultSkin->GetAttachment(slot, name) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Skins

void Skin::SetAttachment(int32_t slot, const std::string& n, std::shared_ptr<Attachment> attachment) {
  entries[{slot, n}] = std::move(attachment);
}

Attachment* Skin::GetAttachment(int32_t slot, const std::string& n) const {
  auto it = entries.find({slot, n});
  return it == entries.end() ? nullptr : it->second.get();
}

void Skin::AddSkin(const Skin& other) {
  for (const auto& [key, value] : other.entries) entries[key] = value;
}

void Skin::AttachAll(Skeleton& skeleton, const Skin& old) const {
  for (const auto& [key, value] : old.entries) {
    const auto slot = static_cast<size_t>(key.first);
    if (slot >= skeleton.slots.size() || skeleton.slots[slot]->attachment != value.get()) continue;
    if (Attachment* a = GetAttachment(key.first, key.second)) skeleton.slots[slot]->attachment = a;
  }
}

// ---------------------------------------------------------------------------------------
// Attachment geometry

void RegionAttachment::SetRegion(AtlasRegion* r) {
  region = r;
  if (!r) return;
  if (r->degrees == 90) {
    uvs[0] = r->u2; uvs[1] = r->v2;  // bottom left
    uvs[2] = r->u;  uvs[3] = r->v2;  // upper left
    uvs[4] = r->u;  uvs[5] = r->v;   // upper right
    uvs[6] = r->u2; uvs[7] = r->v;   // bottom right
  } else {
    uvs[0] = r->u;  uvs[1] = r->v2;
    uvs[2] = r->u;  uvs[3] = r->v;
    uvs[4] = r->u2; uvs[5] = r->v;
    uvs[6] = r->u2; uvs[7] = r->v2;
  }
}

void RegionAttachment::UpdateOffset() {
  const float ow = region && region->originalWidth > 0 ? static_cast<float>(region->originalWidth) : width;
  const float oh = region && region->originalHeight > 0 ? static_cast<float>(region->originalHeight) : height;
  const float rw = region ? static_cast<float>(region->width) : width;
  const float rh = region ? static_cast<float>(region->height) : height;
  const float ox = region ? static_cast<float>(region->offsetX) : 0;
  const float oy = region ? static_cast<float>(region->offsetY) : 0;
  const float rsx = ow != 0 ? width / ow * scaleX : 0, rsy = oh != 0 ? height / oh * scaleY : 0;
  const float lx = -width / 2 * scaleX + ox * rsx, ly = -height / 2 * scaleY + oy * rsy;
  const float lx2 = lx + rw * rsx, ly2 = ly + rh * rsy;
  const float cs = CosDeg(rotation), sn = SinDeg(rotation);
  const float lxc = lx * cs + x, lxs = lx * sn, lyc = ly * cs + y, lys = ly * sn;
  const float lx2c = lx2 * cs + x, lx2s = lx2 * sn, ly2c = ly2 * cs + y, ly2s = ly2 * sn;
  offset[0] = lxc - lys;   offset[1] = lyc + lxs;    // bottom left
  offset[2] = lxc - ly2s;  offset[3] = ly2c + lxs;   // upper left
  offset[4] = lx2c - ly2s; offset[5] = ly2c + lx2s;  // upper right
  offset[6] = lx2c - lys;  offset[7] = lyc + lx2s;   // bottom right
}

void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out, int32_t at, int32_t stride) const {
  for (int i = 0; i < 4; ++i) {
    const float ox = offset[2 * i], oy = offset[2 * i + 1];
    out[at] = ox * bone.a + oy * bone.b + bone.worldX;
    out[at + 1] = ox * bone.c + oy * bone.d + bone.worldY;
    at += stride;
  }
}

void VertexAttachment::ComputeWorldVertices(const Slot& slot, int32_t start, int32_t count, float* out,
                                            int32_t at, int32_t stride) const {
  count = at + (count >> 1) * stride;
  if (bones.empty()) {
    const Bone& bone = *slot.bone;
    for (int32_t v = start, w = at; w < count; v += 2, w += stride) {
      const float vx = vertices[static_cast<size_t>(v)], vy = vertices[static_cast<size_t>(v) + 1];
      out[w] = vx * bone.a + vy * bone.b + bone.worldX;
      out[w + 1] = vx * bone.c + vy * bone.d + bone.worldY;
    }
    return;
  }
  // Weighted: per vertex a bone count, then (bone, x, y, weight) for each.
  const auto& skeletonBones = slot.bone->skeleton->bones;
  size_t v = 0, b = 0;
  for (int32_t i = 0; i < start; i += 2) {
    const auto n = static_cast<size_t>(bones[v]);
    v += n + 1;
    b += n * 3;
  }
  for (int32_t w = at; w < count; w += stride) {
    float wx = 0, wy = 0;
    const auto n = static_cast<size_t>(bones[v++]);
    for (size_t k = 0; k < n; ++k, ++v, b += 3) {
      const Bone& bone = *skeletonBones[static_cast<size_t>(bones[v])];
      const float vx = vertices[b], vy = vertices[b + 1], weight = vertices[b + 2];
      wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
      wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
    }
    out[w] = wx;
    out[w + 1] = wy;
  }
}

void MeshAttachment::SetRegion(AtlasRegion* r) {
  region = r;
  uvs.assign(regionUVs.size(), 0.0f);
  if (!r) return;
  const float u = r->u, v = r->v;
  if (r->degrees == 90) {
    const float w = r->u2 - u, h = r->v2 - v;
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
      uvs[i] = u + regionUVs[i + 1] * w;
      uvs[i + 1] = v + (1 - regionUVs[i]) * h;
    }
  } else {
    const float w = r->u2 - u, h = r->v2 - v;
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
      uvs[i] = u + regionUVs[i] * w;
      uvs[i + 1] = v + regionUVs[i + 1] * h;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Bounds

void SkeletonBounds::Update(const Skeleton& skeleton, bool updateAabb) {
  polygons.clear();
  boxes.clear();
  for (const auto& slot : skeleton.slots) {
    const Attachment* a = slot->attachment;
    if (!a || a->type != AttachmentType::BoundingBox) continue;
    const auto* box = static_cast<const BoundingBoxAttachment*>(a);
    std::vector<float> poly(static_cast<size_t>(box->worldVerticesLength));
    box->ComputeWorldVertices(*slot, 0, box->worldVerticesLength, poly.data(), 0, 2);
    polygons.push_back(std::move(poly));
    boxes.push_back(box);
  }
  if (!updateAabb) return;
  if (polygons.empty()) {
    minX = minY = maxX = maxY = 0;
    return;
  }
  minX = minY = 3.4e38f;
  maxX = maxY = -3.4e38f;
  for (const auto& p : polygons)
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
      minX = std::min(minX, p[i]);
      maxX = std::max(maxX, p[i]);
      minY = std::min(minY, p[i + 1]);
      maxY = std::max(maxY, p[i + 1]);
    }
}

bool SkeletonBounds::AabbContainsPoint(float x, float y) const {
  return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

bool SkeletonBounds::PolygonContainsPoint(const std::vector<float>& p, float x, float y) {
  const size_t n = p.size() / 2;
  if (n < 3) return false;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    if ((yi < y && yj >= y) || (yj < y && yi >= y))
      if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
  }
  return inside;
}

bool SkeletonBounds::PolygonIntersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2) {
  const size_t n = p.size() / 2;
  if (n < 2) return false;
  const float w12 = x1 - x2, h12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
  float x3 = p[2 * n - 2], y3 = p[2 * n - 1];
  for (size_t i = 0; i < n; ++i) {
    const float x4 = p[2 * i], y4 = p[2 * i + 1];
    const float det2 = x3 * y4 - y3 * x4, w34 = x3 - x4, h34 = y3 - y4;
    const float det3 = w12 * h34 - h12 * w34;
    if (det3 != 0) {
      const float x = (det1 * w34 - w12 * det2) / det3;
      const float y = (det1 * h34 - h12 * det2) / det3;
      auto within = [](float v, float a, float b) { return v >= std::min(a, b) - 1e-4f && v <= std::max(a, b) + 1e-4f; };
      if (within(x, x3, x4) && within(x, x1, x2) && within(y, y3, y4) && within(y, y1, y2)) return true;
    }
    x3 = x4;
    y3 = y4;
  }
  return false;
}

const BoundingBoxAttachment* SkeletonBounds::ContainsPoint(float x, float y) const {
  for (size_t i = 0; i < polygons.size(); ++i)
    if (PolygonContainsPoint(polygons[i], x, y)) return boxes[i];
  return nullptr;
}

const BoundingBoxAttachment* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  for (size_t i = 0; i < polygons.size(); ++i)
    if (PolygonIntersectsSegment(polygons[i], x1, y1, x2, y2)) return boxes[i];
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Clipping: each triangle is cut by the clipping polygon (convex; the reader refuses others).

void SkeletonClipping::ClipStart(const Slot& slot, const ClippingAttachment& clip) {
  if (clipAttachment_) return;
  const auto n = static_cast<size_t>(clip.worldVerticesLength);
  if (n < 6) return;
  clipAttachment_ = &clip;
  polygon_.assign(n, 0.0f);
  clip.ComputeWorldVertices(slot, 0, clip.worldVerticesLength, polygon_.data(), 0, 2);
  double area = 0;  // make it counter-clockwise
  for (size_t i = 0, j = n - 2; i < n; j = i, i += 2) area += polygon_[j] * polygon_[i + 1] - polygon_[i] * polygon_[j + 1];
  if (area < 0) {
    for (size_t i = 0, j = n - 2; i < j; i += 2, j -= 2) {
      std::swap(polygon_[i], polygon_[j]);
      std::swap(polygon_[i + 1], polygon_[j + 1]);
    }
  }
}

void SkeletonClipping::ClipEnd(const Slot& slot) {
  if (clipAttachment_ && clipAttachment_->endSlot == slot.data) ClipEnd();
}

void SkeletonClipping::ClipEnd() {
  clipAttachment_ = nullptr;
  polygon_.clear();
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
}

void SkeletonClipping::ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleCount,
                                     const float* uvs) {
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
  const size_t pn = polygon_.size() / 2;
  struct P {
    float x, y, u, v;
  };
  std::vector<P> poly, next;
  for (size_t t = 0; t < triangleCount; ++t) {
    poly.clear();
    for (int k = 0; k < 3; ++k) {
      const size_t i = triangles[3 * t + static_cast<size_t>(k)];
      poly.push_back({vertices[2 * i], vertices[2 * i + 1], uvs[2 * i], uvs[2 * i + 1]});
    }
    for (size_t e = 0; e < pn && !poly.empty(); ++e) {
      const float ax = polygon_[2 * e], ay = polygon_[2 * e + 1];
      const float bx = polygon_[2 * ((e + 1) % pn)], by = polygon_[2 * ((e + 1) % pn) + 1];
      auto side = [&](const P& p) { return (bx - ax) * (p.y - ay) - (by - ay) * (p.x - ax); };
      next.clear();
      for (size_t i = 0; i < poly.size(); ++i) {
        const P& cur = poly[i];
        const P& prev = poly[(i + poly.size() - 1) % poly.size()];
        const float sc = side(cur), sp = side(prev);
        if ((sc >= 0) != (sp >= 0)) {
          const float f = sp / (sp - sc);
          next.push_back({prev.x + (cur.x - prev.x) * f, prev.y + (cur.y - prev.y) * f, prev.u + (cur.u - prev.u) * f,
                          prev.v + (cur.v - prev.v) * f});
        }
        if (sc >= 0) next.push_back(cur);
      }
      poly.swap(next);
    }
    if (poly.size() < 3) continue;
    const auto base = static_cast<uint16_t>(clippedVertices.size() / 2);
    if (clippedVertices.size() / 2 + poly.size() > 65535) break;
    for (const P& p : poly) {
      clippedVertices.push_back(p.x);
      clippedVertices.push_back(p.y);
      clippedUVs.push_back(p.u);
      clippedUVs.push_back(p.v);
    }
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
      clippedTriangles.push_back(base);
      clippedTriangles.push_back(static_cast<uint16_t>(base + i));
      clippedTriangles.push_back(static_cast<uint16_t>(base + i + 1));
    }
  }
}

}  // namespace skel
