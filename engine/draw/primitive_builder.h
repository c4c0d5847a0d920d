// Primitives scripts build vertex by vertex: a kind, an optional texture (a texture id or a
// texture-page entry handle), up to 1001 staged vertices, submitted as one batch request.
#pragma once
#include <cstdint>

struct TPageEntry;

constexpr int32_t PRIMITIVE_MAX_VERTICES = 1001;

struct PrimitiveBuilder {
  int32_t kind = 0;
  int32_t textureId = -1;
  TPageEntry* entry = nullptr;
  float textureWidth = 0.0f;
  float textureHeight = 0.0f;
  int32_t count = 0;
};
extern PrimitiveBuilder g_PrimitiveBuilder;

// Texture: a ready texture id, -1 for none, or an entry handle. A value at or below 16384 that
// names no ready texture raises "Illegal texture supplied.", and so does a larger value the
// handle table does not know; the builder then draws untextured.
void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// Submits the staged vertices; may be repeated until the next begin.
void GR_Draw_PrimitiveEnd();
// (u, v) within the entry's frame to texture coordinates of its page; unchanged without an entry.
void GR_Primitive_MapUV(float u, float v, float* outU, float* outV);
// The staged vertices, 24 bytes each (u, v, colour, x, y, z): for tests.
const void* Primitive_Staged();
