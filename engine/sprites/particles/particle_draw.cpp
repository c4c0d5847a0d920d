// Drawing a particle system: every emitter in index order, each particle with its type's sprite
// or shape, switching between additive and normal blending as the types ask.
#include <cmath>
#include <cstdint>

#include "engine/draw/draw_state.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/sprites/particles/particle_internal.h"
#include "engine/sprites/particles/particles.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/sprite_table.h"

using namespace particles;

namespace {

constexpr float kDegToRad = 0.017453292f;

using V24 = VertexPCT;
static_assert(sizeof(V24) == 24);

uint32_t Tint(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) out |= ((((a >> shift) & 0xFF) * ((b >> shift) & 0xFF)) / 255) << shift;
  return out;
}

// Room for shape quads taken from the batch in chunks, so a run of shapes costs one request;
// what is left unused goes back before anything else draws or the blend mode changes.
class QuadChunk {
 public:
  V24* Next(int64_t remaining, CDeviceTexture* texture) {
    if (texture != texture_) Release();
    if (left_ == 0) {
      const int32_t n = static_cast<int32_t>(remaining < kChunk ? remaining : kChunk);
      v_ = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, texture, VF_TEXTURED, n * 6));
      if (!v_) return nullptr;
      left_ = n;
      texture_ = texture;
    }
    V24* out = v_;
    v_ += 6;
    --left_;
    return out;
  }
  void Release() {
    if (left_ > 0) VertexBuilder_UnallocVerts(left_ * 6);
    left_ = 0;
    v_ = nullptr;
    texture_ = nullptr;
  }

 private:
  static constexpr int64_t kChunk = 1024;  // 6,144 vertices, well inside one submission
  V24* v_ = nullptr;
  int32_t left_ = 0;
  CDeviceTexture* texture_ = nullptr;
};

// A shape as a quad of two triangles about the truncated centre, over the shape's texture.
void PutShape(V24* v, float z, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) {
  const float cx = std::trunc(x), cy = std::trunc(y);
  const float hx = 32.0f * xscale, hy = 32.0f * yscale;
  const float ox[4] = {-hx, hx, hx, -hx}, oy[4] = {-hy, -hy, hy, hy};  // tl, tr, br, bl
  float px[4], py[4];
  if (std::fabs(angle) < 0.0001f) {
    for (int i = 0; i < 4; ++i) {
      px[i] = cx + ox[i];
      py[i] = cy + oy[i];
    }
  } else {
    const float a = angle * kDegToRad, c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
      px[i] = cx + c * ox[i] + s * oy[i];
      py[i] = cy - s * ox[i] + c * oy[i];
    }
  }
  float a = std::trunc(alpha * 255.0f);
  a = a > 255.0f ? 255.0f : a < 0.0f ? 0.0f : a;
  const uint32_t word = (colour & 0xFFFFFF) | (static_cast<uint32_t>(a) << 24);
  static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
  static const float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
  for (int i = 0; i < 6; ++i) {
    const int k = kOrder[i];
    v[i] = V24{kU[k], kV[k], word, px[k], py[k], z};
  }
}

void DrawParticle(const CParticleSystem& sys, const CParticle& p, const CParticleType& t, uint32_t colour,
                  float alpha, float z, QuadChunk* chunk, int64_t remaining) {
  // A particle that cannot be drawn is skipped alone; the rest of its emitter still draws.
  if (!p.alive || p.life <= 0) return;
  CSprite* sprite = t.sprite >= 0 && Sprite_Exists(t.sprite) ? Sprite_Get(t.sprite) : nullptr;
  if (sprite && sprite->frameCount <= 0) return;
  if (!sprite && (t.shape < 0 || t.shape >= PARTICLE_SHAPE_COUNT)) return;
  float angle = p.orientation;
  if (t.angRelative) angle += p.direction;
  angle += Tri(static_cast<float>((p.age + 2 * p.random) % 16) / 4.0f) * t.angWiggle;
  const float size = p.size + Tri(static_cast<float>((p.age + p.random) % 16) / 4.0f) * t.sizeWiggle;
  const uint32_t c = Tint(p.colour, colour);
  const float a = alpha * p.alpha;
  const float x = sys.x + p.x, y = sys.y + p.y;
  if (sprite) {
    chunk->Release();
    int32_t frame = p.subImage;
    if (t.animate) frame = t.stretch ? sprite->frameCount * p.age / p.life + p.subImage : p.subImage + p.age;
    SpriteDraw(sprite, static_cast<float>(frame), x, y, size * t.xScale, size * t.yScale, angle, c, a);
    return;
  }
  CDeviceTexture* texture = ParticleShapes_Texture(t.shape);
  if (!texture) texture = GR_D3D_WhiteTexture();  // no device texture to be had: a plain quad
  if (V24* v = chunk->Next(remaining, texture)) PutShape(v, z, x, y, size * t.xScale, size * t.yScale, angle, c, a);
}

}  // namespace

void ParticleSystem_DrawEmitter(int32_t index, int32_t emitter, uint32_t colour, float alpha) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return;
  const CParticleEmitter* e = s->emitters[static_cast<size_t>(emitter)];
  if (!e || e->particles.empty()) return;
  bool additive = false;
  QuadChunk chunk;
  const float z = GR_GetDrawDepth();
  const int64_t n = static_cast<int64_t>(e->particles.size());
  const int64_t first = s->oldToNew ? 0 : n - 1, step = s->oldToNew ? 1 : -1;
  int64_t remaining = n;
  for (int64_t i = first; i >= 0 && i < n; i += step, --remaining) {
    const CParticle& p = e->particles[static_cast<size_t>(i)];
    const CParticleType* t = TypeAt(p.type);
    if (!t) continue;
    if (t->additive != additive) {
      chunk.Release();
      additive = t->additive;
      GR_SetBlendMode(additive ? 1 : 0);
    }
    DrawParticle(*s, p, *t, colour, alpha, z, &chunk, remaining);
  }
  chunk.Release();
  GR_SetBlendMode(0);
}

void ParticleSystem_Draw(int32_t index, uint32_t colour, float alpha) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  for (size_t k = 0; k < s->emitters.size(); ++k)
    ParticleSystem_DrawEmitter(index, static_cast<int32_t>(k), colour, alpha);
}

bool ParticleSystem_DrawsByItself(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  return s && s->autoDraw;
}
