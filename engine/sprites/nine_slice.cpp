// Nine-slice settings: the object, its drawing and mesh, the sprite's collector proxy and the
// six script properties.
#include "engine/sprites/nine_slice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/property.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/sprites/sprite.h"

namespace {

using V24 = VertexPCT;

KXObjectBase* g_NineSlicePrototype = nullptr;

// --- Geometry ---------------------------------------------------------------------------------

// Borders limited to the frame, so the middle's source span is never negative.
void ClampBorders(int32_t first, int32_t second, int32_t size, float* a, float* b) {
  const int32_t s = std::max(size, 0);
  const int32_t f = std::clamp(first, 0, s);
  *a = static_cast<float>(f);
  *b = static_cast<float>(std::clamp(second, 0, s - f));
}

// One axis of the grid: source and destination lines for a target extent T of a frame size S.
void Axis(float first, float second, float S, float T, float src[4], float dst[4]) {
  const float a = std::min(first, T);
  float r, m;
  const float middle = S - second - first;
  if (first > T) {
    r = 0;
    m = 0;
  } else {
    r = second;
    if (second + first > T) {
      r = T - first;
      m = 0;
    } else {
      m = middle > 0 ? (T - first - r) / middle : 0;
    }
  }
  src[0] = 0;
  src[1] = a;
  src[2] = a + middle;
  src[3] = src[2] + r;
  dst[0] = 0;
  dst[1] = a;
  dst[2] = a + (src[2] - a) * m;
  dst[3] = dst[2] + (src[3] - src[2]);
}

// The frame's texture and how source positions map onto it: the kept rectangle [k0, k1] and
// texture coordinate = (position - kx0 + ox) * texel.
struct FrameTexture {
  CTexture* texture = nullptr;
  float kx0 = 0, ky0 = 0, kx1 = 0, ky1 = 0;
  float ox = 0, oy = 0;
  float U(float sx) const { return (sx - kx0 + ox) * texture->texelWidth; }
  float V(float sy) const { return (sy - ky0 + oy) * texture->texelHeight; }
};

bool GetFrameTexture(const CSprite* sprite, int32_t frame, FrameTexture* out) {
  if (TPageEntry* entry = sprite->GetFramePageEntry(frame)) {
    TPageEntry e;
    std::memcpy(&e, entry, sizeof e);
    CTexture* t = GR_Texture_Get(e.tp);
    if (!t || !t->device) return false;
    out->texture = t;
    out->kx0 = e.xOffset;
    out->ky0 = e.yOffset;
    out->kx1 = static_cast<float>(e.xOffset + e.cropWidth);
    out->ky1 = static_cast<float>(e.yOffset + e.cropHeight);
    out->ox = e.x;
    out->oy = e.y;
    return true;
  }
  CTexture* t = GR_Texture_Get(sprite->GetFrameTextureId(frame));
  if (!t || !t->device) return false;
  out->texture = t;
  out->kx0 = out->ky0 = 0;
  out->kx1 = static_cast<float>(sprite->width);
  out->ky1 = static_cast<float>(sprite->height);
  out->ox = out->oy = 0;
  return true;
}

// (int)(alpha x 255) limited to 0..255; NaN gives 0.
uint32_t MeshColour(uint32_t colour, float alpha) {
  const float a = alpha * 255.0f;
  const uint32_t byte = !(a > 0.0f) ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
  return (byte << 24) | (colour & 0xFFFFFF);
}

// The two triangles of a quad by corner index (0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right); mirrored draws take the other winding.
const int kSameSign[6] = {0, 1, 2, 2, 1, 3};
const int kMirrored[6] = {2, 1, 0, 3, 1, 2};

int32_t Wrap(int32_t i, int32_t n) { return ((i % n) + n) % n; }

struct Grid {
  float sx[4], sy[4], dx[4], dy[4];
  float signX, signY, originX, originY;
};

Grid MakeGrid(const CNineSliceData& d, const CSprite* sprite, float tw, float th) {
  Grid g{};
  const float W = std::fabs(tw), H = std::fabs(th);
  const auto sw = static_cast<float>(sprite->width), sh = static_cast<float>(sprite->height);
  float l, r, t, b;
  ClampBorders(d.left, d.right, sprite->width, &l, &r);
  ClampBorders(d.top, d.bottom, sprite->height, &t, &b);
  Axis(l, r, sw, W, g.sx, g.dx);
  Axis(t, b, sh, H, g.sy, g.dy);
  g.signX = tw < 0 ? -1.0f : 1.0f;
  g.signY = th < 0 ? -1.0f : 1.0f;
  g.originX = sw > 0 ? W / sw * static_cast<float>(sprite->originX) * g.signX : 0;
  g.originY = sh > 0 ? H / sh * static_cast<float>(sprite->originY) * g.signY : 0;
  return g;
}

// The cell's mode: corners always stretch; any value outside 0..4 draws as a single copy.
int32_t CellMode(const CNineSliceData& d, int col, int row) {
  static const int kIndex[3][3] = {{-1, 1, -1}, {0, 4, 2}, {-1, 3, -1}};
  const int i = kIndex[row][col];
  if (i < 0) return NINESLICE_STRETCH;
  const int32_t m = d.tileMode[i];
  return m >= 0 && m <= NINESLICE_NONE ? m : NINESLICE_SINGLE;
}

int32_t BatchChunk() {
  const int32_t byBytes = VertexBuilder_MaxSubmitBytes() / static_cast<int32_t>(sizeof(V24));
  const int32_t n = std::min(16384, byBytes);
  return std::max(6, n - n % 6);
}

// --- Collector proxy ----------------------------------------------------------------------------

class SpriteGCProxy : public KXObjectBase {
 public:
  explicit SpriteGCProxy(CSprite* s) : KXObjectBase(0, RVK_UNSET), sprite(s) {
    KXObjectBase_Register(this, OBJECT_KIND_CONTAINER);
  }
  bool Mark(uint32_t* bitmap, int32_t bitCount) override {
    const bool marked = KXObjectBase::Mark(bitmap, bitCount);
    if (marked && sprite && sprite->nineSlice) sprite->nineSlice->Mark(bitmap, bitCount);
    return marked;
  }
  void Free(bool keepSmallMap) override {
    PreFree();
    ClearVariables(keepSmallMap, nullptr);
    delete this;
  }
  void FreeForGeneration(int32_t, GCDeferredList* deferred) override {
    ClearVariables(false, deferred);
    delete this;
  }
  CSprite* sprite;
};

// --- Properties ---------------------------------------------------------------------------------

CNineSliceData* Settings(KXObjectBase* self) {
  return self && self->objectKind == OBJECT_KIND_NINESLICE ? static_cast<CNineSliceData*>(self) : nullptr;
}
int64_t GetterIndex(int argc, RValue** args) { return argc >= 1 && args[0] ? args[0]->v64 : ARRAY_INDEX_WHOLE; }
// The setter gets the value and, after it, the index (argc counts the value only).
int64_t SetterIndex(int, RValue** args) { return args[1] ? args[1]->v64 : ARRAY_INDEX_WHOLE; }

bool NotIndexed(int64_t index) {
  if (index == ARRAY_INDEX_WHOLE) return true;
  Error_Raise("trying to index a property which is not an array");
  return false;
}

const char kIndexError[] = "trying to access index %d from an array with %d elements";

template <int32_t CNineSliceData::*Field>
RValue* GetBorder(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  CNineSliceData* d = Settings(self);
  if (NotIndexed(GetterIndex(argc, args)) && d) RValueAssignInt(result, d->*Field);
  return result;
}

template <int32_t CNineSliceData::*Field>
RValue* SetBorder(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  CNineSliceData* d = Settings(self);
  if (NotIndexed(SetterIndex(argc, args)) && d && argc >= 1) {
    d->*Field = RValueToInt32(args[0]);
    d->meshStale = 1;
  }
  return result;
}

RValue* GetEnabled(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  CNineSliceData* d = Settings(self);
  if (NotIndexed(GetterIndex(argc, args)) && d) RValueAssignInt(result, d->enabled ? 1 : 0);
  return result;
}

// Switching drawing on or off leaves the mesh as it is: it still fits the settings.
RValue* SetEnabled(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  CNineSliceData* d = Settings(self);
  if (NotIndexed(SetterIndex(argc, args)) && d && argc >= 1) d->enabled = RValueToBool(args[0]) ? 1 : 0;
  return result;
}

bool ModeIndexOk(int64_t index) {
  if (index >= 0 && index < NINESLICE_TILE_MODES) return true;
  Error_Raise(kIndexError, static_cast<int32_t>(index), NINESLICE_TILE_MODES);
  return false;
}

RValue* GetTileMode(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  CNineSliceData* d = Settings(self);
  const int64_t index = GetterIndex(argc, args);
  if (index != ARRAY_INDEX_WHOLE) {
    if (ModeIndexOk(index) && d) RValueAssignInt(result, d->tileMode[index]);
    return result;
  }
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(result);
  result->pArray = a;
  result->flags = 0;
  result->kind = RVK_ARRAY;
  if (!d || !Array_SetLength(a, NINESLICE_TILE_MODES)) return result;
  for (int32_t i = 0; i < NINESLICE_TILE_MODES; ++i) RValueFromInt(&a->items[i], d->tileMode[i]);
  return result;
}

RValue* SetTileMode(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  CNineSliceData* d = Settings(self);
  if (argc < 1 || !args[0]) return result;
  const int64_t index = SetterIndex(argc, args);
  if (index != ARRAY_INDEX_WHOLE) {
    if (ModeIndexOk(index) && d) {
      d->tileMode[index] = RValueToInt32(args[0]);
      d->meshStale = 1;
    }
    return result;
  }
  const RValue* v = args[0];
  if (RValueKindOf(v) != RVK_ARRAY || !v->pArray) return result;
  const RefDynamicArrayOfRValue* a = v->pArray;
  if (a->length > 0 && !a->items) {
    Error_Raise("Invalid array passed to tilemode property");
    return result;
  }
  if (a->length < NINESLICE_TILE_MODES) {
    Error_Raise("Array passed to tilemode property is too small - should have %d elements", NINESLICE_TILE_MODES);
    return result;
  }
  if (!d) return result;
  for (int32_t i = 0; i < NINESLICE_TILE_MODES; ++i) {
    int32_t mode = RValueToInt32(&a->items[i]);
    if (mode < 0 || mode > NINESLICE_NONE) {
      g_DebugConsole->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                             mode);
      mode = NINESLICE_STRETCH;
    }
    d->tileMode[i] = mode;
    d->meshStale = 1;
  }
  return result;
}

const KXAccessorEntry kProperties[] = {
    {"left", GetBorder<&CNineSliceData::left>, SetBorder<&CNineSliceData::left>},
    {"top", GetBorder<&CNineSliceData::top>, SetBorder<&CNineSliceData::top>},
    {"right", GetBorder<&CNineSliceData::right>, SetBorder<&CNineSliceData::right>},
    {"bottom", GetBorder<&CNineSliceData::bottom>, SetBorder<&CNineSliceData::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

// Every name of the table reaches its own accessor in the prototype. Ids are handed out again
// by each run's name table, so one name can land on another property's id.
bool PrototypeMatches(KXObjectBase* prototype) {
  for (const KXAccessorEntry& e : kProperties) {
    RValue* slot = prototype->FindHashedVariable(VarName_FindOrAdd(e.name));
    if (!slot || !RValueIsProperty(slot) || !slot->pObj) return false;
    const RValue* getter = slot->pObj->FindHashedVariable(1);  // the accessor's getter slot
    if (!getter || RValueKindOf(getter) != RVK_PTR || getter->ptr != reinterpret_cast<void*>(e.getter)) return false;
  }
  return true;
}

// A prototype left by an earlier run is made again (its root container or member ids are gone).
KXObjectBase** LivePrototype() {
  KXObjectBase** cell = &g_NineSlicePrototype;
  if (*cell && (!GC_IsRootObject(*cell) || !PrototypeMatches(*cell))) {
    if (GC_IsRootObject(*cell)) GC_RemoveRootObject(*cell);
    *cell = nullptr;
  }
  return cell;
}

}  // namespace

// --- The object ---------------------------------------------------------------------------------

CNineSliceData::CNineSliceData() : KXObjectBase(0, RVK_UNSET) {
  KXObjectBase_Register(this, OBJECT_KIND_NINESLICE);
  KXObjectBase::InitAccessorPrototype(this, LivePrototype(), "NineSlice", "NineSlicePrototype", kProperties,
                                      static_cast<int>(sizeof kProperties / sizeof kProperties[0]));
}

CNineSliceData::~CNineSliceData() { FreeMesh(); }

void CNineSliceData::Free(bool keepSmallMap) {
  PreFree();
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void CNineSliceData::FreeForGeneration(int32_t, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

void CNineSliceData::FreeMesh() {
  VN_FREE(meshPositions);
  VN_FREE(meshUVs);
  meshPositions = meshUVs = nullptr;
  meshCapacity = meshVertexCount = 0;
}

void CNineSliceData::AppendVertex(float x, float y, float u, float v) {
  if (meshVertexCount >= meshCapacity) {
    const int32_t capacity = meshCapacity == 0 ? 1 : meshCapacity * 2;
    auto* p = static_cast<float*>(VN_REALLOC(meshPositions, sizeof(float) * 2 * capacity));
    if (p) meshPositions = p;
    auto* t = static_cast<float*>(VN_REALLOC(meshUVs, sizeof(float) * 2 * capacity));
    if (t) meshUVs = t;
    if (!p || !t) return;
    meshCapacity = capacity;
  }
  meshPositions[2 * meshVertexCount] = x;
  meshPositions[2 * meshVertexCount + 1] = y;
  meshUVs[2 * meshVertexCount] = u;
  meshUVs[2 * meshVertexCount + 1] = v;
  ++meshVertexCount;
}

void CNineSliceData::Draw(float x, float y, float tw, float th, float angle, uint32_t colour, float alpha,
                          int32_t frame, CSprite* sprite, bool ignoreOrigin) {
  if (!sprite || sprite->kind != SPRITE_KIND_BITMAP || sprite->frameCount <= 0) return;
  frame = Wrap(frame, sprite->frameCount);
  for (int32_t m : tileMode) {
    if (m == NINESLICE_STRETCH) continue;
    if (meshStale || meshWidth != tw || meshHeight != th || meshFrame != frame || meshSpriteIndex != sprite->index)
      BuildMesh(tw, th, frame, sprite);
    DrawCachedMesh(x, y, angle, colour, alpha, sprite, ignoreOrigin);
    return;
  }
  FrameTexture ft;
  if (!GetFrameTexture(sprite, frame, &ft)) return;
  const Grid g = MakeGrid(*this, sprite, tw, th);
  const float ox = ignoreOrigin ? 0 : g.originX, oy = ignoreOrigin ? 0 : g.originY;
  Matrix4 rz;
  const bool turned = angle != 0.0f;
  if (turned) Matrix_BuildRotationZ(&rz, angle);
  float px[4][4], py[4][4], pu[4], pv[4];
  for (int i = 0; i < 4; ++i) {
    pu[i] = ft.U(std::clamp(g.sx[i], ft.kx0, ft.kx1));
    pv[i] = ft.V(std::clamp(g.sy[i], ft.ky0, ft.ky1));
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const float lx = g.dx[c] * g.signX - ox, ly = g.dy[r] * g.signY - oy;
      if (turned) {
        px[r][c] = lx * rz.m[0] + ly * rz.m[4] + x;
        py[r][c] = lx * rz.m[1] + ly * rz.m[5] + y;
      } else {
        px[r][c] = lx + x;
        py[r][c] = ly + y;
      }
    }
  }
  auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, ft.texture->device, VF_TEXTURED, 54));
  if (!v) return;
  const uint32_t c32 = MeshColour(colour, alpha);
  const float z = GR_GetDrawDepth();
  const int* order = (tw < 0) == (th < 0) ? kSameSign : kMirrored;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 6; ++k) {
        const int cc = c + (order[k] & 1), rr = r + (order[k] >> 1);
        *v++ = V24{pu[cc], pv[rr], c32, px[rr][cc], py[rr][cc], z};
      }
    }
  }
}

void CNineSliceData::BuildMesh(float tw, float th, int32_t frame, CSprite* sprite) {
  meshWidth = tw;
  meshHeight = th;
  meshFrame = frame;
  meshSpriteIndex = sprite->index;
  meshVertexCount = 0;
  meshStale = 0;
  const Grid g = MakeGrid(*this, sprite, tw, th);
  meshOriginX = g.originX;
  meshOriginY = g.originY;
  FrameTexture ft;
  if (!GetFrameTexture(sprite, frame, &ft)) return;
  const int* order = (tw < 0) == (th < 0) ? kSameSign : kMirrored;
  int32_t quads = 0;
  bool capped = false;
  // One quad: destination rectangle (unsigned) and its texture range.
  auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    if (quads >= NINESLICE_MAX_QUADS) {
      capped = true;
      return;
    }
    ++quads;
    const float xs[2] = {x0 * g.signX, x1 * g.signX}, ys[2] = {y0 * g.signY, y1 * g.signY};
    const float us[2] = {u0, u1}, vs[2] = {v0, v1};
    for (int k = 0; k < 6; ++k) {
      const int cx = order[k] & 1, cy = order[k] >> 1;
      AppendVertex(xs[cx], ys[cy], us[cx], vs[cy]);
    }
  };
  // A source span [s0, s1] shown at [d0, d1] (same scale either way), clipped to the kept range.
  auto clip = [](float* s0, float* s1, float* d0, float* d1, float k0, float k1) {
    const float scale = *s1 > *s0 ? (*d1 - *d0) / (*s1 - *s0) : 0;
    if (*s0 < k0) {
      *d0 += (k0 - *s0) * scale;
      *s0 = k0;
    }
    if (*s1 > k1) {
      *d1 -= (*s1 - k1) * scale;
      *s1 = k1;
    }
    return *s1 > *s0;
  };
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const int32_t mode = CellMode(*this, col, row);
      const float sx0 = g.sx[col], sx1 = g.sx[col + 1], sy0 = g.sy[row], sy1 = g.sy[row + 1];
      const float dx0 = g.dx[col], dx1 = g.dx[col + 1], dy0 = g.dy[row], dy1 = g.dy[row + 1];
      if (mode == NINESLICE_NONE || sx1 - sx0 <= 0 || sy1 - sy0 <= 0) continue;
      if (sx1 <= ft.kx0 || sx0 >= ft.kx1 || sy1 <= ft.ky0 || sy0 >= ft.ky1) continue;
      if (mode == NINESLICE_STRETCH) {
        float a0 = sx0, a1 = sx1, b0 = sy0, b1 = sy1, e0 = dx0, e1 = dx1, f0 = dy0, f1 = dy1;
        if (!clip(&a0, &a1, &e0, &e1, ft.kx0, ft.kx1) || !clip(&b0, &b1, &f0, &f1, ft.ky0, ft.ky1)) continue;
        quad(e0, f0, e1, f1, ft.U(a0), ft.V(b0), ft.U(a1), ft.V(b1));
        continue;
      }
      const float cw = sx1 - sx0, ch = sy1 - sy0;
      const float dw = dx1 - dx0, dh = dy1 - dy0;
      if (dw <= 0 || dh <= 0) continue;
      const bool tiled = mode == NINESLICE_REPEAT || mode == NINESLICE_MIRROR;
      const double cols = tiled ? std::ceil(dw / cw) : 1, rows = tiled ? std::ceil(dh / ch) : 1;
      for (double j = 0; j < rows && !capped; ++j) {
        for (double i = 0; i < cols && !capped; ++i) {
          float e0 = dx0 + static_cast<float>(i) * cw, f0 = dy0 + static_cast<float>(j) * ch;
          float e1 = std::min(e0 + cw, dx1), f1 = std::min(f0 + ch, dy1);
          float a0 = sx0, a1 = sx0 + (e1 - e0), b0 = sy0, b1 = sy0 + (f1 - f0);
          if (!clip(&a0, &a1, &e0, &e1, ft.kx0, ft.kx1) || !clip(&b0, &b1, &f0, &f1, ft.ky0, ft.ky1)) continue;
          float u0 = ft.U(a0), u1 = ft.U(a1), v0 = ft.V(b0), v1 = ft.V(b1);
          if (mode == NINESLICE_MIRROR && std::fmod(i, 2.0) == 1.0) std::swap(u0, u1);
          if (mode == NINESLICE_MIRROR && std::fmod(j, 2.0) == 1.0) std::swap(v0, v1);
          quad(e0, f0, e1, f1, u0, v0, u1, v1);
        }
      }
    }
  }
  if (capped)
    g_DebugConsole->Output("Nine-slice sprite %s: more than %d tiles, the rest are not drawn\n",
                           sprite->name ? sprite->name : "", NINESLICE_MAX_QUADS);
}

void CNineSliceData::DrawCachedMesh(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite,
                                    bool ignoreOrigin) {
  if (!sprite || meshVertexCount <= 0) return;
  FrameTexture ft;
  if (!GetFrameTexture(sprite, meshFrame, &ft)) return;
  const uint32_t c32 = MeshColour(colour, alpha);
  const float z = GR_GetDrawDepth();
  const float ox = ignoreOrigin ? 0 : meshOriginX, oy = ignoreOrigin ? 0 : meshOriginY;
  Matrix4 rz;
  const bool turned = angle != 0.0f;
  if (turned) Matrix_BuildRotationZ(&rz, angle);
  const int32_t chunk = BatchChunk();
  for (int32_t at = 0; at < meshVertexCount; at += chunk) {
    const int32_t n = std::min(chunk, meshVertexCount - at);
    auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, ft.texture->device, VF_TEXTURED, n));
    if (!v) return;
    for (int32_t k = 0; k < n; ++k) {
      const float lx = meshPositions[2 * (at + k)] - ox, ly = meshPositions[2 * (at + k) + 1] - oy;
      float px = lx + x, py = ly + y;
      if (turned) {
        px = lx * rz.m[0] + ly * rz.m[4] + x;
        py = lx * rz.m[1] + ly * rz.m[5] + y;
      }
      v[k] = V24{meshUVs[2 * (at + k)], meshUVs[2 * (at + k) + 1], c32, px, py, z};
    }
  }
}

// --- Sprites and their settings -----------------------------------------------------------------

CNineSliceData* NineSlice_Of(const CSprite* sprite) {
  return sprite && sprite->nineSlice && sprite->nineSlice->objectKind == OBJECT_KIND_NINESLICE
             ? static_cast<CNineSliceData*>(sprite->nineSlice)
             : nullptr;
}

bool NineSlice_Enabled(const CSprite* sprite) {
  const CNineSliceData* d = NineSlice_Of(sprite);
  return d && d->enabled;
}

CNineSliceData* NineSlice_FromWords(const uint8_t* words) {
  int32_t w[10];
  std::memcpy(w, words, sizeof w);
  auto* d = new CNineSliceData();
  d->left = w[0];
  d->top = w[1];
  d->right = w[2];
  d->bottom = w[3];
  d->enabled = w[4] != 0;
  for (int i = 0; i < NINESLICE_TILE_MODES; ++i) d->tileMode[i] = w[5 + i];
  d->meshStale = 1;
  return d;
}

void NineSlice_SpriteChanged(CSprite* sprite) {
  if (CNineSliceData* d = NineSlice_Of(sprite)) d->meshStale = 1;
}

void CSprite::SetNineSlice(KXObjectBase* settings) {
  nineSlice = settings;
  if (settings) {
    if (!gcProxy) {
      gcProxy = new SpriteGCProxy(this);
      GC_AddRootObject(gcProxy);
    }
    GC_WriteBarrier(gcProxy, settings);
    return;
  }
  if (gcProxy) {
    auto* proxy = static_cast<SpriteGCProxy*>(gcProxy);
    proxy->sprite = nullptr;
    // A proxy no longer rooted went with an earlier run's collector state.
    if (GC_IsRootObject(proxy)) GC_RemoveRootObject(proxy);
    gcProxy = nullptr;
  }
}

CollisionBox CSprite::ComputeBoundingBox(float xscale, float yscale) const {
  const float e = g_CollisionCompatibility ? 1.0f : 0.0f;
  const float X = std::fabs(xscale), Y = std::fabs(yscale);
  const float l = bboxLeft, t = bboxTop, r = bboxRight + 1, b = bboxBottom + 1;
  CollisionBox box{};
  const CNineSliceData* d = NineSlice_Of(this);
  if (!d || !d->enabled) {
    box = {(l - originX) * X, (t - originY) * Y, (r - originX) * X, (b - originY) * Y};
  } else {
    const float E = static_cast<float>(width) * X, F = static_cast<float>(height) * Y;
    if (l == 0 && t == 0 && std::trunc(r) == std::trunc(static_cast<float>(width) - 1 + e) &&
        std::trunc(b) == std::trunc(static_cast<float>(height) - 1 + e)) {
      box = {0, 0, r * X, b * Y};
    } else {
      auto map = [](float v, int32_t first, int32_t second, int32_t size, float stretched) {
        float a, c;
        ClampBorders(first, second, size, &a, &c);
        const auto s = static_cast<float>(size);
        const float mid = (a > stretched || stretched < a + c) ? 0 : stretched - (a + c);
        const float f0 = std::min(a, stretched);
        float out;
        if (v <= a) out = v;
        else if (v >= s - c) out = v - (s - c) + mid + f0;
        else out = s - c - a > 0 ? (v - a) / (s - c - a) * mid + f0 : f0;
        return std::min(out, stretched);
      };
      box = {map(l, d->left, d->right, width, E), map(t, d->top, d->bottom, height, F),
             map(r, d->left, d->right, width, E), map(b, d->top, d->bottom, height, F)};
    }
    box.left -= originX * X;
    box.right -= originX * X;
    box.top -= originY * Y;
    box.bottom -= originY * Y;
  }
  if (xscale < 0) {
    box.left = -box.left;
    box.right = -box.right;
  }
  if (yscale < 0) {
    box.top = -box.top;
    box.bottom = -box.bottom;
  }
  if (box.left > box.right) std::swap(box.left, box.right);
  if (box.top > box.bottom) std::swap(box.top, box.bottom);
  box.right -= e;
  box.bottom -= e;
  return box;
}

CollisionBox NineSlice_BoundingBox(const CSprite* sprite, float xscale, float yscale) {
  return sprite ? sprite->ComputeBoundingBox(xscale, yscale) : CollisionBox{};
}
