// Window geometry: the script-side window state, letterboxing, and window positions mapped to
// room positions through the views drawn this frame.
#include "engine/platform/window_geometry.h"

#include <cmath>

#include "engine/platform/input_state.h"
#include "engine/platform/runner_options.h"

WindowState g_WindowState;
const WindowViewSeam* g_WindowViewSeam = nullptr;

namespace {

const WindowBackend* s_Backend = nullptr;

// A float to an integer the way a truncating conversion does, without leaving int32's range.
float Trunc(float v) {
  if (!(v == v)) return 0.0f;
  return std::trunc(v);
}
float Nearest(float v) { return std::floor(v + 0.5f); }

// The application surface's size in the window (the client size when there is none).
void SurfaceSize(float* w, float* h) {
  const WindowState& s = g_WindowState;
  *w = static_cast<float>(s.appSurfaceWidth > 0 ? s.appSurfaceWidth : s.clientWidth);
  *h = static_cast<float>(s.appSurfaceHeight > 0 ? s.appSurfaceHeight : s.clientHeight);
}

// The window point scaled into port units, before the port is subtracted.
void ToPortUnits(float x, float y, float* px, float* py) {
  const WindowState& s = g_WindowState;
  float ox, oy, w, h;
  Window_LetterboxOffsets(&ox, &oy);
  SurfaceSize(&w, &h);
  const float dw = static_cast<float>(s.clientWidth) - 2.0f * ox;
  const float dh = static_cast<float>(s.clientHeight) - 2.0f * oy;
  const float sx = s.scaleX != 0.0f ? s.scaleX : 1.0f, sy = s.scaleY != 0.0f ? s.scaleY : 1.0f;
  // A window of no size maps one to one.
  *px = dw > 0.0f ? Trunc(w / dw / sx * (x - ox)) : x - ox;
  *py = dh > 0.0f ? Trunc((y - oy) * (h / dh / sy)) : y - oy;
}

bool UseCameras() { return g_RunnerOptions.newFormat && g_WindowViewSeam && g_WindowViewSeam->cameraMatrices; }

bool CameraOf(const WindowViewSlot& v, float vp[16], float inv[16]) {
  return UseCameras() && g_WindowViewSeam->cameraMatrices(v.cameraId, vp, inv);
}

bool RoomSize(int32_t* w, int32_t* h) {
  return g_WindowViewSeam && g_WindowViewSeam->roomSize && g_WindowViewSeam->roomSize(w, h);
}

bool Eligible(int32_t i) {
  const WindowViewSlot& v = g_WindowState.views[i];
  return v.filled && g_WindowViewSeam && g_WindowViewSeam->viewEligible && g_WindowViewSeam->viewEligible(i);
}

// Whether the window point lies in the view of slot i (rx, ry: the room position through it).
bool Inside(int32_t i, float x, float y, float rx, float ry) {
  const WindowViewSlot& v = g_WindowState.views[i];
  if (UseCameras()) {
    float px, py;
    ToPortUnits(x, y, &px, &py);
    return v.portX <= px && px < v.portX + v.portWidth && v.portY <= py && py < v.portY + v.portHeight;
  }
  return v.viewX <= rx && rx < v.viewX + v.viewWidth && v.viewY <= ry && ry < v.viewY + v.viewHeight;
}

}  // namespace

void Window_SetBackend(const WindowBackend* backend) { s_Backend = backend; }

void Window_InitState(int32_t clientWidth, int32_t clientHeight, bool fullscreen) {
  WindowState& s = g_WindowState;
  s.keepAspect = true;
  s.appSurfaceEnabled = true;
  for (WindowViewSlot& v : s.views) v = WindowViewSlot{};
  s.viewCount = 0;
  s.clientWidth = clientWidth;
  s.clientHeight = clientHeight;
  s.requestedWidth = s.requestedHeight = -1;
  s.windowResized = false;
  s.fullscreen = fullscreen;
  s.returnWidth = clientWidth;
  s.returnHeight = clientHeight;
  s.storedWidth = s.storedHeight = 0;
}

int32_t Window_GetClientWidth() {
  int32_t w, h;
  if (s_Backend && s_Backend->clientSize && s_Backend->clientSize(&w, &h)) return w;
  return g_WindowState.clientWidth;
}

int32_t Window_GetClientHeight() {
  int32_t w, h;
  if (s_Backend && s_Backend->clientSize && s_Backend->clientSize(&w, &h)) return h;
  return g_WindowState.clientHeight;
}

int32_t Window_GetX() {
  int32_t x, y;
  return s_Backend && s_Backend->position && s_Backend->position(&x, &y) ? x : 0;
}

int32_t Window_GetY() {
  int32_t x, y;
  return s_Backend && s_Backend->position && s_Backend->position(&x, &y) ? y : 0;
}

void Window_SetClientSize(int32_t width, int32_t height) {
  g_WindowState.clientWidth = width;
  g_WindowState.clientHeight = height;
}

int32_t Window_GetStoredWidth() { return g_WindowState.storedWidth; }
int32_t Window_GetStoredHeight() { return g_WindowState.storedHeight; }

void Window_SetStoredSize(int32_t width, int32_t height) {
  g_WindowState.storedWidth = width;
  g_WindowState.storedHeight = height;
}

void Window_SetPosition(int32_t x, int32_t y) {
  if (g_WindowState.fullscreen) return;
  if (s_Backend && s_Backend->move) s_Backend->move(x, y);
}

bool Window_SetSize(int32_t width, int32_t height, int32_t* countdown) {
  if (width <= 0 || height <= 0) return false;
  WindowState& s = g_WindowState;
  s.requestedWidth = width;
  s.requestedHeight = height;
  if (Window_GetClientWidth() == width && Window_GetClientHeight() == height) return false;
  if (s.fullscreen) return false;
  if (countdown && *countdown != 1 && *countdown <= WINDOW_RESIZE_COUNTDOWN) *countdown = WINDOW_RESIZE_COUNTDOWN;
  s.windowResized = true;
  return true;
}

void Window_ApplyRequestedSize() {
  WindowState& s = g_WindowState;
  if (s.fullscreen || s.requestedWidth < 0 || s.requestedHeight < 0) return;
  if (s_Backend && s_Backend->resize) s_Backend->resize(s.requestedWidth, s.requestedHeight);
  Window_SetClientSize(s.requestedWidth, s.requestedHeight);
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* countdown) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height, countdown);
  g_WindowState.windowResized = true;
}

void Window_Center() {
  if (g_WindowState.fullscreen || !s_Backend || !s_Backend->displaySize || !s_Backend->move) return;
  int32_t dw = 0, dh = 0;
  s_Backend->displaySize(&dw, &dh);
  s_Backend->move((dw - Window_GetClientWidth()) / 2, (dh - Window_GetClientHeight()) / 2);
}

bool Window_IsFullscreen() { return g_WindowState.fullscreen; }

void Window_SetFullscreen(bool on, int32_t* countdown) {
  WindowState& s = g_WindowState;
  if (s.fullscreen == on) return;
  if (on) {
    s.returnWidth = Window_GetClientWidth();
    s.returnHeight = Window_GetClientHeight();
  }
  s.fullscreen = on;
  if (countdown) *countdown = WINDOW_RESIZE_COUNTDOWN;
}

void Window_ApplyFullscreenToggles(int32_t toggles, int32_t* countdown) {
  for (int32_t i = 0; i < toggles; ++i) Window_SetFullscreen(!g_WindowState.fullscreen, countdown);
}

void Window_SetCaption(const char* text) {
  g_WindowState.caption = text ? text : "";
  if (s_Backend && s_Backend->setTitle) s_Backend->setTitle(g_WindowState.caption.c_str());
}

const char* Window_GetCaption() { return g_WindowState.caption.c_str(); }

int32_t Window_CursorTableIndex(int32_t constant) {
  switch (constant) {
    case 0: case -2: return 0;    // arrow
    case -1: case -5: return 1;   // none
    case -3: return 2;            // cross
    case -4: return 3;            // I-beam
    case -6: return 4;            // size NE-SW
    case -7: return 5;            // size N-S
    case -8: return 6;            // size NW-SE
    case -9: return 7;            // size W-E
    case -10: return 8;           // up arrow
    case -11: return 9;           // wait
    case -12: case -21: return 10;  // hand
    case -13: case -14: case -15: case -16: case -17: case -18: return 11;  // no
    case -19: return 12;          // app-starting
    case -22: return 14;          // size-all
    default: return -1;           // stored, nothing shown changes
  }
}

void Window_SetCursor(int32_t constant) {
  g_WindowState.cursor = constant;
  const int32_t index = Window_CursorTableIndex(constant);
  if (index >= 0 && s_Backend && s_Backend->setCursor) s_Backend->setCursor(index);
}

int32_t Window_GetCursor() { return g_WindowState.cursor; }
void Window_SetColour(uint32_t colour) { g_WindowState.colour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return g_WindowState.colour & 0x00FFFFFFu; }
namespace {
// -1 and 0 both mean no limit.
int32_t Limit(int32_t v) { return v > 0 ? v : 0; }
void ApplyLimits() {
  const WindowState& s = g_WindowState;
  if (s_Backend && s_Backend->setLimits)
    s_Backend->setLimits(Limit(s.minWidth), Limit(s.minHeight), Limit(s.maxWidth), Limit(s.maxHeight));
}
}  // namespace

void Window_SetMinWidth(int32_t v) {
  g_WindowState.minWidth = v;
  ApplyLimits();
}
void Window_SetMaxWidth(int32_t v) {
  g_WindowState.maxWidth = v;
  ApplyLimits();
}
void Window_SetMinHeight(int32_t v) {
  g_WindowState.minHeight = v;
  ApplyLimits();
}
void Window_SetMaxHeight(int32_t v) {
  g_WindowState.maxHeight = v;
  ApplyLimits();
}

void Window_MouseSet(int32_t x, int32_t y) {
  if (!s_Backend || !s_Backend->warpMouse || !s_Backend->hasFocus || !s_Backend->hasFocus()) return;
  s_Backend->warpMouse(x, y);
}

int32_t Window_GetMouseWindowX() { return IO_DeviceX(0); }
int32_t Window_GetMouseWindowY() { return IO_DeviceY(0); }

void Window_LetterboxOffsets(float* ox, float* oy) {
  *ox = *oy = 0.0f;
  const WindowState& s = g_WindowState;
  if (!s.keepAspect || !s.appSurfaceEnabled || s.appSurfaceWidth <= 0 || s.appSurfaceHeight <= 0) return;
  const float W = static_cast<float>(s.clientWidth), H = static_cast<float>(s.clientHeight);
  const float w = static_cast<float>(s.appSurfaceWidth), h = static_cast<float>(s.appSurfaceHeight);
  if (H > W / (w / h)) *oy = Trunc((H - W * h / w) / 2.0f);
  else *ox = Trunc((W - H * w / h) / 2.0f);
}

void Window_GetAppSurfaceRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  const WindowState& s = g_WindowState;
  const float W = static_cast<float>(s.clientWidth), H = static_cast<float>(s.clientHeight);
  float ox, oy;
  Window_LetterboxOffsets(&ox, &oy);
  if (ox == 0.0f && oy == 0.0f) {
    *x1 = *y1 = 0;
    *x2 = s.clientWidth;
    *y2 = s.clientHeight;
    return;
  }
  const float w = static_cast<float>(s.appSurfaceWidth), h = static_cast<float>(s.appSurfaceHeight);
  if (H > W / (w / h)) {
    *x1 = 0;
    *y1 = static_cast<int32_t>(oy);
    *x2 = s.clientWidth;
    *y2 = static_cast<int32_t>(oy + W * h / w);
  } else {
    *x1 = static_cast<int32_t>(ox);
    *y1 = 0;
    *x2 = static_cast<int32_t>(ox + H * w / h);
    *y2 = s.clientHeight;
  }
}

void View_Register(int32_t index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                   float viewW, float viewH, float angle, int32_t spare, int32_t cameraId) {
  if (index < 0 || index >= WINDOW_VIEW_SLOTS) return;
  WindowViewSlot& v = g_WindowState.views[index];
  if (!v.filled) ++g_WindowState.viewCount;
  v = WindowViewSlot{true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, spare, cameraId};
}

void View_Unregister(int32_t index) {
  if (index < 0 || index >= WINDOW_VIEW_SLOTS) return;
  WindowViewSlot& v = g_WindowState.views[index];
  if (v.filled) --g_WindowState.viewCount;
  v = WindowViewSlot{};
}

void View_WindowToRoom(int32_t index, float x, float y, float* roomX, float* roomY) {
  if (index < 0 || index >= WINDOW_VIEW_SLOTS) return;
  const WindowViewSlot& v = g_WindowState.views[index];
  if (!v.filled || v.portWidth == 0.0f || v.portHeight == 0.0f) return;
  float px, py;
  ToPortUnits(x, y, &px, &py);
  px -= v.portX;
  py -= v.portY;
  if (UseCameras()) {
    float vp[16], m[16];
    if (!CameraOf(v, vp, m)) return;
    const float u = px / v.portWidth * 2.0f - 1.0f, w = py / v.portHeight * 2.0f - 1.0f;
    // (u, w, 0, 1) times the inverse view-projection.
    *roomX = Trunc(u * m[0] + w * m[4] + m[12] + 0.5f);
    *roomY = Trunc(u * m[1] + w * m[5] + m[13] + 0.5f);
    return;
  }
  const float sx = px * v.viewWidth / v.portWidth, sy = py * v.viewHeight / v.portHeight;
  if (std::fabs(v.angle) < 0.0001f) {
    *roomX = Nearest(v.viewX + sx);
    *roomY = Nearest(v.viewY + sy);
    return;
  }
  const float a = -v.angle * 3.14159265f / 180.0f;
  const float dx = sx - v.viewWidth / 2.0f, dy = sy - v.viewHeight / 2.0f;
  *roomX = Nearest(v.viewX + v.viewWidth / 2.0f + std::cos(a) * dx + std::sin(a) * dy);
  *roomY = Nearest(v.viewY + v.viewHeight / 2.0f - std::sin(a) * dx + std::cos(a) * dy);
}

void View_RoomToWindow(int32_t index, float x, float y, float* windowX, float* windowY) {
  *windowX = Nearest(x);
  *windowY = Nearest(y);
  if (index < 0 || index >= WINDOW_VIEW_SLOTS) return;
  const WindowViewSlot& v = g_WindowState.views[index];
  if (!v.filled || v.viewWidth == 0.0f || v.viewHeight == 0.0f) return;
  if (UseCameras()) {
    float m[16], inv[16];
    if (!CameraOf(v, m, inv)) return;
    const float cx = x * m[0] + y * m[4] + m[12];
    const float cy = x * m[1] + y * m[5] + m[13];
    const float cw = x * m[3] + y * m[7] + m[15];
    if (cw == 0.0f) return;
    *windowX = Nearest(((cx / cw) * 0.5f + 0.5f) * v.portWidth + v.portX);
    *windowY = Nearest(((cy / cw) * 0.5f + 0.5f) * v.portHeight + v.portY);
    return;
  }
  if (std::fabs(v.angle) < 0.01f) {
    *windowX = Nearest(v.portX + (x - v.viewX) * v.portWidth / v.viewWidth);
    *windowY = Nearest(v.portY + (y - v.viewY) * v.portHeight / v.viewHeight);
    return;
  }
  // The inverse of the turn about the view's centre the other way maps.
  const float a = -v.angle * 3.14159265f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  const float Dx = x - (v.viewX + v.viewWidth / 2.0f), Dy = y - (v.viewY + v.viewHeight / 2.0f);
  const float dx = c * Dx - s * Dy, dy = s * Dx + c * Dy;
  *windowX = Nearest(v.portX + (dx + v.viewWidth / 2.0f) * v.portWidth / v.viewWidth);
  *windowY = Nearest(v.portY + (dy + v.viewHeight / 2.0f) * v.portHeight / v.viewHeight);
}

void Window_MapToRoom(float x, float y, float* roomX, float* roomY) {
  int32_t roomW = 0, roomH = 0;
  const bool room = RoomSize(&roomW, &roomH);
  int32_t eligible = 0;
  if (room)
    for (int32_t i = 0; i < WINDOW_VIEW_SLOTS; ++i)
      if (Eligible(i)) ++eligible;
  if (eligible > 0) {
    float rx = x, ry = y;
    for (int32_t i = WINDOW_VIEW_SLOTS - 1; i >= 0; --i) {
      if (!Eligible(i)) continue;
      float tx = x, ty = y;
      View_WindowToRoom(i, x, y, &tx, &ty);
      rx = tx;
      ry = ty;
      if (Inside(i, x, y, tx, ty)) break;  // the highest-numbered view under the point
    }
    *roomX = rx;
    *roomY = ry;
    return;
  }
  const WindowState& s = g_WindowState;
  float ox, oy;
  Window_LetterboxOffsets(&ox, &oy);
  const float dw = static_cast<float>(s.clientWidth) - 2.0f * ox;
  const float dh = static_cast<float>(s.clientHeight) - 2.0f * oy;
  *roomX = room && dw > 0.0f ? Trunc((x - ox) * static_cast<float>(roomW) / dw) : Trunc(x - ox);
  *roomY = room && dh > 0.0f ? Trunc((y - oy) * static_cast<float>(roomH) / dh) : Trunc(y - oy);
}

int32_t View_FindAtWindow(float x, float y) {
  int32_t w, h;
  if (!RoomSize(&w, &h)) return -1;
  for (int32_t i = WINDOW_VIEW_SLOTS - 1; i >= 0; --i) {
    if (!Eligible(i)) continue;
    float rx = x, ry = y;
    View_WindowToRoom(i, x, y, &rx, &ry);
    if (Inside(i, x, y, rx, ry)) return i;
  }
  return -1;
}

float Window_GetViewMouseX(int32_t index) {
  float rx = static_cast<float>(IO_DeviceX(0)), ry = static_cast<float>(IO_DeviceY(0));
  View_WindowToRoom(index, rx, ry, &rx, &ry);
  return rx;
}

float Window_GetViewMouseY(int32_t index) {
  float rx = static_cast<float>(IO_DeviceX(0)), ry = static_cast<float>(IO_DeviceY(0));
  View_WindowToRoom(index, rx, ry, &rx, &ry);
  return ry;
}

float Input_GetMouseX(int32_t device) {
  if (device < 0 || device > 9) return 0.0f;
  float x = static_cast<float>(IO_DeviceX(device)), y = static_cast<float>(IO_DeviceY(device));
  int32_t w, h;
  if (!RoomSize(&w, &h)) return x;
  Window_MapToRoom(x, y, &x, &y);
  return x;
}

float Input_GetMouseY(int32_t device) {
  if (device < 0 || device > 9) return 0.0f;
  float x = static_cast<float>(IO_DeviceX(device)), y = static_cast<float>(IO_DeviceY(device));
  int32_t w, h;
  if (!RoomSize(&w, &h)) return y;
  Window_MapToRoom(x, y, &x, &y);
  return y;
}

int32_t Display_EnumOutputs(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t (*out)[8], int32_t max) {
  if (!s_Backend || !s_Backend->output) return 0;
  int32_t n = 0;
  int32_t r[4];
  while (n < max && s_Backend->output(n, r)) {
    int32_t* o = out[n];
    for (int i = 0; i < 4; ++i) o[i] = r[i];
    const int32_t l = left > r[0] ? left : r[0], t = top > r[1] ? top : r[1];
    const int32_t rr = right < r[2] ? right : r[2], b = bottom < r[3] ? bottom : r[3];
    const bool overlaps = l < rr && t < b;
    o[4] = overlaps ? l : 0;
    o[5] = overlaps ? t : 0;
    o[6] = overlaps ? rr : 0;
    o[7] = overlaps ? b : 0;
    ++n;
  }
  return n;
}

int32_t Display_ChooseOutput(int32_t left, int32_t top, int32_t right, int32_t bottom, bool nearest, int32_t rect[4]) {
  constexpr int32_t kMax = 16;
  int32_t outputs[kMax][8];
  const int32_t n = Display_EnumOutputs(left, top, right, bottom, outputs, kMax);
  int32_t best = -1;
  int64_t bestArea = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t* o = outputs[i];
    const int64_t area = int64_t{o[6] - o[4]} * (o[7] - o[5]);
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (best < 0 && nearest) {
    double bestDistance = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t* o = outputs[i];
      // The gap between the rectangles along each axis (0 where they overlap on it).
      const double dx = right < o[0] ? o[0] - right : left > o[2] ? left - o[2] : 0;
      const double dy = bottom < o[1] ? o[1] - bottom : top > o[3] ? top - o[3] : 0;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (best < 0 || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
  }
  if (best >= 0)
    for (int k = 0; k < 4; ++k) rect[k] = outputs[best][k];
  return best;
}

void Window_KeepOnScreen() {
  if (!s_Backend || !s_Backend->output) return;
  const int32_t x = Window_GetX(), y = Window_GetY();
  const int32_t w = Window_GetClientWidth(), h = Window_GetClientHeight();
  int32_t r[4];
  if (Display_ChooseOutput(x, y, x + w, y + h, false, r) >= 0) return;  // on a display already
  if (Display_ChooseOutput(x, y, x + w, y + h, true, r) < 0) return;    // no displays known
  int32_t nx = x, ny = y;
  if (x + w <= r[0]) nx = r[0];
  else if (x >= r[2]) nx = r[2] - w;
  if (y + h <= r[1]) ny = r[1];
  else if (y >= r[3]) ny = r[3] - h;
  Window_SetPosition(nx, ny);
  Window_SetSize(w, h, nullptr);
  g_WindowState.windowResized = true;
}
