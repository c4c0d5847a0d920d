// The headless surface: an EGL surfaceless context on Mesa, presenting into an offscreen
// framebuffer that stands in for the window (bottom row first, as a window's is).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "engine/gpu/gl/gl_surface.h"

namespace {

class EglSurfaceless : public GlSurface {
 public:
  ~EglSurfaceless() override { DestroyContext(); }

  bool CreateContext() override {
    if (context_ != EGL_NO_CONTEXT) return MakeCurrent();
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) return false;
    if (!eglInitialize(display_, nullptr, nullptr)) {
      display_ = EGL_NO_DISPLAY;
      return false;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglBindAPI(EGL_OPENGL_API) || !eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1) {
      Terminate();
      return false;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT || !MakeCurrent()) {
      Terminate();
      return false;
    }
    return true;
  }

  void DestroyContext() override {
    if (context_ == EGL_NO_CONTEXT) return;
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (image_) glDeleteRenderbuffers(1, &image_);
    framebuffer_ = image_ = 0;
    width_ = height_ = 0;
    Terminate();
  }

  bool MakeCurrent() override {
    return context_ != EGL_NO_CONTEXT && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
  }
  void* NativeContext() override { return context_ == EGL_NO_CONTEXT ? nullptr : context_; }

  GpuResult Resize(int32_t width, int32_t height, bool fullscreen) override {
    if (context_ == EGL_NO_CONTEXT) return GPU_E_FAIL;
    if (fullscreen) MonitorSize(&width, &height);
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (!framebuffer_) {
      glGenFramebuffers(1, &framebuffer_);
      glGenRenderbuffers(1, &image_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, image_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, image_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    width_ = width;
    height_ = height;
    return complete ? GPU_OK : GPU_E_FAIL;
  }

  void DrawableSize(int32_t* width, int32_t* height) override {
    *width = width_;
    *height = height_;
  }
  uint32_t Framebuffer() override { return framebuffer_; }

  GpuResult Swap(int32_t) override {
    glFinish();
    return glGetGraphicsResetStatus() == GL_NO_ERROR ? GPU_OK : GPU_ERROR_DEVICE_REMOVED;
  }

  void MonitorSize(int32_t* width, int32_t* height) override {
    *width = 1920;  // a headless run has no monitor; a common one stands in
    *height = 1080;
  }

 private:
  // The display stays initialised for the life of the process: the driver is loaded once and a
  // device made again after a loss or a restart finds it ready.
  void Terminate() {
    if (display_ == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    eglReleaseThread();
    context_ = EGL_NO_CONTEXT;
    display_ = EGL_NO_DISPLAY;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint framebuffer_ = 0;
  GLuint image_ = 0;
  int32_t width_ = 0, height_ = 0;
};

}  // namespace

GlSurface* GlSurface_CreateEglSurfaceless() { return new EglSurfaceless(); }
