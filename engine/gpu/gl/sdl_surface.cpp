// The windowed surface: an OpenGL context on an SDL window that its owner made and keeps.
#include <SDL2/SDL.h>

#include "engine/gpu/gl/gl_surface.h"

namespace {

class SdlWindowSurface : public GlSurface {
 public:
  explicit SdlWindowSurface(SDL_Window* window) : window_(window) {}
  ~SdlWindowSurface() override { DestroyContext(); }

  bool CreateContext() override {
    if (context_) return MakeCurrent();
    if (!window_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
    context_ = SDL_GL_CreateContext(window_);
    return context_ != nullptr;
  }

  void DestroyContext() override {
    if (!context_) return;
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
  }

  bool MakeCurrent() override { return context_ && SDL_GL_MakeCurrent(window_, context_) == 0; }
  void* NativeContext() override { return context_; }

  GpuResult Resize(int32_t width, int32_t height, bool fullscreen) override {
    const bool now = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (fullscreen != now &&
        SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
      return fullscreen ? GPU_ERROR_NOT_CURRENTLY_AVAILABLE : GPU_E_FAIL;
    if (!fullscreen) {
      int w = 0, h = 0;
      SDL_GetWindowSize(window_, &w, &h);
      if (w != width || h != height) SDL_SetWindowSize(window_, width, height);
    }
    return GPU_OK;
  }

  void DrawableSize(int32_t* width, int32_t* height) override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    *width = w;
    *height = h;
  }
  uint32_t Framebuffer() override { return 0; }

  GpuResult Swap(int32_t interval) override {
    if (interval != interval_) {
      SDL_GL_SetSwapInterval(interval > 0 ? 1 : 0);
      interval_ = interval;
    }
    SDL_GL_SwapWindow(window_);
    return GPU_OK;
  }

  void Show() override { SDL_ShowWindow(window_); }
  bool HasFocus() override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }
  int32_t Monitor() override { return SDL_GetWindowDisplayIndex(window_); }

  void MonitorSize(int32_t* width, int32_t* height) override {
    SDL_DisplayMode mode;
    const int index = SDL_GetWindowDisplayIndex(window_);
    if (index >= 0 && SDL_GetDesktopDisplayMode(index, &mode) == 0) {
      *width = mode.w;
      *height = mode.h;
    }
  }

  float RefreshRate() override {
    SDL_DisplayMode mode;
    const int index = SDL_GetWindowDisplayIndex(window_);
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
      return static_cast<float>(mode.refresh_rate);
    return 0.0f;
  }

 private:
  SDL_Window* window_;
  SDL_GLContext context_ = nullptr;
  int32_t interval_ = -1;
};

}  // namespace

GlSurface* GlSurface_CreateSdlWindow(SDL_Window* window) { return new SdlWindowSurface(window); }
