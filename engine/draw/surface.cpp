// The surface table, the surface stack, surface drawing and pixel read-back.
#include "engine/draw/surface.h"

#include <cstring>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_draw.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffer.h"
#include "engine/lib/buffer_graphics_seam.h"
#include "engine/lib/half_float.h"
#include "engine/platform/console.h"
#include "engine/runner/builtins/resource_counts.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/runner/rooms/surface_service.h"

ApplicationSurfaceState g_AppSurface;
bool g_SurfaceDepthEnabled = true;
bool g_DrawCullingBypass = false;
SurfaceViewHooks g_SurfaceViewHooks{};

namespace {

constexpr int32_t kBuckets = 128;
constexpr float kSurfaceDegToRad = 0.017453292f;

// Id -> record in 128 buckets chosen by id & 127.
std::vector<SurfaceRecord*> s_Buckets[kBuckets];
int32_t s_Count = 0;
int32_t s_NextId = 0;  // never goes back, so a freed id is not handed out again

std::vector<SurfaceRecord*>& BucketOf(int32_t id) { return s_Buckets[static_cast<uint32_t>(id) & (kBuckets - 1)]; }

void Insert(SurfaceRecord* r) {
  BucketOf(r->id).push_back(r);
  ++s_Count;
}

void Remove(int32_t id) {
  std::vector<SurfaceRecord*>& b = BucketOf(id);
  for (size_t i = 0; i < b.size(); ++i)
    if (b[i]->id == id) {
      delete b[i];
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(i));
      --s_Count;
      return;
    }
}

struct StackEntry {
  int32_t viewport[4];
  float viewArea[5];
  Matrix4 view;
  Matrix4 projection;
  bool cullingBypass;
  int32_t targets[4];
};
StackEntry s_Stack[SURFACE_STACK_MAX];
int32_t s_Depth = 0;
int32_t s_Targets[4] = {-1, -1, -1, -1};

CDeviceTexture* DeviceTextureOf(const SurfaceRecord* r) {
  return r && r->texture >= 0 ? GR_Texture_GetDeviceTexture(r->texture) : nullptr;
}

bool Changed(const StackEntry& e) {
  for (int32_t s = 3; s >= 0; --s)
    if (e.targets[s] != s_Targets[s]) return true;
  return false;
}

void SetViewArea(float x, float y, float w, float h, float angle) {
  float area[5];
  Matrix4 v, p;
  if (g_SurfaceViewHooks.activeCamera && g_SurfaceViewHooks.setCameraArea &&
      g_SurfaceViewHooks.activeCamera(area, &v, &p))
    g_SurfaceViewHooks.setCameraArea(x, y, w, h, angle);
  else
    GR_SetViewArea(x, y, w, h, angle);
}

}  // namespace

// ---- Table and records ----

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format) {
  SurfaceRecord* r = nullptr;
  if (id < 0) {
    id = s_NextId;
    while (GR_Surface_Find(id)) ++id;
    s_NextId = id + 1;
    r = new SurfaceRecord();
    r->id = id;
    Insert(r);
  } else {
    r = GR_Surface_Find(id);
    if (!r) return -1;
  }
  const int32_t texture = GR_Texture_CreateRenderTarget(width, height, format, g_SurfaceDepthEnabled);
  const bool app = id == g_RunValues.appSurfaceId;
  if (texture < 0) {
    if (app) g_RunValues.appSurfaceWidth = g_RunValues.appSurfaceHeight = 1;
    Remove(id);
    return -1;
  }
  r->texture = texture;
  r->width = width;
  r->height = height;
  if (app) {
    g_RunValues.appSurfaceWidth = width;
    g_RunValues.appSurfaceHeight = height;
  }
  return id;
}

SurfaceRecord* GR_Surface_Find(int32_t id) {
  for (SurfaceRecord* r : BucketOf(id))
    if (r->id == id) return r;
  return nullptr;
}

bool GR_Surface_Exists(int32_t id) { return GR_Surface_Find(id) != nullptr; }
const SurfaceRecord* Surface_Get(int32_t id) { return GR_Surface_Find(id); }
int32_t GR_Surface_Count() { return s_Count; }

int32_t GR_Surface_GetWidth(int32_t id) {
  if (id == g_RunValues.appSurfaceId) return g_RunValues.appSurfaceWidth;
  const SurfaceRecord* r = GR_Surface_Find(id);
  return r ? r->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
  if (id == g_RunValues.appSurfaceId) return g_RunValues.appSurfaceHeight;
  const SurfaceRecord* r = GR_Surface_Find(id);
  return r ? r->height : -1;
}

int64_t GR_Surface_GetTexture(int32_t id) {
  const SurfaceRecord* r = GR_Surface_Find(id);
  return r ? r->texture : -1;
}

int32_t GR_Surface_GetFormat(int32_t id) {
  const CDeviceTexture* tex = DeviceTextureOf(GR_Surface_Find(id));
  return tex ? tex->format : 0;
}

bool GR_Surface_IsValidFormat(int32_t format) { return format == 6 || (format >= 9 && format <= 15); }

const char* GR_Surface_FormatName(int32_t format) {
  switch (format) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "surface_unknown";
  }
}

bool GR_Surface_IsOnStack(int32_t id) {
  for (int32_t s = 0; s < 4; ++s)
    if (s_Targets[s] == id) return true;
  for (int32_t d = 0; d < s_Depth; ++d)
    for (int32_t s = 0; s < 4; ++s)
      if (s_Stack[d].targets[s] == id) return true;
  return false;
}

SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id) {
  SurfaceRecord* r = GR_Surface_Find(id);
  if (!r) return nullptr;
  for (int32_t s = 0; s < 4; ++s)
    if (s_Targets[s] == id) {
      GR_Surface_ResetTarget();
      break;
    }
  if (r->texture >= 0) GR_Texture_Free(r->texture);
  r->texture = -1;
  return r;
}

void GR_Surface_Free(int32_t id, bool force) {
  if (!force && id == g_RunValues.appSurfaceId) return;
  VertexBuilder_Flush();
  if (!GR_Surface_ReleaseTexture(id)) return;
  Remove(id);
}

void GR_Surface_FreeAll() {
  VertexBuilder_Flush();
  std::vector<int32_t> ids;
  for (auto& b : s_Buckets)
    for (SurfaceRecord* r : b) ids.push_back(r->id);
  for (int32_t id : ids) GR_Surface_ReleaseTexture(id);
  for (int32_t id : ids) Remove(id);
  g_RunValues.appSurfaceId = SURFACE_NO_APPLICATION;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
  if (GR_Surface_IsOnStack(id)) {
    Error_Raise(
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
        "surface stack.");
    return false;
  }
  VertexBuilder_Flush();
  SurfaceRecord* r = GR_Surface_ReleaseTexture(id);
  if (!r) return false;
  r->texture = -1;
  r->width = r->height = 0;
  if (id == g_RunValues.appSurfaceId) g_RunValues.appSurfaceWidth = g_RunValues.appSurfaceHeight = 1;
  return GR_Surface_Create(width, height, id, SURFACE_FORMAT_RGBA8) >= 0;
}

// ---- Render targets ----

bool GR_Surface_SetTargetExt(int32_t slot, int32_t id) {
  if (slot < 0 || slot > 3) return false;
  const bool changing = id != s_Targets[slot];
  if (changing) {
    if (!GR_HasDevice()) return false;
    VertexBuilder_Flush();
  }
  const SurfaceRecord* r = GR_Surface_Find(id);
  if (!r) {
    Error_Raise("Trying to set a surface target that does not exist.");
    return false;
  }
  CDeviceTexture* tex = DeviceTextureOf(r);
  if (!tex) return false;
  if (s_Depth >= SURFACE_STACK_MAX) {
    Error_Raise("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  if (slot > 0) {
    if (!changing) return true;
    s_Targets[slot] = id;
    return GR_D3D_SetTarget(slot, tex);
  }
  StackEntry& e = s_Stack[s_Depth];
  std::memcpy(e.viewport, g_GpuDisplay.viewport, sizeof e.viewport);
  float area[5];
  Matrix4 view, projection;
  if (g_SurfaceViewHooks.activeCamera && g_SurfaceViewHooks.activeCamera(area, &view, &projection)) {
    std::memcpy(e.viewArea, area, sizeof e.viewArea);
    e.view = view;
    e.projection = projection;
  } else {
    // No matrices are saved; the slot keeps those of an earlier push.
    std::memcpy(e.viewArea, g_GpuView.viewArea, sizeof e.viewArea);
  }
  e.cullingBypass = g_DrawCullingBypass;
  std::memcpy(e.targets, s_Targets, sizeof e.targets);
  ++s_Depth;
  if (!changing) return true;
  if (!GR_D3D_PushTargets()) {
    Error_Raise("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  if (!GR_D3D_SetTarget(0, tex)) return false;
  GR_SetViewport(0, 0, r->width, r->height);
  SetViewArea(0.0f, 0.0f, static_cast<float>(r->width), static_cast<float>(r->height), 0.0f);
  s_Targets[0] = id;
  return true;
}

bool GR_Surface_SetTarget(int32_t id) { return GR_Surface_SetTargetExt(0, id); }

bool GR_Surface_ResetTarget() {
  if (s_Depth < 1) {
    Error_Raise("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    return false;
  }
  const StackEntry& e = s_Stack[s_Depth - 1];
  const bool changed = Changed(e);
  if (changed) {
    if (!GR_HasDevice()) return false;
    VertexBuilder_Flush();
    if (!GR_D3D_PopTargets()) return false;
  }
  --s_Depth;
  std::memcpy(s_Targets, e.targets, sizeof s_Targets);
  g_DrawCullingBypass = e.cullingBypass;
  if (g_SurfaceViewHooks.drawingGui && g_SurfaceViewHooks.drawingGui() && s_Depth == 0) {
    if (g_SurfaceViewHooks.restoreGui) g_SurfaceViewHooks.restoreGui();
    return true;
  }
  if (!changed) return true;
  GR_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
  float area[5];
  Matrix4 view, projection;
  if (g_SurfaceViewHooks.activeCamera && g_SurfaceViewHooks.activeCamera(area, &view, &projection)) {
    if (g_SurfaceViewHooks.setCameraArea)
      g_SurfaceViewHooks.setCameraArea(e.viewArea[0], e.viewArea[1], e.viewArea[2], e.viewArea[3], e.viewArea[4]);
    if (g_SurfaceViewHooks.setCameraMatrices) g_SurfaceViewHooks.setCameraMatrices(e.view, e.projection);
  } else {
    GR_SetViewArea(e.viewArea[0], e.viewArea[1], e.viewArea[2], e.viewArea[3], e.viewArea[4]);
  }
  return true;
}

int32_t GR_Surface_GetTarget() { return s_Targets[0]; }
int32_t GR_Surface_GetTargetExt(int32_t slot) { return slot >= 0 && slot < 4 ? s_Targets[slot] : -1; }
int32_t GR_Surface_StackDepth() { return s_Depth; }

// ---- Drawing ----

void GR_Surface_Draw(int32_t id, float x, float y) {
  if (const SurfaceRecord* r = GR_Surface_Find(id)) GR_Texture_DrawSimple(r->texture, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
  if (const SurfaceRecord* r = GR_Surface_Find(id))
    GR_Texture_DrawExt(r->texture, 0, 0, x, y, xs, ys, angle * kSurfaceDegToRad, colour, alpha);
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha) {
  const SurfaceRecord* r = GR_Surface_Find(id);
  if (!r || !(w > 0) || !(h > 0) || r->width <= 0 || r->height <= 0) return;
  GR_Texture_DrawExt(r->texture, 0, 0, x, y, w / static_cast<float>(r->width), h / static_cast<float>(r->height), 0,
                     colour, alpha);
}

bool GR_Surface_DrawPartExt(int32_t id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                            uint32_t colour, float alpha) {
  const SurfaceRecord* r = GR_Surface_Find(id);
  if (!r) {
    Error_Raise("Trying to use non-existing surface.");
    return false;
  }
  GR_Texture_DrawPart(r->texture, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
  return true;
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (const SurfaceRecord* r = GR_Surface_Find(id))
    GR_Texture_DrawGeneral(r->texture, left, top, w, h, x, y, xs, ys, angle * kSurfaceDegToRad, c1, c2, c3, c4,
                           alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xs, float ys, bool across, bool down, float left,
                          float top, float w, float h, uint32_t colour, float alpha) {
  if (const SurfaceRecord* r = GR_Surface_Find(id))
    GR_Texture_DrawTiled(r->texture, 0, 0, x, y, xs, ys, across, down, left, top, w, h, colour, alpha);
}

// ---- Pixels ----

TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!GR_HasDevice()) return nullptr;
  VertexBuilder_Flush();
  const SurfaceRecord* r = GR_Surface_Find(id);
  CDeviceTexture* tex = DeviceTextureOf(r);
  if (!tex) return nullptr;
  if (tex->format != SURFACE_FORMAT_RGBA8) {
    g_DebugConsole->Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                           GR_Surface_FormatName(tex->format), GR_Surface_FormatName(SURFACE_FORMAT_RGBA8));
    return nullptr;
  }
  // Sizes come from scripts: bound them in 64 bits before anything is allocated.
  if (width <= 0 || height <= 0) return nullptr;
  const int64_t bytes = static_cast<int64_t>(width) * height * 4;
  if (width > GPU_MAX_CREATE_SIZE || height > GPU_MAX_CREATE_SIZE || bytes > INT32_MAX - 1024) return nullptr;
  const int64_t right = static_cast<int64_t>(x) + width, bottom = static_cast<int64_t>(y) + height;
  uint8_t* pixels = nullptr;
  if (x < 0 || y < 0 || right > r->width || bottom > r->height) {
    g_DebugConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                           width, height);
    pixels = static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(bytes)));
    if (!pixels) return nullptr;
    const int64_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    const int64_t x1 = right < r->width ? right : r->width, y1 = bottom < r->height ? bottom : r->height;
    if (x1 > x0 && y1 > y0) {
      const auto cw = static_cast<int32_t>(x1 - x0), ch = static_cast<int32_t>(y1 - y0);
      uint8_t* part = GR_D3D_ReadTextureRect(tex, static_cast<int32_t>(x0), static_cast<int32_t>(y0), cw, ch);
      if (part) {
        const int64_t col = x0 - x, row = y0 - y;
        for (int32_t j = 0; j < ch; ++j)
          std::memcpy(pixels + ((row + j) * width + col) * 4, part + static_cast<int64_t>(j) * cw * 4,
                      static_cast<size_t>(cw) * 4);
        VN_FREE(part);
      }
    }
  } else {
    pixels = GR_D3D_ReadTextureRect(tex, x, y, width, height);
  }
  if (!pixels) return nullptr;
  TBitmap* bitmap = TBitmap_New();
  bitmap->SetFormat(7);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (!bitmap->Lock(j, &row, &stride)) {
      delete bitmap;
      VN_FREE(pixels);
      return nullptr;
    }
    std::memcpy(row, pixels + static_cast<int64_t>(j) * width * 4, static_cast<size_t>(width) * 4);
  }
  bitmap->Unlock();
  VN_FREE(pixels);
  return bitmap;
}

namespace {

void SetArray(RValue* result, const double v[4]) {
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValue value;
  value.pArray = a;
  value.flags = 0;
  value.kind = RVK_ARRAY;
  if (Array_SetLength(a, 4))
    for (int32_t i = 0; i < 4; ++i) RValueFromReal(&a->items[i], v[i]);
  RValueFree(result);
  *result = value;
}

uint16_t U16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

float F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

int32_t Surface_PixelToValue(RValue* result, const uint8_t* pixel, int32_t format) {
  RValueFree(result);
  RValueFromReal(result, 0.0);
  if (!pixel) return 0;
  switch (format) {
    case 6: {
      uint32_t v;
      std::memcpy(&v, pixel, 4);
      RValueFromReal(result, static_cast<double>(v));
      return 1;
    }
    case 9: {
      const double v[4] = {Half_ToFloat(U16(pixel)), 0, 0, 0};
      SetArray(result, v);
      return 1;
    }
    case 10: {
      const double v[4] = {F32(pixel), 0, 0, 0};
      SetArray(result, v);
      return 1;
    }
    case 11: {
      const uint16_t w = U16(pixel);
      auto field = [w](int32_t shift) {
        const int32_t n = static_cast<int32_t>((w >> shift) & 0xF);
        const auto v = static_cast<uint32_t>(static_cast<double>(n) / 15.0 * 255.0);
        return v > 255 ? 255u : v;
      };
      const uint32_t b = field(0), g = field(4), r = field(8), a = field(12);
      RValueFromReal(result, static_cast<double>(a) * 16777216.0 + b * 65536.0 + g * 256.0 + r);
      return 1;
    }
    case 12: RValueFromReal(result, pixel[0]); return 1;
    case 13: RValueFromReal(result, U16(pixel)); return 1;
    case 14: {
      const double v[4] = {Half_ToFloat(U16(pixel)), Half_ToFloat(U16(pixel + 2)), Half_ToFloat(U16(pixel + 4)),
                           Half_ToFloat(U16(pixel + 6))};
      SetArray(result, v);
      return 1;
    }
    case 15: {
      const double v[4] = {F32(pixel), F32(pixel + 4), F32(pixel + 8), F32(pixel + 12)};
      SetArray(result, v);
      return 1;
    }
    default: return -1;
  }
}

// ---- Seams ----

namespace {

bool SeamExists(int32_t id) { return DeviceTextureOf(GR_Surface_Find(id)) != nullptr; }

bool SeamTexture(int32_t id, int32_t* width, int32_t* height, int32_t* format) {
  const CDeviceTexture* tex = DeviceTextureOf(GR_Surface_Find(id));
  if (!tex) return false;
  *width = tex->width;
  *height = tex->height;
  *format = tex->format;
  return true;
}

uint8_t* SeamRead(int32_t id, int32_t width, int32_t height) {
  VertexBuilder_Flush();
  return GR_D3D_ReadTextureRect(DeviceTextureOf(GR_Surface_Find(id)), 0, 0, width, height);
}

void SeamWrite(int32_t id, const uint8_t* pixels, int32_t width, int32_t height) {
  VertexBuilder_Flush();
  GR_D3D_WriteTextureRect(DeviceTextureOf(GR_Surface_Find(id)), pixels, width, height);
}

bool RunnerGet(int32_t id, RunnerSurfaceRecord* out) {
  const SurfaceRecord* r = GR_Surface_Find(id);
  if (!r) return false;
  *out = RunnerSurfaceRecord{r->id, r->texture, r->width, r->height};
  return true;
}

const BufferGraphicsSeam kSeam = {VertexBuffer_SeamGet, VertexBuffer_SeamFormatSize, SeamExists, SeamTexture,
                                   SeamRead, SeamWrite};

}  // namespace

void Surface_InstallSeams() {
  g_BufferGraphicsSeam = &kSeam;
  g_ResourceCountHooks.surfaces = GR_Surface_Count;
  g_SurfaceGetHook = RunnerGet;
  // Device resets and shutdown free every surface.
  Gpu_OwnHooks()->freeAllSurfaces = GR_Surface_FreeAll;
}

void Surface_ResetAll() {
  GR_Surface_FreeAll();
  s_Depth = 0;
  for (int32_t& t : s_Targets) t = -1;
  s_NextId = 0;  // every surface is gone: the next run numbers from 0 again
  g_AppSurface = ApplicationSurfaceState{};
  g_SurfaceDepthEnabled = true;
  g_DrawCullingBypass = false;
}
