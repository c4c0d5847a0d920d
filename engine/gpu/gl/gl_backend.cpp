// The OpenGL back end.
#include "engine/gpu/gl/gl_backend.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/gpu/gl/gl_surface.h"

void GlSurface::MonitorSize(int32_t* width, int32_t* height) { DrawableSize(width, height); }

namespace {

constexpr GLuint kUploadUnit = 8;  // uploads never disturb the eight stages

struct GlTexture : GpuTextureResources {
  GLuint texture = 0;
  GLuint colourMs = 0;  // multisampled renderbuffer the target draws into
  GLuint depth = 0;     // depth-stencil renderbuffer
};

struct GlFormat {
  GLenum internal, format, type;
  int32_t bytes;
};

bool FormatOf(int32_t code, GlFormat* out) {
  switch (code) {
    case GPU_FORMAT_RGBA8: *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
    case GPU_FORMAT_R16F: *out = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2}; return true;
    case GPU_FORMAT_R32F: *out = {GL_R32F, GL_RED, GL_FLOAT, 4}; return true;
    case GPU_FORMAT_RGBA4: *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2}; return true;
    case GPU_FORMAT_R8: *out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1}; return true;
    case GPU_FORMAT_RG8: *out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2}; return true;
    case GPU_FORMAT_RGBA16F: *out = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8}; return true;
    case GPU_FORMAT_RGBA32F: *out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16}; return true;
    default: return false;  // block-compressed formats come with the texture loader
  }
}

GpuResult ErrorResult() {
  GpuResult r = GPU_OK;
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
    if (r == GPU_OK) r = e == GL_OUT_OF_MEMORY ? GPU_E_OUTOFMEMORY : GPU_E_FAIL;
  return r;
}

const char* kQuadVertex = R"(#version 330 core
layout(location = 0) in vec2 in_Position;
layout(location = 1) in vec2 in_TexCoord;
out vec2 v_TexCoord;
void main() {
  v_TexCoord = in_TexCoord;
  gl_Position = vec4(in_Position, 0.0, 1.0);
}
)";
const char* kQuadFragment = R"(#version 330 core
uniform sampler2D u_Texture;
in vec2 v_TexCoord;
out vec4 out_Colour;
void main() { out_Colour = texture(u_Texture, v_TexCoord); }
)";

GLuint Compile(GLenum kind, const char* source) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(s);
    return 0;
  }
  return s;
}


// The built-in shader pairs; matrices are row-major and positions multiply them as rows.
const char* kBuiltinVertex = R"(
layout(std140, row_major) uniform ModelViewProjectionConstantBuffer {
  mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat;
};
layout(std140) uniform VertexMaterialConstantBuffer {
  int lightingenable; int fogenable; float fogstart; float rcpfogrange;
} vmat;
#ifdef LIT
struct Light { vec4 posdir; vec4 col; };
layout(std140) uniform LightingConstantBuffer {
  vec4 ambientcol; Light m_dirlights[8]; Light m_pointlights[8];
};
#endif
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec2 in_TexCoord;
layout(location = 3) in vec3 in_Normal;
out vec4 v_Colour;
out vec3 v_TexCoordFog;
void main() {
  vec4 p = vec4(in_Position, 1.0);
  gl_Position = p * worldviewprojmat;
  float fog = vmat.fogenable != 0 ? ((p * worldviewmat).z - vmat.fogstart) * vmat.rcpfogrange : 0.0;
  vec4 c = in_Colour;
#ifdef LIT
  if (vmat.lightingenable != 0) {
    vec3 n = normalize(in_Normal * mat3(worldmat));
    vec3 wp = (p * worldmat).xyz;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 8; ++i) sum += max(dot(-n, m_dirlights[i].posdir.xyz), 0.0) * m_dirlights[i].col.rgb;
    for (int i = 0; i < 8; ++i) {
      vec3 d = wp - m_pointlights[i].posdir.xyz;
      float len = length(d);
      float inside = len < m_pointlights[i].posdir.w ? 1.0 : 0.0;
      vec3 dir = len > 0.0 ? d / len : vec3(0.0);
      sum += inside * max(dot(-n, dir), 0.0) * m_pointlights[i].col.rgb;
    }
    c.rgb = min(sum * c.rgb + ambientcol.rgb, vec3(1.0));
  }
#endif
  v_Colour = c;
  v_TexCoordFog = vec3(in_TexCoord, fog);
}
)";
const char* kBuiltinFragment = R"(
layout(std140) uniform PixelMaterialConstantBuffer {
  int fogenable; vec3 fogcol; int alphatestenable; float alpharef;
} pmat;
uniform sampler2D simpleTexture;
in vec4 v_Colour;
in vec3 v_TexCoordFog;
out vec4 out_Colour;
void main() {
  vec4 c = v_Colour;
#ifdef TEXTURED
  c = texture(simpleTexture, v_TexCoordFog.xy) * c;
#endif
  if (pmat.alphatestenable != 0 && pmat.alpharef >= c.a) discard;
  if (pmat.fogenable != 0) c.rgb = c.rgb + clamp(v_TexCoordFog.z, 0.0, 1.0) * (pmat.fogcol - c.rgb);
  out_Colour = c;
}
)";

GLuint CompileWith(GLenum kind, const char* defines, const char* body) {
  const char* parts[3] = {"#version 330 core\n", defines, body};
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 3, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// A stage of a script shader; 0 with the compiler's text in log when it does not compile.
GLuint CompileLogged(GLenum kind, const char* source, char* log, int32_t logSize) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    if (log && logSize > 0) glGetShaderInfoLog(s, logSize, nullptr, log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint BuildBuiltin(const char* vsDefines, const char* fsDefines) {
  const GLuint vs = CompileWith(GL_VERTEX_SHADER, vsDefines, kBuiltinVertex);
  const GLuint fs = CompileWith(GL_FRAGMENT_SHADER, fsDefines, kBuiltinFragment);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &linked);
  if (!linked) {
    glDeleteProgram(p);
    return 0;
  }
  const char* names[4] = {"ModelViewProjectionConstantBuffer", "VertexMaterialConstantBuffer",
                          "LightingConstantBuffer", "PixelMaterialConstantBuffer"};
  const GLuint bindings[4] = {GPU_BLOCK_MATRICES, GPU_BLOCK_VERTEX_MATERIAL, GPU_BLOCK_LIGHTS,
                              GPU_BLOCK_PIXEL_MATERIAL};
  for (int i = 0; i < 4; ++i) {
    const GLuint index = glGetUniformBlockIndex(p, names[i]);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(p, index, bindings[i]);
  }
  glUseProgram(p);
  const GLint sampler = glGetUniformLocation(p, "simpleTexture");
  if (sampler >= 0) glUniform1i(sampler, 0);
  glUseProgram(0);
  return p;
}

class GlBackend : public GpuBackend {
 public:
  explicit GlBackend(GlSurface* surface) : surface_(surface) {}
  ~GlBackend() override {
    if (device_) ReleaseDevice();
  }

  GpuResult CreateDevice() override {
    if (device_) return GPU_OK;
    if (!surface_->CreateContext()) return GPU_E_FAIL;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33 || !(major * 10 + minor >= 45 || HasExtension("GL_ARB_clip_control"))) {
      surface_->DestroyContext();
      return GPU_E_FAIL;
    }
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    anisotropy_ = major * 10 + minor >= 46 || HasExtension("GL_EXT_texture_filter_anisotropic") ||
                  HasExtension("GL_ARB_texture_filter_anisotropic");
    const GLuint vs = Compile(GL_VERTEX_SHADER, kQuadVertex);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kQuadFragment);
    program_ = glCreateProgram();
    if (vs) glAttachShader(program_, vs);
    if (fs) glAttachShader(program_, fs);
    glLinkProgram(program_);
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    glGenVertexArrays(1, &quadVao_);
    glGenBuffers(1, &quadVbo_);
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, 4 * sizeof(GpuQuadVertex), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(GpuQuadVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(GpuQuadVertex),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    glGenFramebuffers(1, &targetFbo_);
    glGenFramebuffers(1, &readFbo_);
    glGenFramebuffers(1, &writeFbo_);
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "u_Texture"), 0);
    glUseProgram(0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    builtins_[0] = BuildBuiltin("", "");                                     // layout 16
    builtins_[1] = BuildBuiltin("", "#define TEXTURED\n");                  // layout 24
    builtins_[2] = BuildBuiltin("", "#define TEXTURED\n");                  // layout 36 unlit
    builtins_[3] = BuildBuiltin("#define LIT\n", "#define TEXTURED\n");    // layout 36 lit
    glGenVertexArrays(1, &batchVao_);
    const GpuResult r = ErrorResult();
    if (!linked || r < 0 || !builtins_[0] || !builtins_[1] || !builtins_[2] || !builtins_[3]) {
      DeleteObjects();
      surface_->DestroyContext();
      return r < 0 ? r : GPU_E_FAIL;
    }
    device_ = true;
    return GPU_OK;
  }

  void ReleaseDevice() override {
    if (!device_) return;
    DeleteObjects();
    surface_->DestroyContext();
    device_ = false;
    swapChain_ = false;
  }

  bool HasDevice() const override { return device_; }
  GpuResult DeviceRemovedReason() override { return GPU_ERROR_DEVICE_RESET; }
  const char* RendererName() override { return device_ ? reinterpret_cast<const char*>(glGetString(GL_RENDERER)) : nullptr; }
  const char* VendorName() override { return device_ ? reinterpret_cast<const char*>(glGetString(GL_VENDOR)) : nullptr; }
  void* NativeContext() override { return device_ ? surface_->NativeContext() : nullptr; }

  int32_t MaxTextureSize() override {
    GLint n = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &n);
    return n;
  }

  bool SampleCountSupported(int32_t format, int32_t count) override {
    if (!device_) return false;
    GlFormat f{};
    if (format != GPU_FORMAT_DEPTH24_STENCIL8 && !FormatOf(format, &f)) return false;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    return count > 1 && count <= maxSamples;
  }

  bool HasSwapChain() const override { return swapChain_; }
  GpuResult CreateSwapChain(int32_t width, int32_t height, bool fullscreen) override {
    const GpuResult r = surface_->Resize(width, height, fullscreen);
    swapChain_ = true;
    swapW_ = width;
    swapH_ = height;
    return r == GPU_ERROR_NOT_CURRENTLY_AVAILABLE ? GPU_STATUS_OCCLUDED : r;
  }
  GpuResult ResizeSwapChain(int32_t width, int32_t height, bool fullscreen) override {
    swapW_ = width;
    swapH_ = height;
    return surface_->Resize(width, height, fullscreen);
  }
  void ReleaseSwapChain() override { swapChain_ = false; }

  GpuResult Present(int32_t interval) override {
    glFlush();
    return surface_->Swap(interval);
  }
  void ShowWindow() override { surface_->Show(); }
  bool WindowHasFocus() override { return surface_->HasFocus(); }
  int32_t Monitor() override { return surface_->Monitor(); }
  void MonitorSize(int32_t* width, int32_t* height) override { surface_->MonitorSize(width, height); }
  float MonitorRefreshRate() override { return surface_->RefreshRate(); }
  bool WaitForVBlank() override { return false; }  // the swap interval waits; there is no output to ask

  GpuTextureResources* CreateTexture(const GpuTextureDesc& desc, GpuResult* result) override {
    GlFormat f{};
    if (!FormatOf(desc.format, &f)) {
      *result = GPU_E_INVALIDARG;
      return nullptr;
    }
    ErrorResult();  // earlier errors are not this texture's
    auto t = std::make_unique<GlTexture>();
    t->desc = desc;
    glActiveTexture(GL_TEXTURE0 + kUploadUnit);
    glGenTextures(1, &t->texture);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    int32_t w = desc.width, h = desc.height;
    for (int32_t level = 0; level < desc.levels; ++level) {
      glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(f.internal), w, h, 0, f.format, f.type, nullptr);
      w = w / 2 > 0 ? w / 2 : 1;
      h = h / 2 > 0 ? h / 2 : 1;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, desc.levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, desc.levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (desc.renderTarget) {
      if (desc.samples > 1) {
        glGenRenderbuffers(1, &t->colourMs);
        glBindRenderbuffer(GL_RENDERBUFFER, t->colourMs);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, desc.samples, f.internal, desc.width, desc.height);
      }
      if (desc.depth) {
        glGenRenderbuffers(1, &t->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, desc.samples > 1 ? desc.samples : 0, GL_DEPTH24_STENCIL8,
                                         desc.width, desc.height);
      }
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    *result = ErrorResult();
    if (*result < 0) {
      DeleteTexture(t.get());
      return nullptr;
    }
    return t.release();
  }

  void ReleaseTexture(GpuTextureResources* res) override {
    auto* t = static_cast<GlTexture*>(res);
    if (device_) {
      for (GLuint& s : stages_)
        if (s == t->texture) s = 0;
      DeleteTexture(t);
    }
    delete t;
  }

  void Upload(GpuTextureResources* res, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height,
              const void* texels, int32_t pitch) override {
    GlFormat f{};
    if (!device_ || !FormatOf(res->desc.format, &f)) return;
    glActiveTexture(GL_TEXTURE0 + kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, static_cast<GlTexture*>(res)->texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / f.bytes);
    glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, f.format, f.type, texels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  void Resolve(GpuTextureResources* res) override {
    auto* t = static_cast<GlTexture*>(res);
    if (!device_ || !t->colourMs) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->colourMs);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, writeFbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, t->desc.width, t->desc.height, 0, 0, t->desc.width, t->desc.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
  }

  void BindTextureStage(int32_t stage, GpuTextureResources* res) override {
    if (!device_ || stage < 0 || stage >= 8) return;
    stages_[stage] = res ? static_cast<GlTexture*>(res)->texture : 0;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    glBindTexture(GL_TEXTURE_2D, stages_[stage]);
  }

  void BindTargets(GpuTextureResources* const colour[4], GpuTextureResources* depth) override {
    if (!device_) return;
    bool any = depth != nullptr;
    for (int i = 0; i < 4; ++i) any = any || colour[i];
    backBuffer_ = !any;
    if (backBuffer_) {
      drawFramebuffer_ = surface_->Framebuffer();
      glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
      ApplyViewport();
      return;
    }
    drawFramebuffer_ = targetFbo_;
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
    GLenum buffers[4];
    for (int i = 0; i < 4; ++i) {
      auto* t = static_cast<GlTexture*>(colour[i]);
      const GLenum at = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, at, GL_RENDERBUFFER, t ? t->colourMs : 0);
      if (!t || !t->colourMs) glFramebufferTexture2D(GL_FRAMEBUFFER, at, GL_TEXTURE_2D, t ? t->texture : 0, 0);
      buffers[i] = t ? at : GL_NONE;
    }
    auto* d = static_cast<GlTexture*>(depth);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d ? d->depth : 0);
    glDrawBuffers(4, buffers);
    ApplyViewport();
  }

  void SetViewportAndScissor(int32_t x, int32_t y, int32_t width, int32_t height) override {
    viewport_[0] = x;
    viewport_[1] = y;
    viewport_[2] = width;
    viewport_[3] = height;
    ApplyViewport();
  }

  void Clear(uint32_t what, uint32_t colour, float depth, uint32_t stencil) override {
    if (!device_ || !what) return;
    // A clear covers the whole target, whatever the masks and the scissor say.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4];
    GLboolean depthMask;
    GLint stencilMask;
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    GLbitfield bits = 0;
    if (what & GPU_CLEAR_COLOUR) {
      glClearColor(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                   static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    if (what & GPU_CLEAR_DEPTH) {
      glClearDepth(depth);
      bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (what & GPU_CLEAR_STENCIL) {
      glClearStencil(static_cast<GLint>(stencil));
      bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glDepthMask(depthMask);
    glStencilMask(static_cast<GLuint>(stencilMask));
  }

  void SetCopyState(bool on) override {
    if (!device_) return;
    if (on) {
      saved_.blend = glIsEnabled(GL_BLEND);
      saved_.cull = glIsEnabled(GL_CULL_FACE);
      saved_.depth = glIsEnabled(GL_DEPTH_TEST);
      saved_.scissor = glIsEnabled(GL_SCISSOR_TEST);
      glGetBooleanv(GL_COLOR_WRITEMASK, saved_.mask);
      saved_.stencil = glIsEnabled(GL_STENCIL_TEST);
      glGetIntegerv(GL_POLYGON_MODE, saved_.polygonMode);
      glDisable(GL_STENCIL_TEST);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_SCISSOR_TEST);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    } else {
      Toggle(GL_BLEND, saved_.blend);
      Toggle(GL_CULL_FACE, saved_.cull);
      Toggle(GL_DEPTH_TEST, saved_.depth);
      Toggle(GL_SCISSOR_TEST, saved_.scissor);
      Toggle(GL_STENCIL_TEST, saved_.stencil);
      glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(saved_.polygonMode[0]));
      glColorMask(saved_.mask[0], saved_.mask[1], saved_.mask[2], saved_.mask[3]);
    }
  }

  void SetBlendState(const GpuBlendDesc& d) override {
    if (!device_) return;
    Toggle(GL_BLEND, d.enable);
    glBlendFuncSeparate(d.srcColour, d.destColour, d.srcAlpha, d.destAlpha);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    glColorMask(d.writeMask & 1u, (d.writeMask >> 1) & 1u, (d.writeMask >> 2) & 1u, (d.writeMask >> 3) & 1u);
  }

  void SetDepthStencilState(const GpuDepthStencilDesc& d) override {
    if (!device_) return;
    Toggle(GL_DEPTH_TEST, d.depthEnable);
    glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
    glDepthFunc(d.depthFunc);
    Toggle(GL_STENCIL_TEST, d.stencilEnable);
    glStencilFunc(d.stencilFunc, d.stencilRef, d.stencilReadMask);
    glStencilOp(d.stencilFail, d.stencilDepthFail, d.stencilPass);
    glStencilMask(d.stencilWriteMask);
  }

  void SetRasterizerState(const GpuRasterDesc& d) override {
    if (!device_) return;
    glPolygonMode(GL_FRONT_AND_BACK, d.polygonMode);
    Toggle(GL_CULL_FACE, d.cullEnable);
    glCullFace(d.cullFace);
    glFrontFace(d.frontFace);
    glEnable(GL_SCISSOR_TEST);
  }

  void SetSampler(int32_t stage, const GpuSamplerDesc& d) override {
    if (!device_ || stage < 0 || stage >= 8) return;
    GLuint& s = samplers_[stage];
    if (!s) glGenSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(d.minFilter));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(d.magFilter));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(d.wrapS));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(d.wrapT));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.minLod);
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.maxLod);
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.lodBias);
    if (anisotropy_) glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, d.maxAnisotropy < 1.0f ? 1.0f : d.maxAnisotropy);
    glBindSampler(static_cast<GLuint>(stage), s);
  }

  bool UpdateUniformBlock(int32_t binding, const void* data, int32_t size) override {
    if (!device_ || binding < 0 || binding >= 4) return false;
    GLuint& b = blocks_[binding];
    GLint previous = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &previous);
    if (!b) {
      glGenBuffers(1, &b);
      glBindBuffer(GL_UNIFORM_BUFFER, b);
      glBufferData(GL_UNIFORM_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
      if (glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &b);
        b = 0;
        glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(previous));
        return false;
      }
    }
    glBindBuffer(GL_UNIFORM_BUFFER, b);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, size, data);
    glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding), b);
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(previous));
    return true;
  }

  void ReleaseStateObjects() override {
    if (!device_) return;
    for (int32_t i = 0; i < 8; ++i) {
      if (!samplers_[i]) continue;
      glBindSampler(static_cast<GLuint>(i), 0);
      glDeleteSamplers(1, &samplers_[i]);
      samplers_[i] = 0;
    }
    for (GLuint& b : blocks_) {
      if (b) glDeleteBuffers(1, &b);
      b = 0;
    }
  }

  uint32_t CreateVertexBuffer(int32_t bytes, GpuResult* result) override {
    *result = GPU_E_FAIL;
    if (!device_ || bytes <= 0) return 0;
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_ARRAY_BUFFER, b);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    *result = ErrorResult();
    if (*result < 0) {
      glDeleteBuffers(1, &b);
      return 0;
    }
    return b;
  }

  void ReleaseVertexBuffer(uint32_t buffer) override {
    if (device_ && buffer) glDeleteBuffers(1, &buffer);
  }

  void WriteVertexBuffer(uint32_t buffer, int32_t offset, const void* data, int32_t bytes, bool discard) override {
    if (!device_ || !buffer || bytes <= 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    if (offset < 0 || offset + bytes > size) return;
    if (discard) glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);  // orphan the old storage
    glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, data);
  }

  void DrawBuiltin(int32_t kind, int32_t layout, bool lit, uint32_t buffer, int32_t offset, int32_t count) override {
    if (!device_ || !buffer || count <= 0) return;
    GLuint program;
    // Attribute byte offsets: position, colour, texture coordinate, normal (-1 absent).
    int32_t at[4];
    switch (layout) {
      case 16: program = builtins_[0]; at[0] = 0; at[1] = 12; at[2] = -1; at[3] = -1; break;
      case 24: program = builtins_[1]; at[0] = 12; at[1] = 8; at[2] = 0; at[3] = -1; break;
      case 36: program = builtins_[lit ? 3 : 2]; at[0] = 0; at[1] = 24; at[2] = 28; at[3] = 12; break;
      default: return;
    }
    static const GLenum kTopology[6] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    const GLenum mode = kind >= 1 && kind <= 5 ? kTopology[kind] : GL_POINTS;
    glUseProgram(program);
    glBindVertexArray(batchVao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLint sizes[4] = {3, 4, 2, 3};
    for (GLuint i = 0; i < 4; ++i) {
      if (at[i] < 0) {
        glDisableVertexAttribArray(i);
        continue;
      }
      const auto* p = reinterpret_cast<const void*>(static_cast<intptr_t>(offset + at[i]));
      glEnableVertexAttribArray(i);
      if (i == 1) glVertexAttribPointer(i, 4, GL_UNSIGNED_BYTE, GL_TRUE, layout, p);
      else glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, layout, p);
    }
    glDrawArrays(mode, 0, count);
    glBindVertexArray(0);
  }

  uint32_t CreateProgram(const char* vertex, const char* pixel, int32_t* stage, char* log, int32_t logSize) override {
    *stage = 0;
    if (log && logSize > 0) log[0] = 0;
    if (!device_ || !vertex || !pixel) return 0;
    const GLuint vs = CompileLogged(GL_VERTEX_SHADER, vertex, log, logSize);
    if (!vs) return 0;
    const GLuint fs = CompileLogged(GL_FRAGMENT_SHADER, pixel, log, logSize);
    if (!fs) {
      glDeleteShader(vs);
      *stage = 1;
      return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (!linked) {
      if (log && logSize > 0) glGetProgramInfoLog(p, logSize, nullptr, log);
      glDeleteProgram(p);
      *stage = 1;
      return 0;
    }
    return p;
  }

  void ReleaseProgram(uint32_t program) override {
    if (device_ && program) glDeleteProgram(program);
  }

  bool BindProgramBlock(uint32_t program, const char* block, int32_t binding) override {
    if (!device_ || !program || !block) return false;
    const GLuint index = glGetUniformBlockIndex(program, block);
    if (index == GL_INVALID_INDEX) return false;
    glUniformBlockBinding(program, index, static_cast<GLuint>(binding));
    return true;
  }

  bool BindProgramSampler(uint32_t program, const char* sampler, int32_t stage) override {
    if (!device_ || !program || !sampler || stage < 0 || stage >= 8) return false;
    GLint location = glGetUniformLocation(program, sampler);
    if (location < 0 && std::strncmp(sampler, "sampler__", 9) == 0)
      location = glGetUniformLocation(program, sampler + 9);
    if (location < 0) return false;
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program);
    glUniform1i(location, stage);
    glUseProgram(static_cast<GLuint>(previous));
    return true;
  }

  uint32_t CreateUniformBuffer(int32_t bytes, GpuResult* result) override {
    *result = GPU_E_FAIL;
    if (!device_ || bytes <= 0) return 0;
    ErrorResult();
    GLint previous = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &previous);
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_UNIFORM_BUFFER, b);
    glBufferData(GL_UNIFORM_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(previous));
    *result = ErrorResult();
    if (*result < 0) {
      glDeleteBuffers(1, &b);
      return 0;
    }
    return b;
  }

  void WriteUniformBuffer(uint32_t buffer, const void* data, int32_t bytes) override {
    if (!device_ || !buffer || bytes <= 0) return;
    GLint previous = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &previous);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &size);
    if (bytes <= size) glBufferSubData(GL_UNIFORM_BUFFER, 0, bytes, data);
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(previous));
  }

  void BindUniformBuffer(int32_t binding, uint32_t buffer) override {
    if (!device_ || binding < 0) return;
    glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding), buffer);
  }

  void ReleaseUniformBuffer(uint32_t buffer) override {
    if (device_ && buffer) glDeleteBuffers(1, &buffer);
  }

  void DrawInputs(int32_t kind, uint32_t program, int32_t pair, uint32_t buffer, int32_t offset, int32_t stride,
                  int32_t count, const GpuVertexInput* inputs, int32_t inputCount) override {
    if (!device_ || !buffer || count <= 0 || stride <= 0) return;
    if (!program) {
      if (pair < 0 || pair > 3) return;
      program = builtins_[pair];
    }
    static const GLenum kTopology[6] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    const GLenum mode = kind >= 1 && kind <= 5 ? kTopology[kind] : GL_POINTS;
    GLint maxAttribs = 16;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttribs);
    glUseProgram(program);
    glBindVertexArray(batchVao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (GLint i = 0; i < maxAttribs; ++i) glDisableVertexAttribArray(static_cast<GLuint>(i));
    for (int32_t n = 0; n < inputCount; ++n) {
      const GpuVertexInput& in = inputs[n];
      if (in.location < 0 || in.location >= maxAttribs) continue;
      const auto loc = static_cast<GLuint>(in.location);
      const auto* p = reinterpret_cast<const void*>(static_cast<intptr_t>(offset + in.offset));
      glEnableVertexAttribArray(loc);
      switch (in.type) {
        case 1: case 2: case 3: case 4: glVertexAttribPointer(loc, in.type, GL_FLOAT, GL_FALSE, stride, p); break;
        case 5: glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, p); break;
        case 6: glVertexAttribIPointer(loc, 4, GL_UNSIGNED_BYTE, stride, p); break;
        default: glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, stride, p); break;
      }
    }
    glDrawArrays(mode, 0, count);
    for (int32_t n = 0; n < inputCount; ++n)
      if (inputs[n].location >= 0 && inputs[n].location < maxAttribs)
        glDisableVertexAttribArray(static_cast<GLuint>(inputs[n].location));
    glBindVertexArray(0);
  }

  void DrawQuad(GpuTextureResources* res, const GpuQuadVertex vertices[4]) override {
    if (!device_) return;
    GLint program = 0, vao = 0, buffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    glUseProgram(program_);
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, 4 * sizeof(GpuQuadVertex), vertices);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GlTexture*>(res)->texture);
    glBindSampler(0, 0);  // the copy samples with the texture's own point filtering
    if (backBuffer_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);  // the window's rows run bottom up
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (backBuffer_) glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glBindTexture(GL_TEXTURE_2D, stages_[0]);
    glBindSampler(0, samplers_[0]);
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
  }

  bool ReadPixels(GpuTextureResources* res, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint8_t* rgba) override {
    if (!device_ || width <= 0 || height <= 0) return false;
    if (res) {
      // A texture reads back in its own texel layout, rows packed.
      auto* t = static_cast<GlTexture*>(res);
      GlFormat f{};
      if (!FormatOf(t->desc.format, &f)) return false;
      glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      glReadPixels(x, y, width, height, f.format, f.type, rgba);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    } else {
      int32_t dw, dh;
      surface_->DrawableSize(&dw, &dh);
      const GLuint fb = surface_->Framebuffer();
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
      glReadBuffer(fb ? GL_COLOR_ATTACHMENT0 : GL_BACK);
      std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
      glReadPixels(x, dh - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
      const size_t stride = static_cast<size_t>(width) * 4;
      for (int32_t r = 0; r < height; ++r)
        std::memcpy(rgba + r * stride, rows.data() + static_cast<size_t>(height - 1 - r) * stride, stride);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    return ErrorResult() == GPU_OK;
  }

 private:
  struct SavedCopyState {
    GLboolean blend, cull, depth, scissor, stencil;
    GLboolean mask[4];
    GLint polygonMode[2];
  };

  static void Toggle(GLenum cap, GLboolean on) {
    if (on) glEnable(cap);
    else glDisable(cap);
  }

  static bool HasExtension(const char* name) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
      const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
  }

  // The viewport is kept as asked and placed for the bound target: the presented image
  // stretches onto the drawable, as a swap chain does onto its window, and keeps its bottom row
  // first.
  void ApplyViewport() {
    if (!device_) return;
    int32_t x = viewport_[0], y = viewport_[1], width = viewport_[2], height = viewport_[3];
    if (backBuffer_ && swapWidth() > 0 && swapHeight() > 0) {
      int32_t dw, dh;
      surface_->DrawableSize(&dw, &dh);
      x = static_cast<int32_t>(static_cast<int64_t>(x) * dw / swapWidth());
      width = static_cast<int32_t>(static_cast<int64_t>(width) * dw / swapWidth());
      y = static_cast<int32_t>(static_cast<int64_t>(y) * dh / swapHeight());
      height = static_cast<int32_t>(static_cast<int64_t>(height) * dh / swapHeight());
      y = dh - y - height;
    }
    glViewport(x, y, width, height);
    glScissor(x, y, width, height);
  }

  int32_t swapWidth() const { return swapW_; }
  int32_t swapHeight() const { return swapH_; }

  static void DeleteTexture(GlTexture* t) {
    if (t->texture) glDeleteTextures(1, &t->texture);
    if (t->colourMs) glDeleteRenderbuffers(1, &t->colourMs);
    if (t->depth) glDeleteRenderbuffers(1, &t->depth);
    t->texture = t->colourMs = t->depth = 0;
  }

  void DeleteObjects() {
    if (program_) glDeleteProgram(program_);
    if (quadVbo_) glDeleteBuffers(1, &quadVbo_);
    if (quadVao_) glDeleteVertexArrays(1, &quadVao_);
    if (targetFbo_) glDeleteFramebuffers(1, &targetFbo_);
    if (readFbo_) glDeleteFramebuffers(1, &readFbo_);
    if (writeFbo_) glDeleteFramebuffers(1, &writeFbo_);
    program_ = quadVbo_ = quadVao_ = targetFbo_ = readFbo_ = writeFbo_ = 0;
    for (GLuint& p : builtins_) {
      if (p) glDeleteProgram(p);
      p = 0;
    }
    if (batchVao_) glDeleteVertexArrays(1, &batchVao_);
    batchVao_ = 0;
    ReleaseStateObjects();
    for (GLuint& s : stages_) s = 0;
    drawFramebuffer_ = 0;
  }

  std::unique_ptr<GlSurface> surface_;
  bool device_ = false;
  bool swapChain_ = false;
  bool backBuffer_ = true;
  int32_t swapW_ = 0, swapH_ = 0;
  int32_t viewport_[4] = {};
  GLuint program_ = 0, quadVao_ = 0, quadVbo_ = 0;
  GLuint builtins_[4] = {};
  GLuint batchVao_ = 0;
  GLuint targetFbo_ = 0, readFbo_ = 0, writeFbo_ = 0;
  GLuint drawFramebuffer_ = 0;
  GLuint stages_[8] = {};
  GLuint samplers_[8] = {};
  GLuint blocks_[4] = {};
  bool anisotropy_ = false;
  SavedCopyState saved_{};
};

}  // namespace

GpuBackend* GlBackend_Create(GlSurface* surface) { return new GlBackend(surface); }
