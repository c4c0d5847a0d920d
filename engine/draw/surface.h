// Surfaces: off-screen render targets scripts and the renderer draw into, then draw, save or
// read back. The surface table, the application surface's sizes, the surface stack through which
// a surface becomes the render target, surface drawing, copies into bitmaps and the conversion of
// a read-back pixel into a script value. Main thread only.
#pragma once
#include <cstdint>

#include "engine/gpu/matrix.h"

struct RValue;
class TBitmap;

struct SurfaceRecord {
  int32_t id = -1;
  int32_t texture = -1;  // -1 while being re-created
  int32_t width = 0;
  int32_t height = 0;
};

// The id application_surface reads while there is no application surface.
constexpr int32_t SURFACE_NO_APPLICATION = static_cast<int32_t>(0xFEEEDEADu);
constexpr int32_t SURFACE_STACK_MAX = 17;
constexpr int32_t SURFACE_FORMAT_RGBA8 = 6;

// What the application surface's owner (the room draw pass) keeps besides the id in
// g_RunValues.appSurfaceId.
struct ApplicationSurfaceState {
  int32_t requestedWidth = -1, requestedHeight = -1;
  bool resizePending = false;
};
extern ApplicationSurfaceState g_AppSurface;

// When true a new surface gets a depth buffer.
extern bool g_SurfaceDepthEnabled;
// Set while drawing with matrices other than the room view's: sprite drawing skips its view test.
extern bool g_DrawCullingBypass;

// Cameras and the GUI pass, filled in by the room draw layer; with the hooks null (or no active
// camera) the stack saves and restores the plain view area.
struct SurfaceViewHooks {
  // The active camera's view area and matrices; false when no camera is active.
  bool (*activeCamera)(float area[5], Matrix4* view, Matrix4* projection);
  // Sets the current view's camera to the area (a look-at and orthographic projection).
  void (*setCameraArea)(float x, float y, float w, float h, float angle);
  // Gives the active camera these matrices and applies it.
  void (*setCameraMatrices)(const Matrix4& view, const Matrix4& projection);
  // Whether the GUI pass draws now, and its restore of the GUI viewport and projection.
  bool (*drawingGui)();
  void (*restoreGui)();
};
extern SurfaceViewHooks g_SurfaceViewHooks;

// Table and records.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format);
bool GR_Surface_Exists(int32_t id);
SurfaceRecord* GR_Surface_Find(int32_t id);
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int64_t GR_Surface_GetTexture(int32_t id);
int32_t GR_Surface_GetFormat(int32_t id);
bool GR_Surface_IsValidFormat(int32_t format);
const char* GR_Surface_FormatName(int32_t format);
void GR_Surface_Free(int32_t id, bool force);
void GR_Surface_FreeAll();
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
bool GR_Surface_IsOnStack(int32_t id);
SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id);
int32_t GR_Surface_Count();
// The record of an id for the runner's services (null when unknown).
const SurfaceRecord* Surface_Get(int32_t id);

// Render targets.
bool GR_Surface_SetTargetExt(int32_t slot, int32_t id);
bool GR_Surface_SetTarget(int32_t id);
bool GR_Surface_ResetTarget();
int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetExt(int32_t slot);
int32_t GR_Surface_StackDepth();

// Drawing a surface as a textured rectangle (angles in degrees).
void GR_Surface_Draw(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha);
bool GR_Surface_DrawPartExt(int32_t id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                            uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xs, float ys, bool across, bool down, float left,
                          float top, float w, float h, uint32_t colour, float alpha);

// Pixels.
// A rectangle of an rgba8unorm surface as a new bitmap (zeros where it leaves the surface);
// null on any failure or when the rectangle's size is not positive or too large to hold.
TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// One read-back pixel as a number or an array of four numbers; 1, or -1 (result 0) for a format
// it does not know.
int32_t Surface_PixelToValue(RValue* result, const uint8_t* pixel, int32_t format);

// Fills the buffer built-ins' surface operations and the resource count.
void Surface_InstallSeams();
// Frees every surface and forgets the stack and the application surface (end of a run).
void Surface_ResetAll();
