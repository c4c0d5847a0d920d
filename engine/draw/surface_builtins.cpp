// The surface built-ins, the surface drawing built-ins and the screen captures: arguments read
// and checked here, the work done by the surface table and stack.
#include "engine/draw/surface_builtins.h"

#include <cmath>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/surface.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_draw.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"

namespace {

#define SURF_FN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, [[maybe_unused]] int argc, \
            [[maybe_unused]] RValue* args)

constexpr int32_t kRenderStateAlphaBlend = 12;
constexpr int32_t kRenderStateDepthTest = 1;
constexpr int32_t kLargestResize = 8192;

// Arguments past the count read as 0 rather than past the array.
float F(const RValue* args, int argc, int n) { return n < argc ? Arg_GetFloat(args, n) : 0.0f; }
int32_t I(const RValue* args, int argc, int n) { return n < argc ? Arg_GetInt32(args, n) : 0; }
uint32_t C(const RValue* args, int argc, int n) { return static_cast<uint32_t>(I(args, argc, n)); }

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

// The surface of the first argument, or false after "Trying to use non-existing surface.".
bool SurfaceArg(const RValue* args, int argc, int32_t* id) {
  *id = I(args, argc, 0);
  if (GR_Surface_Exists(*id)) return true;
  Error_Raise("Trying to use non-existing surface.");
  return false;
}

// ---- Table ----

SURF_FN(SurfaceCreate) {
  SetNumber(result, 0);
  const int32_t width = I(args, argc, 0), height = I(args, argc, 1);
  if (width <= 0 || height <= 0) {
    Error_Raise("Can't create a surface with either a width or height with a value less than or equal to zero");
    return;
  }
  int32_t format = SURFACE_FORMAT_RGBA8;
  if (argc >= 3) {
    format = I(args, argc, 2);
    if (!GR_Surface_IsValidFormat(format)) {
      Error_Raise("Surface can't be created with format %d", format);
      return;
    }
    if (!GR_Texture_IsFormatSupported(format)) {
      Error_Raise("Platform doesn't support surface created with format %d", format);
      return;
    }
  }
  SetNumber(result, GR_Surface_Create(width, height, -1, format));
}

SURF_FN(SurfaceCreateExt) {
  (void)argc;
  (void)args;
  SetNumber(result, -1);
  Error_Raise("surface_create_ext() not supported");
}

SURF_FN(SurfaceFree) {
  const int32_t id = I(args, argc, 0);
  if (id < 0) return;
  if (GR_Surface_IsOnStack(id)) {
    Error_Raise(
        "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
        "stack.");
    return;
  }
  GR_Surface_Free(id, false);
}

SURF_FN(SurfaceExists) { SetNumber(result, GR_Surface_Exists(I(args, argc, 0)) ? 1 : 0); }

SURF_FN(SurfaceResize) {
  const int32_t id = I(args, argc, 0), width = I(args, argc, 1), height = I(args, argc, 2);
  if (width < 1 || width > kLargestResize || height < 1 || height > kLargestResize) {
    Error_Raise("Invalid surface dimensions");
    return;
  }
  if (id == g_RunValues.appSurfaceId) {
    g_AppSurface.requestedWidth = width;
    g_AppSurface.requestedHeight = height;
    g_AppSurface.resizePending = true;
    SetNumber(result, 1);
    return;
  }
  if (!GR_Surface_Exists(id)) {
    Error_Raise("Surface does not exist");
    return;
  }
  if (GR_Surface_Resize(id, width, height)) SetNumber(result, 1);
}

SURF_FN(SurfaceGetWidth) { SetNumber(result, GR_Surface_GetWidth(I(args, argc, 0))); }
SURF_FN(SurfaceGetHeight) { SetNumber(result, GR_Surface_GetHeight(I(args, argc, 0))); }
SURF_FN(SurfaceGetFormat) { SetNumber(result, GR_Surface_GetFormat(I(args, argc, 0))); }

SURF_FN(SurfaceFormatIsSupported) {
  const int32_t format = I(args, argc, 0);
  SetNumber(result, GR_Surface_IsValidFormat(format) && GR_Texture_IsFormatSupported(format) ? 1 : 0);
}

// A pointer value holding the texture id: the texture built-ins read it as the id.
SURF_FN(SurfaceGetTexture) {
  RValueFree(&result);
  result.v64 = GR_Surface_GetTexture(I(args, argc, 0));
  result.flags = 0;
  result.kind = RVK_PTR;
}

// ---- Targets ----

SURF_FN(SurfaceSetTarget) { SetNumber(result, GR_Surface_SetTargetExt(0, I(args, argc, 0)) ? 1 : 0); }
SURF_FN(SurfaceSetTargetExt) {
  SetNumber(result, GR_Surface_SetTargetExt(I(args, argc, 0), I(args, argc, 1)) ? 1 : 0);
}
SURF_FN(SurfaceGetTarget) {
  (void)argc;
  (void)args;
  SetNumber(result, GR_Surface_GetTarget());
}
SURF_FN(SurfaceGetTargetExt) { SetNumber(result, GR_Surface_GetTargetExt(I(args, argc, 0))); }
SURF_FN(SurfaceResetTarget) {
  (void)argc;
  (void)args;
  SetNumber(result, GR_Surface_ResetTarget() ? 1 : 0);
}
SURF_FN(SurfaceDepthDisable) { g_SurfaceDepthEnabled = !(argc > 0 && Arg_GetBool(args, 0)); }
SURF_FN(SurfaceGetDepthDisable) {
  (void)argc;
  (void)args;
  SetNumber(result, g_SurfaceDepthEnabled ? 0 : 1);
}

// ---- Pixels ----

void GetPixelExt(RValue& result, const RValue* args, int argc) {
  SetNumber(result, 0);
  int32_t id;
  if (!SurfaceArg(args, argc, &id)) return;
  const SurfaceRecord* r = GR_Surface_Find(id);
  CDeviceTexture* tex = r->texture >= 0 ? GR_Texture_GetDeviceTexture(r->texture) : nullptr;
  if (!tex) return;
  VertexBuilder_Flush();
  uint8_t* pixel = GR_D3D_ReadTextureRect(tex, I(args, argc, 1), I(args, argc, 2), 1, 1);
  if (!pixel) return;  // outside the surface
  const int32_t ok = Surface_PixelToValue(&result, pixel, tex->format);
  VN_FREE(pixel);
  if (ok < 0)
    Error_Raise("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                GR_Surface_FormatName(tex->format));
}

SURF_FN(SurfaceGetPixelExt) { GetPixelExt(result, args, argc); }

SURF_FN(SurfaceGetPixel) {
  GetPixelExt(result, args, argc);
  if (result.kind == RVK_NUMBER) SetNumber(result, static_cast<double>(static_cast<uint32_t>(result.val) & 0xFFFFFF));
}

// Draws the source rectangle into the destination at (x, y), one texel per pixel, blending on
// for every destination except surface 0.
void CopyPart(int32_t dest, float x, float y, int32_t source, float left, float top, float w, float h) {
  const int32_t depth = GR_Surface_StackDepth();
  GR_Surface_SetTargetExt(0, dest);
  // A push that was refused (no device) must not be matched by a pop of someone else's entry.
  const bool pushed = GR_Surface_StackDepth() > depth;
  g_RenderStateManager.PushStates();
  g_RenderStateManager.SetRenderState(kRenderStateAlphaBlend, dest != 0 ? 1 : 0);
  g_RenderStateManager.SetRenderState(kRenderStateDepthTest, 0);
  GR_Texture_DrawPart(static_cast<int32_t>(GR_Surface_GetTexture(source)), left, top, w, h, x, y, 1, 1, 0, 0xFFFFFF,
                      1.0f);
  VertexBuilder_Flush();
  g_RenderStateManager.PopStates();
  if (pushed) GR_Surface_ResetTarget();
}

SURF_FN(SurfaceCopy) {
  const int32_t dest = I(args, argc, 0), source = I(args, argc, 3);
  if (!GR_Surface_Exists(dest) || !GR_Surface_Exists(source)) {
    Error_Raise("Trying to use non-existing surface.");
    return;
  }
  CopyPart(dest, F(args, argc, 1), F(args, argc, 2), source, 0, 0, static_cast<float>(GR_Surface_GetWidth(source)),
           static_cast<float>(GR_Surface_GetHeight(source)));
}

SURF_FN(SurfaceCopyPart) {
  const int32_t dest = I(args, argc, 0), source = I(args, argc, 3);
  if (!GR_Surface_Exists(dest) || !GR_Surface_Exists(source)) {
    Error_Raise("Trying to use non-existing surface.");
    return;
  }
  CopyPart(dest, F(args, argc, 1), F(args, argc, 2), source, F(args, argc, 4), F(args, argc, 5), F(args, argc, 6),
           F(args, argc, 7));
}

// Writes a rectangle of an rgba8unorm surface as a PNG file in the save area.
void SavePart(const RValue* args, int argc, int32_t nameArg, bool part, const char* who) {
  int32_t id;
  if (!SurfaceArg(args, argc, &id)) return;
  const int32_t format = GR_Surface_GetFormat(id);
  if (format != SURFACE_FORMAT_RGBA8) {
    Error_Raise("%s: surface format is %s but must be %s", who, GR_Surface_FormatName(format),
                GR_Surface_FormatName(SURFACE_FORMAT_RGBA8));
    return;
  }
  const char* name = nameArg < argc ? Arg_GetString(args, nameArg) : "";
  int32_t x = 0, y = 0, w = GR_Surface_GetWidth(id), h = GR_Surface_GetHeight(id);
  if (part) {
    x = I(args, argc, 2);
    y = I(args, argc, 3);
    w = I(args, argc, 4);
    h = I(args, argc, 5);
  }
  CDeviceTexture* tex = GR_Texture_GetDeviceTexture(static_cast<int32_t>(GR_Surface_GetTexture(id)));
  if (!tex || w <= 0 || h <= 0) return;
  // A rectangle reaching outside the surface is clipped; the file holds what was read.
  const int64_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
  const int64_t x1 = static_cast<int64_t>(x) + w < tex->width ? static_cast<int64_t>(x) + w : tex->width;
  const int64_t y1 = static_cast<int64_t>(y) + h < tex->height ? static_cast<int64_t>(y) + h : tex->height;
  if (x1 <= x0 || y1 <= y0) return;
  VertexBuilder_Flush();
  const auto cw = static_cast<int32_t>(x1 - x0), ch = static_cast<int32_t>(y1 - y0);
  uint8_t* pixels = GR_D3D_ReadTextureRect(tex, static_cast<int32_t>(x0), static_cast<int32_t>(y0), cw, ch);
  if (!pixels) return;
  write_png_file(name, pixels, cw, ch);
  VN_FREE(pixels);
}

SURF_FN(SurfaceSave) { SavePart(args, argc, 1, false, "F_SurfaceSave"); }
SURF_FN(SurfaceSavePart) { SavePart(args, argc, 1, true, "F_SurfaceSavePart"); }

// The presented image's rectangle, opaque, as a PNG file in the save area.
void SaveScreen(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  GpuBackend* be = Gpu_Backend();
  if (!be || !be->HasDevice() || w <= 0 || h <= 0) return;
  if (w > GPU_MAX_CREATE_SIZE || h > GPU_MAX_CREATE_SIZE) return;
  VertexBuilder_Flush();
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  auto* pixels = static_cast<uint8_t*>(VN_ALLOC(bytes));
  if (!pixels) return;
  if (be->ReadPixels(nullptr, x, y, w, h, pixels)) {
    for (size_t i = 3; i < bytes; i += 4) pixels[i] = 255;
    write_png_file(name, pixels, w, h);
  }
  VN_FREE(pixels);
}

SURF_FN(ScreenSave) {
  const char* name = argc > 0 ? Arg_GetString(args, 0) : "";
  SaveScreen(name, 0, 0, g_GpuDisplay.swapChainWidth, g_GpuDisplay.swapChainHeight);
}

SURF_FN(ScreenSavePart) {
  const char* name = argc > 0 ? Arg_GetString(args, 0) : "";
  int64_t x = I(args, argc, 1), y = I(args, argc, 2), w = I(args, argc, 3), h = I(args, argc, 4);
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (w > g_GpuDisplay.swapChainWidth - x) w = g_GpuDisplay.swapChainWidth - x;
  if (h > g_GpuDisplay.swapChainHeight - y) h = g_GpuDisplay.swapChainHeight - y;
  if (w <= 0 || h <= 0) return;
  SaveScreen(name, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
             static_cast<int32_t>(h));
}

// The pixel of the screen render target at a position (rounded), as a number taken as an
// unsigned 32-bit value or an array; 0 when nothing can be read.
void ScreenPixel(RValue& result, const RValue* args, int argc) {
  SetNumber(result, 0);
  CDeviceTexture* screen = GR_D3D_ScreenTarget();
  if (!screen) return;
  VertexBuilder_Flush();
  const auto x = static_cast<int32_t>(std::lround(Arg_GetReal(args, 0)));
  const auto y = static_cast<int32_t>(std::lround(argc > 1 ? Arg_GetReal(args, 1) : 0.0));
  uint8_t* pixel = GR_D3D_ReadTextureRect(screen, x, y, 1, 1);
  if (!pixel) return;
  Surface_PixelToValue(&result, pixel, screen->format);
  VN_FREE(pixel);
  if (result.kind == RVK_NUMBER) SetNumber(result, static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(result.val))));
}

SURF_FN(DrawGetPixelExt) { ScreenPixel(result, args, argc); }
SURF_FN(DrawGetPixel) {
  ScreenPixel(result, args, argc);
  if (result.kind == RVK_NUMBER) SetNumber(result, static_cast<double>(static_cast<uint32_t>(result.val) & 0xFFFFFF));
}

// ---- Drawing ----

// The id of the first argument when it names a surface, else false after the error.
#define SURFACE_OR_RETURN(id)                   \
  int32_t id;                                   \
  if (!SurfaceArg(args, argc, &id)) return

SURF_FN(DrawSurface) {
  SURFACE_OR_RETURN(id);
  GR_Surface_Draw(id, F(args, argc, 1), F(args, argc, 2));
}

SURF_FN(DrawSurfaceExt) {
  SURFACE_OR_RETURN(id);
  GR_Surface_DrawExt(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                     C(args, argc, 6), F(args, argc, 7));
}

SURF_FN(DrawSurfaceStretched) {
  SURFACE_OR_RETURN(id);
  GR_Surface_DrawStretched(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), 0xFFFFFF,
                           GR_Draw_GetAlpha());
}

SURF_FN(DrawSurfaceStretchedExt) {
  SURFACE_OR_RETURN(id);
  GR_Surface_DrawStretched(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                           C(args, argc, 5), F(args, argc, 6));
}

SURF_FN(DrawSurfacePart) {
  GR_Surface_DrawPartExt(I(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                         F(args, argc, 5), F(args, argc, 6), 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}

SURF_FN(DrawSurfacePartExt) {
  GR_Surface_DrawPartExt(I(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                         F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), C(args, argc, 9),
                         F(args, argc, 10));
}

SURF_FN(DrawSurfaceGeneral) {
  SURFACE_OR_RETURN(id);
  GR_Surface_DrawGeneral(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                         F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9), C(args, argc, 10),
                         C(args, argc, 11), C(args, argc, 12), C(args, argc, 13), F(args, argc, 14));
}

void DrawTiled(const RValue* args, int argc, float xs, float ys, uint32_t colour, float alpha) {
  SURFACE_OR_RETURN(id);
  const CRoom* room = Room_Current();
  if (!room) return;
  GR_Surface_DrawTiled(id, F(args, argc, 1), F(args, argc, 2), xs, ys, true, true, 0, 0,
                       static_cast<float>(room->width), static_cast<float>(room->height), colour, alpha);
}

SURF_FN(DrawSurfaceTiled) { DrawTiled(args, argc, 1, 1, 0xFFFFFF, GR_Draw_GetAlpha()); }
SURF_FN(DrawSurfaceTiledExt) {
  DrawTiled(args, argc, F(args, argc, 3), F(args, argc, 4), C(args, argc, 5), F(args, argc, 6));
}

}  // namespace

void SurfaceBuiltins_Register() {
  Function_Add("surface_create", SurfaceCreate, -1);
  Function_Add("surface_create_ext", SurfaceCreateExt, 3);
  Function_Add("surface_free", SurfaceFree, 1);
  Function_Add("surface_exists", SurfaceExists, 1);
  Function_Add("surface_resize", SurfaceResize, 3);
  Function_Add("surface_get_width", SurfaceGetWidth, 1);
  Function_Add("surface_get_height", SurfaceGetHeight, 1);
  Function_Add("surface_get_format", SurfaceGetFormat, 1);
  Function_Add("surface_format_is_supported", SurfaceFormatIsSupported, 1);
  Function_Add("surface_get_texture", SurfaceGetTexture, 1);
  Function_Add("surface_set_target", SurfaceSetTarget, 1);
  Function_Add("surface_set_target_ext", SurfaceSetTargetExt, 2);
  Function_Add("surface_get_target", SurfaceGetTarget, 0);
  Function_Add("surface_get_target_ext", SurfaceGetTargetExt, 1);
  Function_Add("surface_reset_target", SurfaceResetTarget, 0);
  Function_Add("surface_depth_disable", SurfaceDepthDisable, 1);
  Function_Add("surface_get_depth_disable", SurfaceGetDepthDisable, 0);
  Function_Add("surface_getpixel", SurfaceGetPixel, 3);
  Function_Add("surface_getpixel_ext", SurfaceGetPixelExt, 3);
  Function_Add("surface_copy", SurfaceCopy, 4);
  Function_Add("surface_copy_part", SurfaceCopyPart, 8);
  Function_Add("surface_save", SurfaceSave, 2);
  Function_Add("surface_save_part", SurfaceSavePart, 6);
  Function_Add("screen_save", ScreenSave, 1);
  Function_Add("screen_save_part", ScreenSavePart, 5);
  Function_Add("draw_getpixel", DrawGetPixel, 2);
  Function_Add("draw_getpixel_ext", DrawGetPixelExt, 2);
  Function_Add("draw_surface", DrawSurface, 3);
  Function_Add("draw_surface_ext", DrawSurfaceExt, 8);
  Function_Add("draw_surface_stretched", DrawSurfaceStretched, 5);
  Function_Add("draw_surface_stretched_ext", DrawSurfaceStretchedExt, 7);
  Function_Add("draw_surface_part", DrawSurfacePart, 7);
  Function_Add("draw_surface_part_ext", DrawSurfacePartExt, 11);
  Function_Add("draw_surface_general", DrawSurfaceGeneral, 15);
  Function_Add("draw_surface_tiled", DrawSurfaceTiled, 3);
  Function_Add("draw_surface_tiled_ext", DrawSurfaceTiledExt, 7);
}
