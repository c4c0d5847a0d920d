// Device textures, the render-target stack and the texture stages.
#include "engine/gpu/device_texture.h"
#include "engine/gpu/texture_groups.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/gpu/device.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/image_decode.h"
#include "engine/platform/message_box.h"
#include "engine/platform/console.h"

int64_t g_TextureChanges = 0;

namespace {

struct TargetLevel {
  CDeviceTexture* colour[4];
  CDeviceTexture* depth;
};

CDeviceTexture* s_All = nullptr;
TargetLevel s_Targets[GPU_TARGET_LEVELS] = {};
int32_t s_Level = 0;
CDeviceTexture* s_Stages[GPU_TEXTURE_STAGES] = {};
CDeviceTexture* s_White = nullptr;
CDeviceTexture* s_Screen = nullptr;
int32_t s_MaxTextureSize = 2048;

constexpr uint32_t kRawMagic = 0x20574152;         // "RAW "
constexpr uint32_t kPngMagic = 0x474E5089;         // 0x89 "PNG"
constexpr uint32_t kQuickMagic = 0x716F6966;       // "fioq"
constexpr uint32_t kQuickPackedMagic = 0x716F7A32; // "2zoq"
constexpr int32_t kRawHeader = 16;

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void Link(CDeviceTexture* tex) {
  tex->next = s_All;
  s_All = tex;
}

void Unlink(CDeviceTexture* tex) {
  for (CDeviceTexture** p = &s_All; *p; p = &(*p)->next) {
    if (*p == tex) {
      *p = tex->next;
      return;
    }
  }
}

// Texels of a "RAW " blob that really holds them, or null.
const uint8_t* RawTexels(const CDeviceTexture* tex, int32_t* w, int32_t* h) {
  if (!tex->sourceBlob || tex->blobSize < kRawHeader || ReadU32(tex->sourceBlob) != kRawMagic) return nullptr;
  const uint32_t bw = ReadU32(tex->sourceBlob + 4);
  const uint32_t bh = ReadU32(tex->sourceBlob + 8);
  const uint64_t need = static_cast<uint64_t>(bw) * bh * static_cast<uint64_t>(GR_D3D_FormatTexelBytes(tex->format));
  if (bw == 0 || bh == 0 || bw > 0x7FFFFFFF || bh > 0x7FFFFFFF ||
      need > static_cast<uint64_t>(tex->blobSize - kRawHeader))
    return nullptr;  // a short blob would be read past its end
  *w = static_cast<int32_t>(bw);
  *h = static_cast<int32_t>(bh);
  return tex->sourceBlob + kRawHeader;
}

int32_t MipLevels(int32_t w, int32_t h, int32_t maxMip) {
  int32_t n = w > h ? w : h;
  int32_t levels = 1;
  while (n > 1) {
    n /= 2;
    ++levels;
  }
  if (maxMip > 0 && levels >= maxMip + 1) levels = maxMip + 1;
  return levels;
}

// The box-filtered chain below level 0, uploaded level by level.
void GenerateMips(GpuBackend* be, GpuTextureResources* res, const uint8_t* level0, int32_t w, int32_t h,
                  int32_t levels) {
  std::vector<uint8_t> a(level0, level0 + static_cast<size_t>(w) * h * 4);
  std::vector<uint8_t> b;
  for (int32_t level = 1; level < levels; ++level) {
    const int32_t nw = w / 2 > 0 ? w / 2 : 1;
    const int32_t nh = h / 2 > 0 ? h / 2 : 1;
    b.assign(static_cast<size_t>(nw) * nh * 4, 0);
    if (w == 1 || h == 1) {
      for (int32_t i = 0; i < nw * nh; ++i)
        for (int c = 0; c < 4; ++c) b[i * 4 + c] = static_cast<uint8_t>((a[(2 * i) * 4 + c] + a[(2 * i + 1) * 4 + c]) / 2);
    } else {
      for (int32_t y = 0; y < nh; ++y)
        for (int32_t x = 0; x < nw; ++x)
          for (int c = 0; c < 4; ++c) {
            const size_t r0 = (static_cast<size_t>(2 * y) * w + 2 * x) * 4 + c;
            const size_t r1 = r0 + static_cast<size_t>(w) * 4;
            b[(static_cast<size_t>(y) * nw + x) * 4 + c] = static_cast<uint8_t>((a[r0] + a[r0 + 4] + a[r1] + a[r1 + 4]) / 4);
          }
    }
    be->Upload(res, level, 0, 0, nw, nh, b.data(), nw * 4);
    a.swap(b);
    w = nw;
    h = nh;
    if (w == 1 && h == 1) break;
  }
  res->flags |= GPU_RES_MIPS_GENERATED;
}

void ClearStage(int32_t stage) {
  s_Stages[stage] = nullptr;
  GpuBackend* be = Gpu_Backend();
  if (!be) return;
  if (s_White) {
    GR_D3D_EnsureResources(s_White, true, -1, nullptr, 0, 0);
    be->BindTextureStage(stage, s_White->resources);
  } else {
    be->BindTextureStage(stage, nullptr);
  }
}

bool IsColourTarget(const CDeviceTexture* tex) {
  for (int32_t l = 0; l <= s_Level; ++l)
    for (CDeviceTexture* c : s_Targets[l].colour)
      if (c == tex) return true;
  return false;
}

void ForgetTarget(const CDeviceTexture* tex) {
  for (int32_t l = 0; l <= s_Level; ++l) {
    for (CDeviceTexture*& c : s_Targets[l].colour)
      if (c == tex) c = nullptr;
    if (s_Targets[l].depth == tex) s_Targets[l].depth = nullptr;
  }
}

}  // namespace

int32_t GR_D3D_FormatTexelBytes(int32_t format) {
  switch (format) {
    case 6: case 10: return 4;
    case 9: case 11: case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
  }
}

int32_t GR_Format_PixelSize(int32_t format) { return GR_D3D_FormatTexelBytes(format); }

CDeviceTexture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t maxMipLevel, uint32_t createFlags,
                                     int32_t format) {
  auto* tex = new CDeviceTexture();
  tex->format = format;
  tex->maxMipLevel = maxMipLevel;
  if (createFlags & DEVTEX_CREATE_MIPS) tex->flags |= DEVTEX_MARKED_FOR_MIPS;
  if (createFlags & DEVTEX_CREATE_PERSISTENT) tex->flags |= DEVTEX_PERSISTENT;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (createFlags & DEVTEX_CREATE_RENDER_TARGET) {
    tex->maxMipLevel = 0;
    if (createFlags & DEVTEX_CREATE_DEPTH) tex->flags |= DEVTEX_WANTS_DEPTH;
  } else if (width > 0 && height > 0) {
    if (width > s_MaxTextureSize) width = s_MaxTextureSize;
    if (height > s_MaxTextureSize) height = s_MaxTextureSize;
    // Cleared, so a texture read before anything was copied in shows nothing left over.
    tex->pixelBuffer = static_cast<uint8_t*>(
        std::calloc(static_cast<size_t>(width) * height, static_cast<size_t>(GR_Format_PixelSize(format))));
    if (!tex->pixelBuffer) {
      delete tex;
      return nullptr;
    }
  }
  tex->width = width;
  tex->height = height;
  Link(tex);
  return tex;
}

CDeviceTexture* GR_D3D_CreateTextureFromPixels(const void* pixels, int32_t size, int32_t width, int32_t height,
                                               TextureInfo* info, int32_t format) {
  CDeviceTexture* tex = GR_D3D_CreateTexture(width, height, 0, 0, format);
  if (!tex) return nullptr;
  Graphics_CopySurface(tex, width, height, pixels, size, format);
  if (info) *info = TextureInfo{tex->width, tex->height, format == GPU_FORMAT_RGBA8 ? 32 : 16, format};
  return tex;
}

CDeviceTexture* GR_D3D_CreateTextureFromData(const void* blob, int32_t size, TextureInfo* info, bool scalable) {
  const auto* b = static_cast<const uint8_t*>(blob);
  if (!b || size < 4) return nullptr;
  const uint32_t magic = ReadU32(b);
  int32_t format = GPU_FORMAT_RGBA8;
  int32_t width = 1, height = 1;
  if (magic == kRawMagic) {
    if (size < kRawHeader) return nullptr;
    format = ReadU32(b + 12) == 1 ? GPU_FORMAT_RGBA4 : GPU_FORMAT_RGBA8;
    const uint32_t w = ReadU32(b + 4);
    const uint32_t h = ReadU32(b + 8);
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return nullptr;
    // A blob short of its texels keeps its object but never gets resources (it samples as white).
    if (static_cast<uint64_t>(w) * h * static_cast<uint64_t>(GR_D3D_FormatTexelBytes(format)) >
        static_cast<uint64_t>(size - kRawHeader))
      g_ErrorConsole->Output("Texture blob of %u x %u texels holds only %d bytes\n", w, h, size);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
  } else if (magic == kPngMagic || magic == kQuickMagic || magic == kQuickPackedMagic) {
    int32_t w = 0, h = 0;
    bool ok;
    if (magic == kPngMagic) {
      ok = ReadPNG_GetSize(b, static_cast<size_t>(size), &w, &h);
    } else {
      ReadQuickImage_GetSize(b, static_cast<size_t>(size), &w, &h);
      ok = size >= 12;
    }
    if (ok && w > 0 && h > 0) {
      width = w;
      height = h;
    } else {
      g_DebugConsole->Output("an error occured\n");
    }
  } else {
    return nullptr;
  }
  auto* tex = new CDeviceTexture();
  tex->format = format;
  tex->width = width;
  tex->height = height;
  tex->sourceBlob = b;
  tex->blobSize = size;
  if (!scalable) tex->flags |= DEVTEX_NOT_SCALABLE;
  Link(tex);
  if (info) *info = TextureInfo{tex->width, tex->height, format == GPU_FORMAT_RGBA8 ? 32 : 16, format};
  return tex;
}

bool Graphics_CopySurface(CDeviceTexture* tex, int32_t w, int32_t h, const void* texels, int32_t size,
                          int32_t format) {
  const int32_t W = tex->width;
  const int32_t H = tex->height;
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return true;
  if (format != tex->format) {
    g_DebugConsole->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
    return false;
  }
  const int64_t p = GR_Format_PixelSize(format);
  const int32_t rows = H < h ? H : h;
  const int32_t cols = W < w ? W : w;
  if (!texels || !tex->pixelBuffer || size < p * rows * w) {
    g_DebugConsole->Output("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
    return false;
  }
  const auto* src = static_cast<const uint8_t*>(texels);
  uint8_t* dst = tex->pixelBuffer;
  for (int32_t y = 0; y < rows; ++y) {
    std::memcpy(dst + y * W * p, src + y * w * p, static_cast<size_t>(cols * p));
    if (w < W) std::memcpy(dst + (y * W + w) * p, src + (y * w + w - 1) * p, static_cast<size_t>(p));
  }
  if (h < H) {
    std::memcpy(dst + h * W * p, src + (h - 1) * w * p, static_cast<size_t>(cols * p));
    if (w < W) std::memcpy(dst + (h * W + w) * p, src + ((h - 1) * w + w - 1) * p, static_cast<size_t>(p));
  }
  if (tex->resources && Gpu_Backend())
    Gpu_Backend()->Upload(tex->resources, 0, 0, 0, W, H, tex->pixelBuffer, static_cast<int32_t>(W * p));
  return true;
}

bool GR_D3D_UpdateRegion(CDeviceTexture* tex, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!tex->pixelBuffer) return false;
  if (!tex->resources || !Gpu_Backend()) return true;
  int32_t l = x < 0 ? 0 : x;
  int32_t t = y < 0 ? 0 : y;
  int64_t r = static_cast<int64_t>(x) + width;
  int64_t b = static_cast<int64_t>(y) + height;
  if (r > tex->width) r = tex->width;
  if (b > tex->height) b = tex->height;
  if (r <= l || b <= t) return true;
  const int32_t p = GR_Format_PixelSize(tex->format);
  const int32_t cw = static_cast<int32_t>(r - l);
  const int32_t ch = static_cast<int32_t>(b - t);
  std::vector<uint8_t> box(static_cast<size_t>(cw) * ch * p);
  for (int32_t row = 0; row < ch; ++row)
    std::memcpy(box.data() + static_cast<size_t>(row) * cw * p,
                tex->pixelBuffer + (static_cast<size_t>(t + row) * tex->width + l) * p, static_cast<size_t>(cw) * p);
  Gpu_Backend()->Upload(tex->resources, 0, l, t, cw, ch, box.data(), cw * p);
  return true;
}

void SetupD3DTexture(CDeviceTexture* tex, int32_t mipMode, const uint8_t* pixels, int32_t width, int32_t height) {
  GpuBackend* be = Gpu_Backend();
  if (!be || !be->HasDevice()) return;
  const uint8_t* texels = nullptr;
  int32_t w = tex->width;
  int32_t h = tex->height;
  // Texels decoded here are let go once uploaded: the held PNG decoder's, or a quick image's.
  bool heldPng = false;
  uint8_t* decoded = nullptr;
  if (tex->sourceBlob) {
    if (pixels) {
      texels = pixels;
      w = width;
      h = height;
    } else {
      const uint32_t magic = tex->blobSize >= 4 ? ReadU32(tex->sourceBlob) : 0;
      const auto size = static_cast<size_t>(tex->blobSize);
      if (magic == kPngMagic) {
        ReadPNG_FreeDecoder();  // never upload an image another caller left held
        texels = ReadPNG_Downscaled(tex->sourceBlob, size, &w, &h, !(tex->flags & DEVTEX_NOT_SCALABLE));
        heldPng = true;
      } else if (magic == kQuickMagic || magic == kQuickPackedMagic) {
        texels = decoded = ReadQuickImage(tex->sourceBlob, size, &w, &h);
      } else {
        texels = RawTexels(tex, &w, &h);
      }
      if (!texels || w <= 0 || h <= 0) {
        if (heldPng) ReadPNG_FreeDecoder();
        if (decoded) VN_FREE(decoded);
        return;  // nothing that can be decoded
      }
    }
  } else if (tex->pixelBuffer) {
    texels = tex->pixelBuffer;
  }
  struct LetGo {
    bool png;
    uint8_t* quick;
    ~LetGo() {
      if (png) ReadPNG_FreeDecoder();
      if (quick) VN_FREE(quick);
    }
  } letGo{heldPng, decoded};
  if (w > GPU_MAX_CREATE_SIZE || h > GPU_MAX_CREATE_SIZE) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                  "maximum allowable dimension (%d)\n",
                  tex->width, tex->height, GPU_MAX_CREATE_SIZE);
    ShowMessageBox(text);
    return;
  }
  if (w <= 0 || h <= 0) return;
  GpuTextureDesc desc{w, h, tex->format, 1, 1, false, false};
  const bool mayMip = tex->format == GPU_FORMAT_RGBA8 && texels;
  if (mayMip && (mipMode == 1 || (mipMode == 2 && (tex->flags & DEVTEX_MARKED_FOR_MIPS))))
    desc.levels = MipLevels(w, h, tex->maxMipLevel);
  if (!texels) {
    desc.renderTarget = true;
    desc.depth = (tex->flags & DEVTEX_WANTS_DEPTH) != 0;
    const int32_t aa = g_GpuDisplay.antialiasLevel;
    if (aa > 0 && be->SampleCountSupported(tex->format, aa)) {
      desc.samples = aa;
      if (desc.depth && !be->SampleCountSupported(GPU_FORMAT_DEPTH24_STENCIL8, aa)) desc.samples = 1;
    }
  }
  GpuResult hr = GPU_OK;
  GpuTextureResources* res = be->CreateTexture(desc, &hr);
  GPU_CHECK(hr, "GR_D3D_Device->CreateTexture2D");
  if (!res) return;
  if (mayMip) res->flags |= GPU_RES_MAY_HAVE_MIPS;
  if (desc.samples > 1) res->flags |= GPU_RES_MULTISAMPLED;
  if (texels) {
    be->Upload(res, 0, 0, 0, w, h, texels, w * GR_D3D_FormatTexelBytes(tex->format));
    if (desc.levels > 1) GenerateMips(be, res, texels, w, h, desc.levels);
  }
  tex->resources = res;
  tex->flags |= DEVTEX_RESOURCES_MADE;
  Texture_LogUnpacked(tex);
}

void GR_D3D_EnsureResources(CDeviceTexture* tex, bool resolve, int32_t mipMode, const uint8_t* pixels,
                            int32_t width, int32_t height) {
  GpuTextureResources* res = tex->resources;
  bool remake = res == nullptr;
  if (res && mipMode != -1) {
    const bool made = (res->flags & GPU_RES_MIPS_GENERATED) != 0;
    const bool marked = (tex->flags & DEVTEX_MARKED_FOR_MIPS) != 0;
    remake = (mipMode == 0 && made) || (mipMode == 1 && !made && (res->flags & GPU_RES_MAY_HAVE_MIPS)) ||
             (mipMode == 2 && ((marked && !made) || (!marked && made)));
  }
  if (remake) {
    GR_D3D_ReleaseResources(tex);
    SetupD3DTexture(tex, mipMode, pixels, width, height);
  }
  res = tex->resources;
  if (resolve && res && (res->flags & GPU_RES_MULTISAMPLED) && (res->flags & GPU_RES_NEEDS_RESOLVE)) {
    Gpu_Backend()->Resolve(res);
    res->flags &= ~GPU_RES_NEEDS_RESOLVE;
  }
}

void GR_D3D_PrefetchTexture(CDeviceTexture* tex) {
  const int32_t mode = g_GpuPipelineHooks && g_GpuPipelineHooks->stageMipMode ? g_GpuPipelineHooks->stageMipMode(0) : 0;
  GR_D3D_EnsureResources(tex, true, mode, nullptr, 0, 0);
}

void GR_D3D_ReleaseResources(CDeviceTexture* tex) {
  if (!tex->resources) return;
  Texture_LogFlushed(tex);
  tex->flags &= ~DEVTEX_RESOURCES_MADE;
  if (Gpu_Backend()) Gpu_Backend()->ReleaseTexture(tex->resources);
  else delete tex->resources;
  tex->resources = nullptr;
  // A stage that still names it would skip the rebind that makes the resources again.
  for (CDeviceTexture*& bound : s_Stages)
    if (bound == tex) bound = nullptr;
}

void GR_D3D_ReleaseTexture(CDeviceTexture* tex) {
  GPU_PIPELINE(batchForgetTexture, tex);
  ForgetTarget(tex);
  GR_D3D_ReleaseResources(tex);
}

bool GR_D3D_FreeTexture(CDeviceTexture* tex) {
  if (!tex) return true;
  GPU_PIPELINE(batchForgetTexture, tex);
  if (tex != s_Screen && IsColourTarget(tex)) {
    Error_Raise("Cannot free this surface - call surface_reset_target before calling surface_free\n");
    return false;
  }
  ForgetTarget(tex);
  for (int32_t s = 0; s < GPU_TEXTURE_STAGES; ++s)
    if (s_Stages[s] == tex) GR_D3D_SetTextureStage(s, nullptr, false);
  GR_D3D_ReleaseResources(tex);
  if (tex->ownsBlob) VN_FREE(const_cast<uint8_t*>(tex->sourceBlob));
  std::free(tex->pixelBuffer);
  Unlink(tex);
  if (tex == s_White) s_White = nullptr;
  if (tex == s_Screen) s_Screen = nullptr;
  delete tex;
  return true;
}

void GR_D3D_ReleaseAllResources(bool keepPersistent) {
  for (CDeviceTexture* t = s_All; t; t = t->next)
    if (!keepPersistent || !(t->flags & DEVTEX_PERSISTENT)) GR_D3D_ReleaseResources(t);
}

void GR_D3D_SetTexture(int32_t stage, CDeviceTexture* tex) { GR_D3D_SetTextureStage(stage, tex, false); }

void GR_D3D_SetTextureStage(int32_t stage, CDeviceTexture* tex, bool force) {
  if (stage < 0 || stage >= GPU_TEXTURE_STAGES) return;
  if (!force) {
    if (s_Stages[stage] == tex) return;
    if (s_Level > 0 && tex) {
      if (s_Targets[s_Level].depth == tex) {
        g_DebugConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
        return;
      }
      for (CDeviceTexture* c : s_Targets[s_Level].colour) {
        if (c == tex) {
          g_DebugConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
          return;
        }
      }
    }
  }
  GpuBackend* be = Gpu_Backend();
  if (!be || !be->HasDevice()) return;
  ++g_TextureChanges;
  if (!tex) {
    ClearStage(stage);
    return;
  }
  if (!s_Stages[stage]) GPU_PIPELINE(samplerDirty, stage);
  const int32_t mode =
      g_GpuPipelineHooks && g_GpuPipelineHooks->stageMipMode ? g_GpuPipelineHooks->stageMipMode(stage) : 0;
  GR_D3D_EnsureResources(tex, true, mode, nullptr, 0, 0);
  if (tex->resources) {
    be->BindTextureStage(stage, tex->resources);
    s_Stages[stage] = tex;
  } else {
    ClearStage(stage);  // a texture that could not be made samples as white
  }
}

void GR_D3D_ResetTextureStages() {
  for (int32_t s = 0; s < GPU_TEXTURE_STAGES; ++s) ClearStage(s);
}

CDeviceTexture* GR_D3D_StageTexture(int32_t stage) {
  return stage >= 0 && stage < GPU_TEXTURE_STAGES ? s_Stages[stage] : nullptr;
}

bool GR_D3D_PushTargets() {
  if (s_Level >= GPU_TARGET_LEVELS - 1) return false;
  s_Targets[s_Level + 1] = s_Targets[s_Level];
  ++s_Level;
  return true;
}

bool GR_D3D_PopTargets() {
  GPU_PIPELINE(flushBatch);
  if (s_Level > 0) --s_Level;
  GR_D3D_ApplyTargets();
  return true;
}

bool GR_D3D_SetTarget(int32_t slot, CDeviceTexture* tex) {
  GPU_PIPELINE(flushBatch);
  if (slot < 0 || slot > 3) return false;
  s_Targets[s_Level].colour[slot] = tex;
  if (slot == 0) s_Targets[s_Level].depth = tex;
  GR_D3D_ApplyTargets();
  return true;
}

void GR_D3D_ApplyTargets() {
  GpuBackend* be = Gpu_Backend();
  if (!be || !be->HasDevice()) return;
  GpuTextureResources* views[4] = {};
  TargetLevel& level = s_Targets[s_Level];
  for (int32_t i = 0; i < 4; ++i) {
    CDeviceTexture* t = level.colour[i];
    if (!t) continue;
    GR_D3D_EnsureResources(t, false, -1, nullptr, 0, 0);
    if (!t->resources) continue;
    if (t->resources->flags & GPU_RES_MULTISAMPLED) t->resources->flags |= GPU_RES_NEEDS_RESOLVE;
    views[i] = t->resources;
    for (int32_t s = 0; s < GPU_TEXTURE_STAGES; ++s)
      if (s_Stages[s] == t) GR_D3D_SetTextureStage(s, nullptr, true);
  }
  GpuTextureResources* depth = nullptr;
  if (level.depth && (level.depth->flags & DEVTEX_WANTS_DEPTH)) {
    GR_D3D_EnsureResources(level.depth, false, -1, nullptr, 0, 0);
    depth = level.depth->resources;
  }
  be->BindTargets(views, depth);
}

int32_t GR_D3D_TargetLevel() { return s_Level; }
CDeviceTexture* GR_D3D_Target(int32_t level, int32_t slot) {
  if (level < 0 || level >= GPU_TARGET_LEVELS) return nullptr;
  return slot == 4 ? s_Targets[level].depth : (slot >= 0 && slot < 4 ? s_Targets[level].colour[slot] : nullptr);
}

void GR_D3D_SetMaxTextureSize() {
  GpuBackend* be = Gpu_Backend();
  const int32_t n = be ? be->MaxTextureSize() : 0;
  s_MaxTextureSize = n >= 16384 ? 16384 : (n >= 8192 ? 8192 : (n >= 4096 ? 4096 : 2048));
}

int32_t GR_D3D_MaxTextureSize() { return s_MaxTextureSize; }

void GR_D3D_CreateWhiteTexture() {
  s_White = GR_D3D_CreateTexture(16, 16, 1, 0, GPU_FORMAT_RGBA8);
  if (s_White) std::memset(s_White->pixelBuffer, 0xFF, 16 * 16 * 4);
}

void GR_D3D_CreateScreenTarget() {
  const int32_t w = g_GpuDisplay.swapChainWidth > 1 ? g_GpuDisplay.swapChainWidth : 1;
  const int32_t h = g_GpuDisplay.swapChainHeight > 1 ? g_GpuDisplay.swapChainHeight : 1;
  s_Screen = GR_D3D_CreateTexture(w, h, 1, DEVTEX_CREATE_RENDER_TARGET | DEVTEX_CREATE_DEPTH | DEVTEX_CREATE_PERSISTENT,
                                  GPU_FORMAT_RGBA8);
  if (s_Screen) GR_D3D_EnsureResources(s_Screen, true, -1, nullptr, 0, 0);
}

void GR_D3D_FreeBuiltIns() {
  CDeviceTexture* white = s_White;
  CDeviceTexture* screen = s_Screen;
  GR_D3D_FreeTexture(white);
  GR_D3D_FreeTexture(screen);
}

void GR_D3D_RemakeBuiltIns() {
  GR_D3D_FreeBuiltIns();
  GR_D3D_CreateWhiteTexture();
  GR_D3D_CreateScreenTarget();
}

void GR_D3D_RemakeScreenTarget() {
  GR_D3D_FreeTexture(s_Screen);
  GR_D3D_CreateScreenTarget();
}

CDeviceTexture* GR_D3D_WhiteTexture() { return s_White; }
CDeviceTexture* GR_D3D_ScreenTarget() { return s_Screen; }

void GR_D3D_FreeAllTextures() {
  for (auto& l : s_Targets) l = TargetLevel{};
  s_Level = 0;
  for (auto& s : s_Stages) s = nullptr;
  while (s_All) {
    CDeviceTexture* t = s_All;
    s_All = t->next;
    if (t->resources) {
      if (Gpu_Backend()) Gpu_Backend()->ReleaseTexture(t->resources);
      else delete t->resources;
    }
    if (t->ownsBlob) VN_FREE(const_cast<uint8_t*>(t->sourceBlob));
    std::free(t->pixelBuffer);
    delete t;
  }
  s_White = nullptr;
  s_Screen = nullptr;
}
