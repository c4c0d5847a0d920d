// Where the OpenGL back end draws: a context made current on the calling thread and the
// drawable it presents into. Providers: an EGL surfaceless context with an offscreen image
// (tests, headless runs) and an SDL window handed over by its owner.
#pragma once
#include <cstdint>

#include "engine/gpu/gpu_backend.h"

struct SDL_Window;

class GlSurface {
 public:
  virtual ~GlSurface() = default;
  // An OpenGL 3.3 core context, current on this thread; false when none can be made.
  virtual bool CreateContext() = 0;
  virtual void DestroyContext() = 0;
  virtual bool MakeCurrent() = 0;
  // The context's native handle (EGLContext or SDL_GLContext); null without one.
  virtual void* NativeContext() = 0;
  // Sizes the drawable's image (a window's owner may keep its own size) and asks for fullscreen;
  // GPU_ERROR_NOT_CURRENTLY_AVAILABLE when fullscreen cannot be had now.
  virtual GpuResult Resize(int32_t width, int32_t height, bool fullscreen) = 0;
  virtual void DrawableSize(int32_t* width, int32_t* height) = 0;
  // The framebuffer that shows on screen (0 for a window), bottom row first as GL keeps it.
  virtual uint32_t Framebuffer() = 0;
  // Presents; a lost context answers GPU_ERROR_DEVICE_REMOVED.
  virtual GpuResult Swap(int32_t interval) = 0;
  virtual void Show() {}
  virtual bool HasFocus() { return true; }
  virtual int32_t Monitor() { return 0; }
  virtual void MonitorSize(int32_t* width, int32_t* height);
  virtual float RefreshRate() { return 0.0f; }
};

// Headless: an EGL surfaceless context on Mesa; the "window" is an offscreen framebuffer.
GlSurface* GlSurface_CreateEglSurfaceless();
// A window owned by the caller, made with SDL_WINDOW_OPENGL; the surface never destroys it.
GlSurface* GlSurface_CreateSdlWindow(SDL_Window* window);
