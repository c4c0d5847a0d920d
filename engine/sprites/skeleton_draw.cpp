// Skeleton drawing: a posed skeleton's region and mesh attachments as textured triangles in the
// vertex batch (clipped by clipping attachments), the drawing entry points, the bounds outline
// and the slot search under a point.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/draw/draw_state.h"
#include "engine/draw/shapes.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/lib/ds_list.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "engine/sprites/skeleton_sprite.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/sprite_table.h"

namespace {

using V24 = VertexPCT;

constexpr int32_t kSrcBlend = 6, kDestBlend = 7, kSrcBlendAlpha = 34, kDestBlendAlpha = 35;

std::vector<float> g_worldVertices;

float* WorldVertices(size_t floats) {
  if (g_worldVertices.size() < floats) {
    size_t n = 8;
    while (n < floats) n *= 2;
    g_worldVertices.assign(n, 0.0f);
  }
  return g_worldVertices.data();
}

void BlendFactors(skel::BlendMode mode, bool premultiplied, int32_t* src, int32_t* dst) {
  switch (mode) {
    case skel::BlendMode::Normal: *src = premultiplied ? 2 : 5; *dst = 6; break;
    case skel::BlendMode::Additive: *src = premultiplied ? 2 : 5; *dst = 2; break;
    case skel::BlendMode::Multiply: *src = 9; *dst = 6; break;
    case skel::BlendMode::Screen: *src = 2; *dst = 4; break;
    default: *src = 5; *dst = 6; break;
  }
}

// The page's texture and where the atlas page lies on it (a page entry maps the page's
// 0..1 coordinates into its rectangle on a texture page).
CTexture* PageTexture(const skel::AtlasPage* page, float* u0, float* v0, float* us, float* vs) {
  *u0 = *v0 = 0;
  *us = *vs = 1;
  const auto* t = page ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
  if (!t) return nullptr;
  if (t->pageEntry) {
    TPageEntry e;
    std::memcpy(&e, t->pageEntry, sizeof e);
    CTexture* tex = GR_Texture_Get(e.tp);
    if (!tex) return nullptr;
    *u0 = e.x * tex->texelWidth;
    *v0 = e.y * tex->texelHeight;
    *us = e.w * tex->texelWidth;
    *vs = e.h * tex->texelHeight;
    return tex;
  }
  return GR_Texture_Get(t->textureId);
}

struct TemporaryState {
  CSkeletonInstance* state;
  bool owned;
  ~TemporaryState() {
    if (owned) delete state;
  }
};

}  // namespace

void CSkeletonSprite::DrawSkeleton(skel::Skeleton* skeleton, uint32_t colour, float alpha) {
  if (!skeleton) return;
  const bool blendModes = g_DrawSwitches.skeletonBlendModes;
  int32_t saved[4] = {};
  if (blendModes) {
    saved[0] = g_RenderStateManager.GetRenderState(kSrcBlend);
    saved[1] = g_RenderStateManager.GetRenderState(kDestBlend);
    saved[2] = g_RenderStateManager.GetRenderState(kSrcBlendAlpha);
    saved[3] = g_RenderStateManager.GetRenderState(kDestBlendAlpha);
  }
  const float dr = static_cast<float>(colour & 0xFF) / 255.0f, dg = static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
              db = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  const float z = GR_GetDrawDepth();
  skel::SkeletonClipping* clipper = clipper_.get();
  static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
  for (skel::Slot* slot : skeleton->drawOrder) {
    skel::Attachment* a = slot->attachment;
    if (!a) {
      if (clipper) clipper->ClipEnd(*slot);
      continue;
    }
    if (blendModes) {
      int32_t src, dst;
      BlendFactors(slot->data->blendMode, premultiplied_, &src, &dst);
      g_RenderStateManager.SetRenderState(kSrcBlend, src);
      g_RenderStateManager.SetRenderState(kSrcBlendAlpha, src);
      g_RenderStateManager.SetRenderState(kDestBlend, dst);
      g_RenderStateManager.SetRenderState(kDestBlendAlpha, dst);
    }
    skel::Color ac;
    const float* vertices = nullptr;
    const float* uvs = nullptr;
    const uint16_t* indices = nullptr;
    size_t indexCount = 0;
    const skel::AtlasPage* page = nullptr;
    if (a->type == skel::AttachmentType::Region) {
      auto* r = static_cast<skel::RegionAttachment*>(a);
      ac = r->color;
      float* w = WorldVertices(8);
      r->ComputeWorldVertices(*slot->bone, w, 0, 2);
      vertices = w;
      uvs = r->uvs;
      indices = kQuad;
      indexCount = 6;
      page = r->region ? r->region->page : nullptr;
    } else if (a->type == skel::AttachmentType::Mesh) {
      auto* m = static_cast<skel::MeshAttachment*>(a);
      ac = m->color;
      float* w = WorldVertices(static_cast<size_t>(m->worldVerticesLength));
      m->ComputeWorldVertices(*slot, 0, m->worldVerticesLength, w, 0, 2);
      vertices = w;
      uvs = m->uvs.data();
      indices = m->triangles.data();
      indexCount = m->triangles.size();
      page = m->region ? m->region->page : nullptr;
    } else if (a->type == skel::AttachmentType::Clipping) {
      Clipper()->ClipStart(*slot, *static_cast<skel::ClippingAttachment*>(a));
      clipper = clipper_.get();
      continue;
    } else {
      if (clipper) clipper->ClipEnd(*slot);
      continue;
    }
    const skel::Color& k = skeleton->color;
    const skel::Color& s = slot->color;
    auto channel = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    const uint32_t packed = channel(k.r * s.r * ac.r * dr) | channel(k.g * s.g * ac.g * dg) << 8 |
                            channel(k.b * s.b * ac.b * db) << 16 | channel(k.a * s.a * ac.a * alpha) << 24;
    if (clipper && clipper->IsClipping()) {
      clipper->ClipTriangles(vertices, indices, indexCount / 3, uvs);
      vertices = clipper->clippedVertices.data();
      uvs = clipper->clippedUVs.data();
      indices = clipper->clippedTriangles.data();
      indexCount = clipper->clippedTriangles.size();
    }
    float u0, v0, us, vs;
    CTexture* tex = PageTexture(page, &u0, &v0, &us, &vs);
    if (indexCount > 0 && tex && tex->device) {
      auto* out = static_cast<V24*>(
          VertexBuilder_AllocVerts(PR_TRIANGLELIST, tex->device, VF_TEXTURED, static_cast<int32_t>(indexCount)));
      if (out)
        for (size_t i = 0; i < indexCount; ++i) {
          const size_t v = indices[i];
          out[i] = V24{u0 + uvs[2 * v] * us, v0 + uvs[2 * v + 1] * vs, packed, vertices[2 * v], vertices[2 * v + 1], z};
        }
    }
    if (clipper) clipper->ClipEnd(*slot);
  }
  if (clipper) clipper->ClipEnd();
  if (blendModes) {
    g_RenderStateManager.SetRenderState(kSrcBlend, saved[0]);
    g_RenderStateManager.SetRenderState(kDestBlend, saved[1]);
    g_RenderStateManager.SetRenderState(kSrcBlendAlpha, saved[2]);
    g_RenderStateManager.SetRenderState(kDestBlendAlpha, saved[3]);
  }
}

void CSkeletonSprite::DrawForInstance(CSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                                      float angle, uint32_t colour, float alpha) {
  skel::SetYDown(true);
  CInstance* in = Sprite_CurrentDrawInstance;
  CSkeletonInstance* state = in ? in->GetSkeletonState() : nullptr;
  if (!state) {
    DrawAnimation(sprite, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
    return;
  }
  state->UpdatePose(frame, x, y, xscale, yscale, angle, in, sprite);
  DrawSkeleton(state->Skeleton(), colour, alpha);
  if (state->drawCollision && state->Bounds()) DrawBounds(*state->Bounds());
}

void CSkeletonSprite::DrawAnimation(CSprite* sprite, const char* animation, const char* skin, float frame, float x,
                                    float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                    CInstance* instance) {
  (void)sprite;
  skel::SetYDown(true);
  CSkeletonInstance* own = instance ? instance->GetSkeletonState() : nullptr;
  TemporaryState t{own ? own : new CSkeletonInstance(this), own == nullptr};
  CSkeletonInstance* s = t.state;
  const skel::Animation* before = s->CurrentAnimation();
  if (animation) {
    if (s->GetTrackAnimationName(0) != animation) s->SetAnimation(animation, true, nullptr);
  } else {
    s->SetAnimation(nullptr, true, nullptr);
  }
  if (skin) {
    if (s->GetSkinName() != skin) s->SetSkinByName(skin);
  } else {
    s->SetSkinByName(nullptr);
  }
  if (s->CurrentAnimation() != before) s->dirty = true;
  s->UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  DrawSkeleton(s->Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawAtTime(CSprite* sprite, const char* animation, const char* skin, float time, float x,
                                 float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  (void)sprite;
  skel::SetYDown(true);
  CSkeletonInstance s(this);
  if (animation) {
    if (s.GetTrackAnimationName(0) != animation) s.SetAnimation(animation, true, nullptr);
  } else {
    s.SetAnimation(nullptr, true, nullptr);
  }
  s.ReleaseSkinObject();
  if (skin) {
    if (s.GetSkinName() != skin) s.SetSkinByName(skin);
  } else {
    s.SetSkinByName(nullptr);
  }
  const skel::Animation* current = s.CurrentAnimation();
  const skel::TrackEntry* e = s.State() ? s.State()->GetCurrent(0) : nullptr;
  const float n = e && e->animation ? CSkeletonInstance::FrameRate() * e->animation->duration : 0;
  const float frame =
      current && current->duration > 0 ? std::floor(time / current->duration * n + 0.5f) : 0.0f;
  s.UpdatePoseWithCount(frame, x, y, xscale, yscale, angle, nullptr, n);
  DrawSkeleton(s.Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawInstanceCopy(CSprite* sprite, CSkeletonInstance* source, const char* animation,
                                       const char* skin, float frame, float x, float y, float xscale, float yscale,
                                       float angle, uint32_t colour, float alpha) {
  (void)sprite;
  if (!source) return;
  skel::SetYDown(true);
  CSkeletonInstance copy(nullptr);
  copy.CopyFrom(*source);
  copy.SetAnimation(animation, true, nullptr);
  copy.ReleaseSkinObject();
  std::string name = skin ? skin : (Data() && Data()->defaultSkin ? Data()->defaultSkin->name : "");
  if (!name.empty() && copy.GetSkinName() != name) copy.SetSkinByName(name.c_str());
  copy.UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  if (source->Skeleton() && copy.Skeleton())
    for (const auto& slot : source->Skeleton()->slots) {
      const std::string& slotName = slot->data->name;
      if (slot->attachment) {
        if (copy.FindAttachment(slotName.c_str(), slot->attachment->name.c_str(), true))
          copy.SetSlotAttachment(slotName.c_str(), slot->attachment->name.c_str(), true);
      } else {
        copy.SetSlotAttachment(slotName.c_str(), nullptr, true);
      }
    }
  DrawSkeleton(copy.Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawCollision(CSprite* sprite, const char* animation, float frame, float x, float y,
                                    float xscale, float yscale, float angle) {
  skel::SetYDown(true);
  CSkeletonInstance s(this);
  s.SetAnimation(animation, true, nullptr);
  s.UpdatePoseWithCount(frame, x, y, xscale, yscale, angle, nullptr, s.GetTrackFrameCount(sprite, 0));
  if (s.Bounds()) DrawBounds(*s.Bounds());
}

void CSkeletonSprite::DrawBounds(const skel::SkeletonBounds& b) {
  GR_Draw_Line(b.minX, b.minY, b.maxX, b.minY);
  GR_Draw_Line(b.maxX, b.minY, b.maxX, b.maxY);
  GR_Draw_Line(b.maxX, b.maxY, b.minX, b.maxY);
  GR_Draw_Line(b.minX, b.maxY, b.minX, b.minY);
  for (const auto& p : b.polygons) {
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      GR_Draw_Line(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
    }
  }
}

void CSkeletonSprite::FindSlotsAtPoint(CSprite* sprite, CInstance* instance, const char* animation, const char* skin,
                                       float frame, float x, float y, float xscale, float yscale, float angle,
                                       float px, float py, int32_t list) {
  if (CDS_List* l = DsList_Find(list)) l->Clear();
  skel::SetYDown(true);
  CSkeletonInstance* own = instance ? instance->GetSkeletonState() : nullptr;
  TemporaryState t{own ? own : new CSkeletonInstance(this), own == nullptr};
  CSkeletonInstance* s = t.state;
  if (own) {
    if (animation) s->SetAnimation(animation, true, nullptr);
    if (skin) s->SetSkinByName(skin);
  }
  s->UpdatePose(frame, x, y, xscale, yscale, angle, instance, sprite);
  skel::Skeleton* k = s->Skeleton();
  if (!k) return;
  auto edge = [&](float ax, float ay, float bx, float by) { return (by - ay) * (px - ax) - (bx - ax) * (py - ay); };
  std::vector<std::string> hits;
  for (skel::Slot* slot : k->drawOrder) {
    skel::Attachment* a = slot->attachment;
    if (!a) continue;
    bool inside = false;
    if (a->type == skel::AttachmentType::Region) {
      float w[8];
      static_cast<skel::RegionAttachment*>(a)->ComputeWorldVertices(*slot->bone, w, 0, 2);
      inside = true;
      for (int i = 0; i < 4 && inside; ++i) {
        const int j = (i + 1) % 4;
        inside = edge(w[2 * i], w[2 * i + 1], w[2 * j], w[2 * j + 1]) < 0;
      }
    } else if (a->type == skel::AttachmentType::Mesh) {
      auto* m = static_cast<skel::MeshAttachment*>(a);
      std::vector<float> w(static_cast<size_t>(m->worldVerticesLength));
      m->ComputeWorldVertices(*slot, 0, m->worldVerticesLength, w.data(), 0, 2);
      for (size_t t3 = 0; t3 + 2 < m->triangles.size() && !inside; t3 += 3) {
        bool in = true;
        for (int e = 0; e < 3 && in; ++e) {
          const size_t p0 = m->triangles[t3 + static_cast<size_t>(e)], p1 = m->triangles[t3 + static_cast<size_t>((e + 1) % 3)];
          in = edge(w[2 * p0], w[2 * p0 + 1], w[2 * p1], w[2 * p1 + 1]) < 0;
        }
        inside = in;
      }
    } else if (a->type == skel::AttachmentType::BoundingBox) {
      auto* b = static_cast<skel::BoundingBoxAttachment*>(a);
      std::vector<float> w(static_cast<size_t>(b->worldVerticesLength));
      b->ComputeWorldVertices(*slot, 0, b->worldVerticesLength, w.data(), 0, 2);
      const size_t n = w.size() / 2;
      inside = n >= 3;
      for (size_t i = 0; i < n && inside; ++i) {
        const size_t j = (i + 1) % n;
        inside = edge(w[2 * i], w[2 * i + 1], w[2 * j], w[2 * j + 1]) > 0;
      }
    }
    if (inside) hits.push_back(slot->data->name);
  }
  CDS_List* l = DsList_Find(list);
  if (!l) return;
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    RValue v;
    RValueInitString(&v, it->c_str());
    l->Add(&v);
    RValueFree(&v);
  }
}
