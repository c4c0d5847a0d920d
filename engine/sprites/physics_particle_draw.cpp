// Physics particles as quads of one sprite frame, written straight into the vertex batch: the
// plain form in each particle's own colour, in batches of whole quads; the extended form
// scaled, turned and in one colour, in one request.
#include "engine/sprites/physics_particle_draw.h"

#include <cmath>
#include <cstdint>

#include "engine/draw/draw_state.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "engine/world/physics/physics_particle_draw.h"
#include "engine/world/physics/physics_particles.h"

namespace {

using V24 = VertexPCT;

// Vertices of one plain batch: whole quads within 16,384 vertices.
constexpr int32_t kBatchQuads = 16384 / 6;

struct Frame {
  CDeviceTexture* device;
  float left, top, width, height;  // relative to the particle, before scaling
  float u0, v0, u1, v1;
};

bool FrameOf(int32_t spriteIndex, int32_t subimage, Frame* out) {
  const CSprite* sprite = Sprite_Get(spriteIndex);
  if (!sprite || sprite->frameCount <= 0) return false;
  int32_t frame = subimage % sprite->frameCount;
  if (frame < 0) frame += sprite->frameCount;
  const TPageEntry* entry = sprite->GetFramePageEntry(frame);
  const CTexture* t = GR_Texture_Get(entry ? entry->tp : sprite->GetFrameTextureId(frame));
  if (!t || !t->device) return false;
  float xOffset = 0.0f, yOffset = 0.0f, w, h;
  if (entry) {
    xOffset = entry->xOffset;
    yOffset = entry->yOffset;
    w = entry->cropWidth;
    h = entry->cropHeight;
    out->u0 = entry->x * t->texelWidth;
    out->v0 = entry->y * t->texelHeight;
    out->u1 = (entry->x + entry->w) * t->texelWidth;
    out->v1 = (entry->y + entry->h) * t->texelHeight;
  } else {
    w = t->width;
    h = t->height;
    out->u0 = out->v0 = 0.0f;
    out->u1 = t->width * t->texelWidth;
    out->v1 = t->height * t->texelHeight;
  }
  out->device = t->device;
  out->left = xOffset - static_cast<float>(sprite->originX);
  out->top = yOffset - static_cast<float>(sprite->originY);
  out->width = w == 0.0f ? 1.0f : w;
  out->height = h == 0.0f ? 1.0f : h;
  return true;
}

// The six vertices of a quad from its corners top-left, top-right, bottom-right, bottom-left.
void PutQuad(V24* v, const float cx[4], const float cy[4], const Frame& f, uint32_t colour, float z) {
  const float us[4] = {f.u0, f.u1, f.u1, f.u0};
  const float vs[4] = {f.v0, f.v0, f.v1, f.v1};
  static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const int k = kOrder[i];
    v[i] = V24{us[k], vs[k], colour, cx[k], cy[k], z};
  }
}

void Draw(const PhysicsParticleSystem& s, float scale, uint32_t typeMask, int32_t category, int32_t sprite,
          int32_t subimage, const PhysicsParticleDrawExt* ext) {
  Frame f;
  if (!FrameOf(sprite, subimage, &f)) return;
  const int32_t count = s.Count();
  int64_t selected = 0;
  for (int32_t i = 0; i < count; ++i) selected += PhysicsParticle_Selected(s.flags[i], s.user[i], typeMask, category);
  if (selected == 0 || selected > INT32_MAX / 6) return;
  const float z = GR_GetDrawDepth();
  const float inverse = 1.0f / scale;

  if (!ext) {
    int32_t i = 0;
    while (selected > 0) {
      const int32_t quads = selected < kBatchQuads ? static_cast<int32_t>(selected) : kBatchQuads;
      auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, f.device, VF_TEXTURED, 6 * quads));
      if (!v) return;
      for (int32_t written = 0; written < quads; ++i) {
        if (!PhysicsParticle_Selected(s.flags[i], s.user[i], typeMask, category)) continue;
        const ParticleColour& c = s.colour[i];
        const uint32_t colour = (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.b) << 16) |
                                (static_cast<uint32_t>(c.g) << 8) | c.r;
        const float left = s.position[2 * i] * inverse + f.left, top = s.position[2 * i + 1] * inverse + f.top;
        const float cx[4] = {left, left + f.width, left + f.width, left};
        const float cy[4] = {top, top, top + f.height, top + f.height};
        PutQuad(v + 6 * written, cx, cy, f, colour, z);
        ++written;
      }
      selected -= quads;
    }
    return;
  }

  const float a = ext->alpha * 255.0f;
  const uint32_t alpha = !(a > 0.0f) ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
  const uint32_t colour = (alpha << 24) | (static_cast<uint32_t>(ext->colour) & 0xFFFFFFu);
  float cx[4] = {f.left * ext->xscale, (f.left + f.width) * ext->xscale, 0, 0};
  float cy[4] = {f.top * ext->yscale, 0, (f.top + f.height) * ext->yscale, 0};
  cx[2] = cx[1];
  cx[3] = cx[0];
  cy[1] = cy[0];
  cy[3] = cy[2];
  if (std::fabs(ext->angle) >= 0.001f) {
    const float c = std::cos(ext->angle), sn = std::sin(ext->angle);
    for (int k = 0; k < 4; ++k) {
      const float x = cx[k], y = cy[k];
      cx[k] = x * c + y * sn;
      cy[k] = -x * sn + y * c;
    }
  }
  auto* v = static_cast<V24*>(
      VertexBuilder_AllocVerts(PR_TRIANGLELIST, f.device, VF_TEXTURED, static_cast<int32_t>(6 * selected)));
  if (!v) return;
  for (int32_t i = 0; i < count; ++i) {
    if (!PhysicsParticle_Selected(s.flags[i], s.user[i], typeMask, category)) continue;
    const float px = s.position[2 * i] * inverse, py = s.position[2 * i + 1] * inverse;
    const float qx[4] = {px + cx[0], px + cx[1], px + cx[2], px + cx[3]};
    const float qy[4] = {py + cy[0], py + cy[1], py + cy[2], py + cy[3]};
    PutQuad(v, qx, qy, f, colour, z);
    v += 6;
  }
}

const PhysicsParticleDrawSeam kSeam = {Draw};

}  // namespace

void PhysicsParticleDraw_Install() { g_PhysicsParticleDrawSeam = &kSeam; }

void PhysicsParticleDraw_Uninstall() {
  if (g_PhysicsParticleDrawSeam == &kSeam) g_PhysicsParticleDrawSeam = nullptr;
}
