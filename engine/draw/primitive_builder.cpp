// The script primitive builder.
#include "engine/draw/primitive_builder.h"

#include <cstring>

#include "engine/core/error.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"

PrimitiveBuilder g_PrimitiveBuilder;

namespace {

using V24 = VertexPCT;

constexpr int64_t kLargestTextureValue = 16384;  // above it a value is an entry reference

V24 s_Staged[PRIMITIVE_MAX_VERTICES];

void Stage(float x, float y, float u, float v, uint32_t colour) {
  PrimitiveBuilder& b = g_PrimitiveBuilder;
  if (b.count >= PRIMITIVE_MAX_VERTICES) return;  // past the 1001st: dropped
  s_Staged[b.count++] = {u, v, colour, x, y, g_DrawState.depth};
}

uint32_t Word(uint32_t colour, float alpha) { return (Draw_AlphaByte(alpha) << 24) | (colour & 0xFFFFFFu); }

int32_t PrimitiveCount(int32_t kind, int32_t n) {
  switch (kind) {
    case PR_POINTLIST: return n;
    case PR_LINELIST: return n / 2;
    case PR_LINESTRIP: return n - 1;
    case PR_TRIANGLELIST: return n / 3;
    case PR_TRIANGLESTRIP:
    case PR_TRIANGLEFAN: return n - 2;
    default: return 0;
  }
}

}  // namespace

void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
  PrimitiveBuilder& b = g_PrimitiveBuilder;
  b.kind = kind;
  b.count = 0;
  b.entry = nullptr;
  b.textureId = -1;
  if (texture >= 0 && texture <= INT32_MAX && GR_Texture_Get(static_cast<int32_t>(texture))) {
    b.textureId = static_cast<int32_t>(texture);
    return;
  }
  if (texture == -1) return;
  TPageEntry* entry = texture > kLargestTextureValue ? TextureHandle_ToEntry(texture) : nullptr;
  if (!entry) {
    // Never read as an address: an unknown value is refused whatever its size.
    Error_Raise("Illegal texture supplied.");
    return;
  }
  b.entry = entry;
  int16_t tp;
  std::memcpy(&tp, &entry->tp, sizeof tp);
  b.textureId = tp;
  const CTexture* t = GR_Texture_GetRecord(tp);
  b.textureWidth = t ? static_cast<float>(t->width) : 0.0f;
  b.textureHeight = t ? static_cast<float>(t->height) : 0.0f;
}

void GR_Primitive_MapUV(float u, float v, float* outU, float* outV) {
  const PrimitiveBuilder& b = g_PrimitiveBuilder;
  *outU = u;
  *outV = v;
  if (!b.entry || b.textureWidth <= 0.0f || b.textureHeight <= 0.0f) return;
  TPageEntry e;
  std::memcpy(&e, b.entry, sizeof e);
  *outU = (static_cast<float>(e.cropWidth) * u + static_cast<float>(e.x)) / b.textureWidth;
  *outV = (static_cast<float>(e.cropHeight) * v + static_cast<float>(e.y)) / b.textureHeight;
}

void GR_Draw_Vertex(float x, float y) { Stage(x, y, 0.0f, 0.0f, g_DrawState.colour); }

void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
  Stage(x, y, 0.0f, 0.0f, Word(colour, alpha));
}

void GR_Draw_VertexTexture(float x, float y, float u, float v) {
  float mu, mv;
  GR_Primitive_MapUV(u, v, &mu, &mv);
  Stage(x, y, mu, mv, g_DrawState.colour);
}

void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  float mu, mv;
  GR_Primitive_MapUV(u, v, &mu, &mv);
  Stage(x, y, mu, mv, Word(colour, alpha));
}

void GR_Draw_PrimitiveEnd() {
  const PrimitiveBuilder& b = g_PrimitiveBuilder;
  if (b.kind < PR_POINTLIST || b.kind > PR_TRIANGLEFAN) return;
  if (PrimitiveCount(b.kind, b.count) <= 0) return;
  const CTexture* t = GR_Texture_Get(b.textureId);
  void* out = VertexBuilder_AllocVerts(b.kind, t ? t->device : nullptr, VF_TEXTURED, b.count);
  if (out) std::memcpy(out, s_Staged, sizeof(V24) * static_cast<size_t>(b.count));
}

const void* Primitive_Staged() { return s_Staged; }
