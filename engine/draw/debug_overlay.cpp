// The debug overlay: its font page (cut from the built-in font into rows of 13 pixels), text
// and rectangles in back-buffer pixels, the timing bars, the header panel with its switches,
// and the tap sequences that open them.
#include "engine/draw/debug_overlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/frame.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/input_state.h"
#include "engine/platform/runner_options.h"
#include "engine/platform/virtual_keys.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"

extern const int32_t kBuiltinFontImageWidth;
extern const int32_t kBuiltinFontImageHeight;
extern const int16_t kBuiltinFontGlyphs[96][7];
extern const uint8_t kBuiltinFontImage[];

namespace {

constexpr int32_t kFirst = 32, kLast = 136;
constexpr int32_t kPageWidth = 256, kPageHeight = 128, kRowHeight = 13;
constexpr int32_t kTextMax = 1024;  // formatted texts are cut to this

struct GlyphCell {
  uint8_t x, y, w, h;
};
GlyphCell s_Glyphs[kLast - kFirst + 1];
std::vector<uint32_t> s_Page;  // RGBA, white with the glyphs' coverage as alpha
int32_t s_Texture = -1;

using V16 = VertexPC;
using V24 = VertexPCT;

// The taps that open the header (7) and its switches (8): corners, then the centre.
constexpr uint32_t kHeaderTaps[7] = {DebugTap(0, 0, 1), DebugTap(9, 0, 1), DebugTap(0, 0, 1), DebugTap(9, 0, 1),
                                     DebugTap(0, 9, 1), DebugTap(9, 9, 1), DebugTap(5, 5, 1)};
constexpr uint32_t kSwitchTaps[8] = {DebugTap(0, 9, 1), DebugTap(9, 9, 1), DebugTap(0, 9, 1), DebugTap(9, 9, 1),
                                     DebugTap(0, 0, 1), DebugTap(9, 0, 1), DebugTap(5, 5, 1), DebugTap(5, 5, 1)};
int32_t s_TapProgress = 0;

// Cells of the page: each character a fixed-advance cell, rows of 13 pixels.
void BuildPage() {
  if (!s_Page.empty()) return;
  s_Page.assign(static_cast<size_t>(kPageWidth) * kPageHeight, 0x00FFFFFFu);
  int32_t penX = 0, penY = 0;
  for (int32_t c = kFirst; c <= kLast; ++c) {
    const int16_t* g = nullptr;
    for (const auto& record : kBuiltinFontGlyphs)
      if (record[0] == c) g = record;
    const int32_t advance = g ? std::max<int32_t>(g[5], 1) : 9;
    if (penX + advance > kPageWidth) {
      penX = 0;
      penY += kRowHeight;
    }
    s_Glyphs[c - kFirst] = GlyphCell{static_cast<uint8_t>(penX), static_cast<uint8_t>(penY),
                                     static_cast<uint8_t>(advance), static_cast<uint8_t>(kRowHeight)};
    if (g) {
      for (int32_t y = 0; y < std::min<int32_t>(g[4], kRowHeight); ++y)
        for (int32_t x = 0; x < g[3]; ++x) {
          const int32_t dx = penX + g[6] + x;
          const int32_t sx = g[1] + x, sy = g[2] + y;
          if (dx < penX || dx >= penX + advance || sx >= kBuiltinFontImageWidth || sy >= kBuiltinFontImageHeight)
            continue;
          const uint32_t a = kBuiltinFontImage[sy * kBuiltinFontImageWidth + sx];
          s_Page[static_cast<size_t>(penY + y) * kPageWidth + dx] = (a << 24) | 0x00FFFFFFu;
        }
    }
    penX += advance;
  }
}

CDeviceTexture* PageTexture() {
  if (s_Texture < 0) {
    BuildPage();
    s_Texture = GR_Texture_CreateFromData(kPageWidth, kPageHeight, s_Page.data(), kPageWidth * kPageHeight * 4);
  }
  return s_Texture >= 0 ? GR_Texture_GetDeviceTexture(s_Texture) : nullptr;
}

int32_t BackBufferWidth() {
  return g_GpuDisplay.swapChainWidth > 0 ? g_GpuDisplay.swapChainWidth : Window_GetStoredWidth();
}
int32_t BackBufferHeight() {
  return g_GpuDisplay.swapChainHeight > 0 ? g_GpuDisplay.swapChainHeight : Window_GetStoredHeight();
}

// The drawing set-up, saved for DebugOverlay_End.
struct Saved {
  int32_t ztest, cull, fog, lighting, blend;
  Matrix4 view, projection;
};
Saved s_Saved;

void FormatCut(char* out, const char* format, va_list args) {
  const int n = std::vsnprintf(out, kTextMax, format, args);
  if (n < 0) out[0] = '\0';
}

void DrawBars(int32_t W) {
  DebugTimingBar bars[DEBUG_TIMING_MARKERS];
  const int32_t n = DebugTiming_Bars(static_cast<float>(W), bars, DEBUG_TIMING_MARKERS);
  for (int32_t i = 0; i < n; ++i) {
    auto* v = static_cast<V16*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, GR_D3D_WhiteTexture(), VF_POSITION_COLOUR, 6));
    if (!v) return;
    const float l = bars[i].left, r = bars[i].right;
    const V16 tl{l, 10, 0.5f, bars[i].colour}, tr{r, 10, 0.5f, bars[i].colour}, br{r, 20, 0.5f, bars[i].colour},
        bl{l, 20, 0.5f, bars[i].colour};
    v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
  }
  auto* lines = static_cast<V16*>(VertexBuilder_AllocVerts(PR_LINELIST, GR_D3D_WhiteTexture(), VF_POSITION_COLOUR, 10));
  if (!lines) return;
  const int32_t q = W / 4;
  for (int32_t i = 0; i < 5; ++i) {
    lines[2 * i] = V16{static_cast<float>(i * q), 8, 0.4f, 0xFFFFFFFFu};
    lines[2 * i + 1] = V16{static_cast<float>(i * q), 20, 0.4f, 0xFFFFFFFFu};
  }
}

void DrawHeader(int32_t W) {
  DebugDraw_FillRect(0, 0, static_cast<float>(W), 100, 0xC0000000u);
  char line[256];
  DebugOverlay_FormatBanner(line, sizeof line);
  DebugDraw_TextCentred(40, static_cast<float>(W), 0xFFFFFFFFu, "%s", line);
  if (DebugOverlay_FormatGameLine(line, sizeof line)) DebugDraw_TextCentred(54, static_cast<float>(W), 0xFFFFFFFFu, "%s", line);
  DebugDraw_Text(static_cast<float>(W - 80), 80, 0xFFFFFFFFu, "CLOSE");
  if (DebugOverlay_Flags() & DEBUG_OVERLAY_SWITCHES) {
    DebugDraw_Text(10, 10, 0xFFFFFFFFu, "FPS : %s", DebugOverlay_Flags() & DEBUG_OVERLAY_FPS ? "ON" : "OFF");
    DebugDraw_Text(10, 30, 0xFFFFFFFFu, "AUDIO : %s", DebugOverlay_Flags() & DEBUG_OVERLAY_AUDIO ? "ON" : "OFF");
  }
}

// Clicks in the overlay's own coordinates: the window's mouse position scaled to the room (or
// view 0's port) over the back buffer.
void TakeClicks() {
  const int32_t Wb = BackBufferWidth(), Hb = BackBufferHeight();
  if (Wb <= 0 || Hb <= 0) return;
  int32_t refW = Wb, refH = Hb;
  if (const CRoom* room = Room_Current()) {
    refW = room->width;
    refH = room->height;
    if (room->viewsEnabled && room->views && room->views[0].visible) {
      refW = room->views[0].portWidth;
      refH = room->views[0].portHeight;
    }
  }
  const int64_t mx = static_cast<int64_t>(IO_DeviceX(0)) * refW / Wb;
  const int64_t my = static_cast<int64_t>(IO_DeviceY(0)) * refH / Hb;
  if (!IO_Button_Released(1, 0)) return;
  uint32_t flags = DebugOverlay_Flags();
  const int32_t W = Window_GetStoredWidth();
  if (!(flags & DEBUG_OVERLAY_HEADER)) {
    if (TapSequence_Test(kHeaderTaps, 7)) flags |= DEBUG_OVERLAY_HEADER;
  } else if (mx > W - 80 && mx < W - 16 && my >= 81 && my <= 95) {
    flags &= ~(DEBUG_OVERLAY_HEADER | DEBUG_OVERLAY_SWITCHES);
  }
  if (!(flags & DEBUG_OVERLAY_SWITCHES)) {
    if ((flags & DEBUG_OVERLAY_HEADER) && TapSequence_Test(kSwitchTaps, 8)) flags |= DEBUG_OVERLAY_SWITCHES;
  } else if (mx >= 11 && mx <= 73) {
    if (my >= 11 && my <= 25) flags ^= DEBUG_OVERLAY_FPS;
    if (my >= 31 && my <= 45) flags ^= DEBUG_OVERLAY_AUDIO;
  }
  DebugOverlay_SetFlags(flags);
}

}  // namespace

uint32_t DebugOverlay_Flags() { return static_cast<uint32_t>(g_RunnerOptions.audioDebugLevel); }
void DebugOverlay_SetFlags(uint32_t flags) { g_RunnerOptions.audioDebugLevel = static_cast<int32_t>(flags); }

void DebugOverlay_Init() {
  BuildPage();
  s_Texture = -1;  // a new device: the page is made again when first drawn
  DebugTiming_MarkNotStarted();
}

void DebugOverlay_Reset() {
  DebugTiming_ResetStatistics();
  s_TapProgress = 0;
}

void DebugOverlay_FormatBanner(char* out, int32_t size) {
  if (!out || size <= 0) return;
  const char star = (g_ObjectSpriteMarker & 0x80000000u) ? '*' : ' ';
  std::snprintf(out, static_cast<size_t>(size), "Wuxo Games Runner v%d.%d(%d)[%s]%c", 2023, 2, 1, "r90", star);
}

bool DebugOverlay_FormatGameLine(char* out, int32_t size) {
  if (!out || size <= 0) return false;
  out[0] = '\0';
  const DataHeader& h = Data_GetHeader();
  if (!h.read) return false;
  const char* name = h.displayName ? h.displayName : "";
  std::snprintf(out, static_cast<size_t>(size), "Game : %s v%d.%d", name, g_GameOptions.versionMajor,
                g_GameOptions.versionMinor);
  return true;
}

void DebugOverlay_Begin() {
  g_RenderStateManager.PushStates();
  s_Saved.ztest = g_RenderStateManager.GetRenderState(RS_ZTESTENABLE);
  s_Saved.cull = g_RenderStateManager.GetRenderState(RS_CULLMODE);
  s_Saved.fog = g_RenderStateManager.GetRenderState(RS_FOGENABLE);
  s_Saved.lighting = g_RenderStateManager.GetRenderState(RS_LIGHTING);
  s_Saved.blend = g_RenderStateManager.GetRenderState(RS_BLENDENABLE);
  g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
  g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
  g_RenderStateManager.SetRenderState(RS_FOGENABLE, 0);
  g_RenderStateManager.SetRenderState(RS_LIGHTING, 0);
  g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 1);
  GR_GetMatrix(MATRIX_VIEW, &s_Saved.view);
  GR_GetMatrix(MATRIX_PROJECTION, &s_Saved.projection);
  const float w = static_cast<float>(BackBufferWidth()), h = static_cast<float>(BackBufferHeight());
  if (w > 0 && h > 0) {
    Matrix4 view, projection;
    Matrix_Identity(&view);
    view.m[12] = -w / 2 - 1 / w;
    view.m[13] = -h / 2 + 1 / h;
    view.m[14] = 16000;
    Matrix_BuildOrtho(&projection, w, -h, 1, 32000);
    GR_SetMatrices(nullptr, &view, &projection);
  }
  GR_D3D_SetTexture(0, PageTexture());
}

void DebugOverlay_End() {
  VertexBuilder_Flush();
  GR_D3D_SetTexture(0, nullptr);
  g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, s_Saved.ztest);
  g_RenderStateManager.SetRenderState(RS_CULLMODE, s_Saved.cull);
  g_RenderStateManager.SetRenderState(RS_FOGENABLE, s_Saved.fog);
  g_RenderStateManager.SetRenderState(RS_LIGHTING, s_Saved.lighting);
  g_RenderStateManager.SetRenderState(RS_BLENDENABLE, s_Saved.blend);
  GR_SetMatrices(nullptr, &s_Saved.view, &s_Saved.projection);
  g_RenderStateManager.PopStates();
}

void DebugOverlay_Draw() {
  const int32_t lastRate = static_cast<int32_t>(DebugTiming_FrameRate());
  DebugTiming_FinishFrame(g_GpuFrame.lastWaitDuration);
  TakeClicks();
  const uint32_t flags = DebugOverlay_Flags();
  if (flags & (DEBUG_OVERLAY_FPS | DEBUG_OVERLAY_HEADER)) {
    DebugOverlay_Begin();
    const int32_t W = Window_GetStoredWidth() > 0 ? Window_GetStoredWidth() : BackBufferWidth();
    if (flags & DEBUG_OVERLAY_FPS) {
      DrawBars(W);
      DebugDraw_TextOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", lastRate,
                             static_cast<int32_t>(g_TextureChanges), g_VertexBatch.drawCalls);
    }
    if (flags & DEBUG_OVERLAY_HEADER) DrawHeader(W);
    DebugOverlay_End();
  }
  DebugTiming_MarkNotStarted();
}

int32_t DebugDraw_TextScaled(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                             int32_t maxChars) {
  if (!text) return 0;
  BuildPage();
  const int32_t length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(std::max(maxChars, 0))));
  const float x0 = static_cast<float>(static_cast<int32_t>(x));
  const float top = static_cast<float>(static_cast<int32_t>(y));
  CDeviceTexture* page = GR_HasDevice() ? PageTexture() : nullptr;
  V24* v = page && length > 0
               ? static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, page, VF_TEXTURED, length * 6))
               : nullptr;
  int32_t used = 0;
  float pen = x0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      const int32_t at = static_cast<int32_t>(pen);
      pen = static_cast<float>((at + 63) / 64 * 64);  // on a multiple already: stays
      continue;
    }
    if (c < kFirst || c > kLast) continue;
    const GlyphCell& g = s_Glyphs[c - kFirst];
    const float w = g.w * xScale, h = g.h * yScale;
    if (c > kFirst && v) {
      const float u0 = g.x / 256.0f, v0 = g.y / 128.0f, u1 = (g.x + g.w) / 256.0f, v1 = (g.y + g.h) / 128.0f;
      V24* q = v + used * 6;
      const V24 tl{u0, v0, colour, pen, top, 0.7f}, tr{u1, v0, colour, pen + w, top, 0.7f},
          br{u1, v1, colour, pen + w, top + h, 0.7f}, bl{u0, v1, colour, pen, top + h, 0.7f};
      q[0] = tl, q[1] = tr, q[2] = br, q[3] = br, q[4] = bl, q[5] = tl;
      ++used;
    }
    pen += w;
  }
  if (v && used < length) VertexBuilder_UnallocVerts((length - used) * 6);
  return static_cast<int32_t>(pen - x0);
}

int32_t DebugDraw_Text(float x, float y, uint32_t colour, const char* format, ...) {
  char text[kTextMax];
  va_list args;
  va_start(args, format);
  FormatCut(text, format, args);
  va_end(args);
  return DebugDraw_TextScaled(x, y, 1, 1, colour, text, kTextMax);
}

void DebugDraw_TextCentred(float y, float width, uint32_t colour, const char* format, ...) {
  char text[kTextMax];
  va_list args;
  va_start(args, format);
  FormatCut(text, format, args);
  va_end(args);
  const int32_t sum = DebugDraw_TextWidth(text, kTextMax);
  DebugDraw_TextScaled((width + 1 - static_cast<float>(sum)) / 2, y, 1, 1, colour, text, kTextMax);
}

int32_t DebugDraw_TextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char text[kTextMax];
  va_list args;
  va_start(args, format);
  FormatCut(text, format, args);
  va_end(args);
  DebugDraw_TextScaled(x - 1, y - 1, 1, 1, outline, text, kTextMax);
  DebugDraw_TextScaled(x + 1, y - 1, 1, 1, outline, text, kTextMax);
  DebugDraw_TextScaled(x - 1, y + 1, 1, 1, outline, text, kTextMax);
  DebugDraw_TextScaled(x + 1, y + 1, 1, 1, outline, text, kTextMax);
  return DebugDraw_TextScaled(x, y, 1, 1, colour, text, kTextMax) + 2;
}

int32_t DebugDraw_TextWidth(const char* text, int32_t length) {
  if (!text) return 0;
  BuildPage();
  float pen = 0;
  for (int32_t i = 0; i < length && text[i]; ++i) {
    const int32_t c = static_cast<unsigned char>(text[i]);
    if (c == '\t')
      pen = static_cast<float>((static_cast<int32_t>(pen) + 63) / 64 * 64);
    else if (c >= kFirst && c <= kLast)
      pen += s_Glyphs[c - kFirst].w;
  }
  return static_cast<int32_t>(pen);
}

void DebugDraw_FillRect(float x, float y, float width, float height, uint32_t colour) {
  auto* v = static_cast<V16*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, GR_D3D_WhiteTexture(), VF_POSITION_COLOUR, 4));
  if (!v) return;
  v[0] = V16{x, y + height, 0, colour};
  v[1] = V16{x, y, 0, colour};
  v[2] = V16{x + width, y + height, 0, colour};
  v[3] = V16{x + width, y, 0, colour};
}

bool TapSequence_Advance(const uint32_t* table, int32_t length, float x, float y, float width, float height) {
  if (!table || length <= 0 || width <= 0 || height <= 0) return false;
  const int32_t column = static_cast<int32_t>(x / width * 10), row = static_cast<int32_t>(y / height * 10);
  if (x < 0 || y < 0 || column < 0 || column > 9 || row < 0 || row > 9) return false;
  if (s_TapProgress >= length) s_TapProgress = 0;
  const uint32_t tap = table[s_TapProgress];
  const int32_t tc = static_cast<int32_t>(tap & 0xFF), tr = static_cast<int32_t>((tap >> 8) & 0xFF);
  const int32_t tolerance = static_cast<int32_t>((tap >> 16) & 0xFF);
  if (std::abs(column - tc) <= tolerance && std::abs(row - tr) <= tolerance) {
    if (++s_TapProgress == length) {
      s_TapProgress = 0;
      return true;
    }
    return false;
  }
  s_TapProgress = 0;
  return false;
}

bool TapSequence_Test(const uint32_t* table, int32_t length) {
  return TapSequence_Advance(table, length, static_cast<float>(IO_DeviceX(0)), static_cast<float>(IO_DeviceY(0)),
                             static_cast<float>(Window_GetStoredWidth()), static_cast<float>(Window_GetStoredHeight()));
}

void TapSequence_Reset() { s_TapProgress = 0; }

namespace {

// Visible virtual keys: flat triangles in window pixels, inside the overlay's state bracket.
void VirtualKeyTriangles(const float* xy, int32_t count, uint32_t colour, float alpha) {
  if (!xy || count <= 0) return;
  auto* v = static_cast<V16*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, GR_D3D_WhiteTexture(), VF_POSITION_COLOUR, count));
  if (!v) return;
  const float a = alpha * 255.0f;
  const uint32_t c = (static_cast<uint32_t>(a > 0.0f ? (a >= 255.0f ? 255.0f : a) : 0.0f) << 24) | (colour & 0xFFFFFFu);
  for (int32_t i = 0; i < count; ++i) v[i] = V16{xy[2 * i], xy[2 * i + 1], 0, c};
}

const VirtualKeyDrawSeam kVirtualKeyDraw = {DebugOverlay_Begin, VirtualKeyTriangles, DebugOverlay_End};

}  // namespace

void DebugOverlay_Install() {
  VirtualKey_SetDrawSeam(&kVirtualKeyDraw);
  GpuPipelineHooks* h = Gpu_OwnHooks();
  h->overlayInit = DebugOverlay_Init;
  h->overlayStartFrame = DebugTiming_Reset;
  h->overlayDraw = DebugOverlay_Draw;
}
