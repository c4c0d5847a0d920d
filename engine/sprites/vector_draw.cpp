// Vector sprite drawing: a frame's display list into the vertex batch, clipping shapes through
// the stencil buffer, colour transforms, an optional anti-aliasing fringe, gradient and bitmap
// fills; and a frame tiled over an area.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/draw/draw_state.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/console.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/vector_sprite.h"

namespace {

using V16 = VertexPC;
using V24 = VertexPCT;

// Stencil functions and operations in the state manager's numbering.
constexpr int32_t kStencilEqual = 3;
constexpr int32_t kStencilAlways = 8;
constexpr int32_t kOpKeep = 1;
constexpr int32_t kOpIncrement = 7;
constexpr int32_t kOpDecrement = 8;
constexpr int32_t kAddressRepeat = 0;
constexpr int32_t kAddressClamp = 1;

// Scratch points of one mesh: fills and lines, each with its fringe (static: drawing allocates
// nothing).
struct Scratch {
  float fill[VECTOR_MAX_MESH_VERTS * 2];
  float fillOuter[VECTOR_MAX_MESH_VERTS * 2];
  float line[VECTOR_MAX_MESH_VERTS * 2];
  float lineOuter[VECTOR_MAX_MESH_VERTS * 2];
};
Scratch s_Scratch;

void SetState(int32_t id, int32_t value) {
  if (g_RenderStateManager.GetRenderState(id) == value) return;
  VertexBuilder_Flush();  // what is queued keeps the states it was queued under
  g_RenderStateManager.SetRenderState(id, value);
}

void SetAddress(int32_t mode) {
  if (g_RenderStateManager.GetSamplerState(0, SS_ADDRESSU) != mode ||
      g_RenderStateManager.GetSamplerState(0, SS_ADDRESSV) != mode) {
    VertexBuilder_Flush();
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESSU, mode);
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESSV, mode);
  }
}

int32_t Clamp255(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }

uint32_t Pack(const int32_t c[4]) {
  return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16 |
         static_cast<uint32_t>(c[3]) << 24;
}

// Solid fills and lines: the colour through the draw colour, then the object's transform.
uint32_t SolidColour(uint32_t colour, const int32_t draw[4], const int32_t multiply[4], const int32_t add[4]) {
  int32_t c[4];
  for (int i = 0; i < 4; ++i) {
    const int64_t channel = (colour >> (8 * i)) & 0xFF;
    c[i] = Clamp255(((channel * draw[i]) / 256) * multiply[i] / 256 + add[i]);
  }
  return Pack(c);
}

// Textured fills: the draw colour through the object's transform; the texture gives the rest.
uint32_t TexturedColour(const int32_t draw[4], const int32_t multiply[4], const int32_t add[4]) {
  int32_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = Clamp255(int64_t{draw[i]} * multiply[i] / 256 + add[i]);
  return Pack(c);
}

void Transform(const Matrix4& m, float x, float y, float* out) {
  out[0] = x * m.m[0] + y * m.m[4] + m.m[12];
  out[1] = x * m.m[1] + y * m.m[5] + m.m[13];
}

Matrix4 Scale(float sx, float sy) {
  Matrix4 m;
  Matrix_Identity(&m);
  m.m[0] = sx;
  m.m[5] = sy;
  return m;
}

Matrix4 Translate(float tx, float ty) {
  Matrix4 m;
  Matrix_Identity(&m);
  m.m[12] = tx;
  m.m[13] = ty;
  return m;
}

Matrix4 Times(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  Matrix_Multiply(&out, a, b);
  return out;
}

// Triangles into the batch in chunks that fit it; the unused rest of the last chunk is given back.
class Emitter {
 public:
  Emitter(CDeviceTexture* texture, bool textured, int64_t total)
      : texture_(texture), textured_(textured), left_(total) {}
  ~Emitter() { Finish(); }
  void Vertex(float x, float y, uint32_t colour, float u, float v) {
    if (room_ == 0 && !Grow()) return;
    if (textured_) static_cast<V24*>(at_)[0] = V24{u, v, colour, x, y, z_};
    else static_cast<V16*>(at_)[0] = V16{x, y, z_, colour};
    at_ = static_cast<uint8_t*>(at_) + (textured_ ? sizeof(V24) : sizeof(V16));
    --room_;
    ++written_;
  }
  void Finish() {
    if (room_ > 0) VertexBuilder_UnallocVerts(room_);
    room_ = 0;
  }
  int32_t Triangles() const { return written_ / 3; }

 private:
  bool Grow() {
    const int32_t stride = textured_ ? 24 : 16;
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(left_, VertexBuilder_MaxSubmitBytes() / stride / 3 * 3));
    if (chunk <= 0) return false;
    left_ -= chunk;
    at_ = VertexBuilder_AllocVerts(PR_TRIANGLELIST, texture_, textured_ ? VF_TEXTURED : VF_POSITION_COLOUR, chunk);
    if (!at_) return false;
    room_ = chunk;
    return true;
  }
  CDeviceTexture* texture_;
  bool textured_;
  int64_t left_;  // vertices not yet allocated
  void* at_ = nullptr;
  int32_t room_ = 0;
  int32_t written_ = 0;
  float z_ = GR_GetDrawDepth();
};

// Where the texture of a fill comes from and how its coordinates follow the mesh.
struct FillPaint {
  bool draw = false;
  bool skipSubshape = false;  // a page entry's texture is missing
  bool textured = false;
  CDeviceTexture* texture = nullptr;
  Matrix4 uv{};
  uint32_t inner = 0, fringe = 0;
  bool solidUv = false;  // every vertex at the white texel
  float whiteU = 0, whiteV = 0;
};

CTexture* PageTexture(const CSprite* s, int32_t entry, TPageEntry* out) {
  if (entry < 0 || entry >= s->pageEntryArrayCount || !s->pageEntries[entry]) return nullptr;
  std::memcpy(out, s->pageEntries[entry], sizeof *out);  // entries in the file need not be aligned
  CTexture* t = GR_Texture_Get(out->tp);
  return t && t->device ? t : nullptr;
}

struct ShapeContext {
  const CSprite* sprite;
  const Matrix4* gradient;  // Q
  const int32_t* draw;
  const int32_t* fringeDraw;
  const int32_t* multiply;
  const int32_t* add;
  const int32_t* fringeAdd;
  bool texturedSolids;
  CDeviceTexture* white;
  float whiteU, whiteV;
};

void SolidPaint(const ShapeContext& c, uint32_t colour, FillPaint* p) {
  p->draw = true;
  p->inner = SolidColour(colour, c.draw, c.multiply, c.add);
  p->fringe = SolidColour(colour, c.fringeDraw, c.multiply, c.fringeAdd);
  p->textured = c.texturedSolids;
  p->texture = c.texturedSolids ? c.white : GR_D3D_WhiteTexture();
  p->solidUv = true;
  p->whiteU = c.whiteU;
  p->whiteV = c.whiteV;
}

FillPaint PaintOf(const ShapeContext& c, const VectorFillStyle* f) {
  FillPaint p;
  if (!f) return p;
  if (f->kind == VECTOR_FILL_SOLID) {
    SolidPaint(c, f->colour, &p);
    return p;
  }
  p.inner = TexturedColour(c.draw, c.multiply, c.add);
  p.fringe = TexturedColour(c.fringeDraw, c.multiply, c.fringeAdd);
  p.textured = true;
  const CSprite* s = c.sprite;
  if (f->kind == VECTOR_FILL_GRADIENT) {
    if (f->pageEntry >= 0) {
      TPageEntry e;
      CTexture* t = PageTexture(s, f->pageEntry, &e);
      if (!t) {
        p.skipSubshape = true;
        return p;
      }
      const Matrix4 map = Times(Scale((e.w - 1) * t->texelWidth, (e.h - 1) * t->texelHeight),
                                Translate(e.x * t->texelWidth, e.y * t->texelHeight));
      p.uv = Times(Times(f->matrix, *c.gradient), map);
      p.texture = t->device;
    } else {
      CTexture* t = f->textureId >= 0 ? GR_Texture_Get(f->textureId) : nullptr;
      if (!t || !t->device) return p;
      p.uv = Times(f->matrix, *c.gradient);
      p.texture = t->device;
    }
    SetAddress(kAddressClamp);
    p.draw = true;
    return p;
  }
  // Bitmap fills.
  if (f->bitmapItem < 0 || f->bitmapItem >= s->vectorItemCount) return p;
  const VectorItem* item = s->vectorItems[f->bitmapItem];
  if (!item || item->type != VECTOR_ITEM_BITMAP) return p;
  const auto* bitmap = static_cast<const VectorBitmap*>(item);
  if (bitmap->pageEntry >= 0) {
    TPageEntry e;
    CTexture* t = PageTexture(s, bitmap->pageEntry, &e);
    if (!t) {
      p.skipSubshape = true;
      return p;
    }
    if (e.w == 0 || e.h == 0 || e.originalWidth == 0 || e.originalHeight == 0) return p;
    const float fw = e.originalWidth, fh = e.originalHeight;
    const Matrix4 shift = Translate(e.x * fw / e.w, e.y * fh / e.h);
    const Matrix4 scale = Scale(e.w * t->texelWidth / fw, e.h * t->texelHeight / fh);
    p.uv = Times(Times(f->matrix, shift), scale);
    p.texture = t->device;
  } else {
    CTexture* t = bitmap->textureId >= 0 ? GR_Texture_Get(bitmap->textureId) : nullptr;
    if (!t || !t->device || t->width <= 0 || t->height <= 0) return p;
    p.uv = Times(f->matrix, Scale(1.0f / t->width, 1.0f / t->height));
    p.texture = t->device;
  }
  SetAddress(f->bitmapFillKind == 0 || f->bitmapFillKind == 2 ? kAddressRepeat : kAddressClamp);
  p.draw = true;
  return p;
}

// Fringe quads, then the triangles, of one part (fill or line) of a mesh.
void EmitPart(const FillPaint& p, const float* inner, const float* outer, const std::vector<float>& verts,
              const std::vector<float>& offsets, float fringeScale, const std::vector<uint16_t>& fringeEdges,
              const std::vector<uint16_t>& triangles, bool fringe, int32_t* triangleCount) {
  const int64_t total =
      (fringe ? static_cast<int64_t>(fringeEdges.size() / 2) * 6 : 0) + static_cast<int64_t>(triangles.size() / 3) * 3;
  Emitter out(p.texture, p.textured, total);
  auto uvOf = [&](int32_t i, bool outerPoint, float* uv) {
    if (p.solidUv) {
      uv[0] = p.whiteU;
      uv[1] = p.whiteV;
      return;
    }
    float x = verts[2 * i], y = verts[2 * i + 1];
    if (outerPoint) {
      x += offsets[2 * i] * fringeScale;
      y += offsets[2 * i + 1] * fringeScale;
    }
    Transform(p.uv, x, y, uv);
  };
  auto put = [&](int32_t i, bool outerPoint) {
    float uv[2] = {0, 0};
    if (p.textured) uvOf(i, outerPoint, uv);
    const float* at = outerPoint ? outer : inner;
    out.Vertex(at[2 * i], at[2 * i + 1], outerPoint ? p.fringe : p.inner, uv[0], uv[1]);
  };
  if (fringe) {
    for (size_t e = 0; e + 1 < fringeEdges.size(); e += 2) {
      const int32_t a = fringeEdges[e], b = fringeEdges[e + 1];
      put(a, false);
      put(b, false);
      put(a, true);
      put(a, true);
      put(b, false);
      put(b, true);
    }
  }
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    put(triangles[t], false);
    put(triangles[t + 1], false);
    put(triangles[t + 2], false);
  }
  out.Finish();
  *triangleCount += out.Triangles();
}

// Inner points, and outer ones when the fringe is on, of count vertices.
void TransformPoints(const Matrix4& m, const std::vector<float>& verts, const std::vector<float>& offsets,
                     int32_t count, bool fringe, float fringeScale, float* inner, float* outer) {
  for (int32_t i = 0; i < count; ++i) Transform(m, verts[2 * i], verts[2 * i + 1], inner + 2 * i);
  if (!fringe) return;
  for (int32_t i = 0; i < count; ++i) {
    const float ox = offsets[2 * i] * fringeScale, oy = offsets[2 * i + 1] * fringeScale;
    outer[2 * i] = inner[2 * i] + ox * m.m[0] + oy * m.m[4];
    outer[2 * i + 1] = inner[2 * i + 1] + ox * m.m[1] + oy * m.m[5];
  }
}

int32_t AlphaByte(float alpha) {
  const auto a = static_cast<int32_t>(std::clamp(alpha * 255.0f, -1.0f, 256.0f));
  return a >= 256 ? 255 : a < 0 ? 0 : a;
}

}  // namespace

int32_t CSprite::DrawVectorShape(const VectorShape* shape, const Matrix4& matrix, float fringeScale, bool antialias,
                                 bool texturedSolids, const Matrix4& gradientMatrix, const int32_t fillColour[4],
                                 const int32_t fringeColour[4], const int32_t multiply[4], const int32_t add[4],
                                 const int32_t fringeAdd[4], CDeviceTexture* whiteTexture, float whiteU,
                                 float whiteV) {
  if (!shape) return 0;
  const ShapeContext c{this,     &gradientMatrix, fillColour,   fringeColour, multiply, add,
                       fringeAdd, texturedSolids, whiteTexture, whiteU,       whiteV};
  int32_t triangles = 0;
  for (const VectorSubshape& sub : shape->subshapes) {
    for (const VectorMesh& m : sub.meshes) {
      const bool hasFill = m.fillStyle >= 0 && !m.fillTriangles.empty();
      if (hasFill) {
        const auto verts = static_cast<int64_t>(m.fillVerts.size() / 2);
        if (verts > VECTOR_MAX_MESH_VERTS) {
          g_DebugConsole->Output("SWF subshape has too many verts!!\n");
          continue;
        }
        const bool fringe = antialias && !m.fillFringeOffsets.empty();
        if (fringe && static_cast<int64_t>(m.fillFringeOffsets.size() / 2) > VECTOR_MAX_MESH_VERTS) {
          g_DebugConsole->Output("SWF subshape has too many aa verts!!\n");
          continue;
        }
        const FillPaint p = PaintOf(c, sub.fillStyles[static_cast<size_t>(m.fillStyle)]);
        if (p.skipSubshape) break;
        if (p.draw) {
          TransformPoints(matrix, m.fillVerts, m.fillFringeOffsets, static_cast<int32_t>(verts), fringe, fringeScale,
                          s_Scratch.fill, s_Scratch.fillOuter);
          EmitPart(p, s_Scratch.fill, s_Scratch.fillOuter, m.fillVerts, m.fillFringeOffsets, fringeScale,
                   m.fillFringeEdges, m.fillTriangles, fringe, &triangles);
        }
      }
      if (m.lineStyle >= 0 && !m.lineTriangles.empty()) {
        // Line indices are 16-bit, so the clamped table holds every vertex they name.
        const auto verts = static_cast<int32_t>(
            std::min<int64_t>(static_cast<int64_t>(m.lineVerts.size() / 2), VECTOR_MAX_MESH_VERTS));
        const bool fringe = antialias && !m.lineFringeOffsets.empty();
        FillPaint p;
        SolidPaint(c, sub.lineColours[static_cast<size_t>(m.lineStyle)], &p);
        TransformPoints(matrix, m.lineVerts, m.lineFringeOffsets, verts, fringe, fringeScale, s_Scratch.line,
                        s_Scratch.lineOuter);
        EmitPart(p, s_Scratch.line, s_Scratch.lineOuter, m.lineVerts, m.lineFringeOffsets, fringeScale,
                 m.lineFringeEdges, m.lineTriangles, fringe, &triangles);
      }
    }
  }
  return triangles;
}

void CSprite::DrawVectorObject(const VectorObject& o, const Matrix4& frameMatrix, const Matrix4& gradientMatrix,
                               const int32_t fillColour[4], const int32_t fringeColour[4], bool antialias) {
  if (o.drawFlag == 0 || o.item < 0 || o.item >= vectorItemCount) return;
  const VectorItem* item = vectorItems[o.item];
  if (!item || item->type != VECTOR_ITEM_SHAPE) return;
  const Matrix4 full = Times(o.matrix, frameMatrix);
  float fringeScale = 1;
  if (antialias) {
    // One fringe offset unit spans the level in screen pixels.
    Matrix4 world, view, projection;
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    const Matrix4 p = Times(Times(Times(full, world), view), projection);
    const float depth = GR_GetDrawDepth();
    const auto vw = static_cast<float>(g_GpuDisplay.viewport[2]), vh = static_cast<float>(g_GpuDisplay.viewport[3]);
    float screen[3][2];
    const float points[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
      const float x = points[i][0], y = points[i][1];
      const float X = x * p.m[0] + y * p.m[4] + depth * p.m[8] + p.m[12];
      const float Y = x * p.m[1] + y * p.m[5] + depth * p.m[9] + p.m[13];
      float W = x * p.m[3] + y * p.m[7] + depth * p.m[11] + p.m[15];
      if (W == 0) W = 1;
      screen[i][0] = X / W * vw;
      screen[i][1] = Y / W * vh;
    }
    const float lx = std::hypot(screen[1][0] - screen[0][0], screen[1][1] - screen[0][1]);
    const float ly = std::hypot(screen[2][0] - screen[0][0], screen[2][1] - screen[0][1]);
    const float r = 0.5f * std::max(lx, ly);
    fringeScale = (r > 0 ? 1.0f / r : 1.0f) * g_DrawSwitches.swfAntialiasLevel;
  }
  // A user shader samples a texture even for solids: they point at the first page's corner.
  bool textured = false;
  CDeviceTexture* white = GR_D3D_WhiteTexture();
  float u = 0, v = 0;
  if (Shader_Requested() >= 0 && pageEntryArrayCount > 0) {
    TPageEntry e;
    if (CTexture* t = PageTexture(this, 0, &e)) {
      textured = true;
      white = t->device;
      u = e.x * t->texelWidth;
      v = e.y * t->texelHeight;
    }
  }
  DrawVectorShape(static_cast<const VectorShape*>(item), full, fringeScale, antialias, textured, gradientMatrix,
                  fillColour, fringeColour, o.multiply, o.add, o.fringeAdd, white, u, v);
}

void CSprite::DrawVectorFrame(int32_t frame, int32_t xorigin, int32_t yorigin, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha) {
  if (vectorItemCount <= 0 || !vectorTimeline || vectorTimeline->frames.empty()) return;
  const auto n = static_cast<int64_t>(vectorTimeline->frames.size());
  const VectorFrame& f = vectorTimeline->frames[static_cast<size_t>(((frame % n) + n) % n)];

  constexpr int32_t kSaved[6] = {RS_STENCILREF, RS_STENCILENABLE, RS_STENCILFUNC,
                                 RS_STENCILPASS, RS_COLORWRITEENABLE, RS_ZWRITEENABLE};
  int32_t saved[6];
  for (int i = 0; i < 6; ++i) saved[i] = g_RenderStateManager.GetRenderState(kSaved[i]);
  const int32_t savedU = g_RenderStateManager.GetSamplerState(0, SS_ADDRESSU);
  const int32_t savedV = g_RenderStateManager.GetSamplerState(0, SS_ADDRESSV);
  const int32_t colourWrites = saved[4], depthWrites = saved[5];

  const int32_t a = AlphaByte(alpha);
  const int32_t fill[4] = {static_cast<int32_t>(colour & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
                           static_cast<int32_t>((colour >> 16) & 0xFF), a};
  const int32_t fringe[4] = {fill[0], fill[1], fill[2], 0};
  Matrix4 rotation;
  Matrix_BuildRotationZ(&rotation, angle);
  const Matrix4 m = Times(Times(Times(Translate(-static_cast<float>(xorigin) * 20, -static_cast<float>(yorigin) * 20),
                                      Scale(xscale * 0.05f, yscale * 0.05f)),
                                rotation),
                          Translate(x, y));
  const Matrix4 q = Times(Scale(1.0f / 32768.0f, 1.0f / 32768.0f), Translate(0.5f, 0.5f));
  const bool antialias = g_DrawSwitches.swfAntialias;

  auto writes = [&](bool on) {
    SetState(RS_COLORWRITEENABLE, on ? colourWrites : 0);
    SetState(RS_ZWRITEENABLE, on ? depthWrites : 0);
  };
  std::vector<const VectorObject*> clips;
  int32_t active = 0;
  for (const VectorObject& k : f.objects) {
    // Clips whose range ends before this object: drawn again to take their mark back out.
    for (size_t i = 0; i < clips.size();) {
      const VectorObject* l = clips[i];
      if (l->clipDepth >= k.depth) {
        ++i;
        continue;
      }
      SetState(RS_STENCILFUNC, kStencilAlways);
      SetState(RS_STENCILPASS, kOpDecrement);
      writes(false);
      DrawVectorObject(*l, m, q, fill, fringe, false);
      SetState(RS_STENCILREF, active - 1);
      --active;
      SetState(RS_STENCILFUNC, kStencilEqual);
      SetState(RS_STENCILPASS, kOpKeep);
      writes(true);
      clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const bool clip = k.clipDepth > 0;
    if (clip) {
      clips.push_back(&k);
      SetState(RS_STENCILENABLE, 1);
      SetState(RS_STENCILFUNC, kStencilAlways);
      SetState(RS_STENCILPASS, kOpIncrement);
      writes(false);
      ++active;
    }
    if (active == 0) SetState(RS_STENCILENABLE, 0);
    DrawVectorObject(k, m, q, fill, fringe, antialias && !clip);
    if (clip) {
      SetState(RS_STENCILREF, active);
      SetState(RS_STENCILFUNC, kStencilEqual);
      SetState(RS_STENCILPASS, kOpKeep);
      writes(true);
    }
  }
  if (!clips.empty()) {
    SetState(RS_STENCILFUNC, kStencilAlways);
    SetState(RS_STENCILPASS, kOpDecrement);
    writes(false);
    for (const VectorObject* l : clips) DrawVectorObject(*l, m, q, fill, fringe, false);
  }
  for (int i = 0; i < 6; ++i) SetState(kSaved[i], saved[i]);
  if (g_RenderStateManager.GetSamplerState(0, SS_ADDRESSU) != savedU ||
      g_RenderStateManager.GetSamplerState(0, SS_ADDRESSV) != savedV) {
    VertexBuilder_Flush();
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESSU, savedU);
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESSV, savedV);
  }
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                              float alpha) {
  if (xscale == 0 || yscale == 0) return;
  const double w = std::fabs(static_cast<double>(xscale)) * width, h = std::fabs(static_cast<double>(yscale)) * height;
  const double ox = originX * static_cast<double>(xscale) + (xscale < 0 ? w : 0);
  const double oy = originY * static_cast<double>(yscale) + (yscale < 0 ? h : 0);
  // The first copy and the count along one axis.
  auto span = [](bool tiled, double p, double from, double extent, double o, double t, double* start, int64_t* count) {
    if (!tiled) {
      *start = p;
      *count = 1;
      return;
    }
    double c = p - from - o;
    if (t > 0) c = std::fmod(std::fmod(c, t) + t, t);
    *start = o + from + (c > 0 ? c - t : c);
    const double n = t > 0 ? std::ceil(extent / t) + 1 : 1;
    *count = n >= 1 ? static_cast<int64_t>(std::min(n, 1.0e15)) : 1;
  };
  double sx, sy;
  int64_t columns, rows;
  span(tileH, x, areaLeft, areaWidth, ox, w, &sx, &columns);
  span(tileV, y, areaTop, areaHeight, oy, h, &sy, &rows);
  // A tiny frame over a huge area would ask for millions of copies: keep the first ones.
  if (columns > SPRITE_MAX_TILES || rows > SPRITE_MAX_TILES || columns * rows > SPRITE_MAX_TILES) {
    g_DebugConsole->Output("draw_sprite_tiled: %s needs more than %lld tiles, the rest are not drawn\n",
                           name ? name : "", static_cast<long long>(SPRITE_MAX_TILES));
    columns = std::min(columns, SPRITE_MAX_TILES);
    rows = std::min(rows, SPRITE_MAX_TILES / std::max<int64_t>(columns, 1));
  }
  for (int64_t i = 0; i < rows; ++i) {
    for (int64_t j = 0; j < columns; ++j) {
      DrawVectorFrame(frame, originX, originY, static_cast<float>(sx + static_cast<double>(j) * w),
                      static_cast<float>(sy + static_cast<double>(i) * h), xscale, yscale, 0, colour, alpha);
    }
  }
}
