// The operations the device layer asks of a graphics back end (OpenGL, or the recording one
// the tests use); one back end is installed at a time.
#pragma once
#include <cstdint>

// Results carry the 32-bit codes the failure report prints: negative is a failure.
using GpuResult = int32_t;
constexpr GpuResult GPU_OK = 0;
constexpr GpuResult GPU_STATUS_OCCLUDED = 0x087A0001;
constexpr GpuResult GPU_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr GpuResult GPU_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr GpuResult GPU_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr GpuResult GPU_ERROR_DEVICE_REMOVED = static_cast<int32_t>(0x887A0005u);
constexpr GpuResult GPU_ERROR_DEVICE_RESET = static_cast<int32_t>(0x887A0007u);
constexpr GpuResult GPU_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<int32_t>(0x887A0022u);

// Texture format codes (the surface formats).
enum GpuFormat : int32_t {
  GPU_FORMAT_BC1 = 1,
  GPU_FORMAT_BC2 = 3,
  GPU_FORMAT_BC3 = 5,
  GPU_FORMAT_RGBA8 = 6,
  GPU_FORMAT_R16F = 9,
  GPU_FORMAT_R32F = 10,
  GPU_FORMAT_RGBA4 = 11,
  GPU_FORMAT_R8 = 12,
  GPU_FORMAT_RG8 = 13,
  GPU_FORMAT_RGBA16F = 14,
  GPU_FORMAT_RGBA32F = 15,
  GPU_FORMAT_DEPTH24_STENCIL8 = 100,  // only asked about for multisampling
};

// What a texture's device resources are made as.
struct GpuTextureDesc {
  int32_t width;
  int32_t height;
  int32_t format;  // GpuFormat
  int32_t levels;
  int32_t samples;        // > 1: the render target draws into a multisampled buffer
  bool renderTarget;
  bool depth;             // with a depth-stencil buffer
};

// The device objects of one texture; each back end keeps its own behind it.
struct GpuTextureResources {
  virtual ~GpuTextureResources() = default;
  GpuTextureDesc desc{};
  uint32_t flags = 0;  // GPU_RES_*
};
constexpr uint32_t GPU_RES_NEEDS_RESOLVE = 0x1;
constexpr uint32_t GPU_RES_MULTISAMPLED = 0x2;
constexpr uint32_t GPU_RES_MAY_HAVE_MIPS = 0x4;
constexpr uint32_t GPU_RES_MIPS_GENERATED = 0x8;

// One corner of the full-screen quad: clip-space position and texture coordinate.
struct GpuQuadVertex {
  float x, y, u, v;
};

constexpr uint32_t GPU_CLEAR_COLOUR = 1;
constexpr uint32_t GPU_CLEAR_DEPTH = 2;
constexpr uint32_t GPU_CLEAR_STENCIL = 4;

// GL state groups made by the state layer from the engine's render and sampler states; the
// enum members hold GL enum values.
struct GpuBlendDesc {
  bool enable;
  uint32_t srcColour, destColour, srcAlpha, destAlpha;  // GL blend factors; equations always add
  uint32_t writeMask;  // bit 0 red .. bit 3 alpha
};
struct GpuDepthStencilDesc {
  bool depthEnable;
  bool depthWrite;
  uint32_t depthFunc;
  bool stencilEnable;
  uint32_t stencilReadMask, stencilWriteMask;  // low byte
  uint32_t stencilFail, stencilDepthFail, stencilPass, stencilFunc;  // front and back alike
  int32_t stencilRef;
};
struct GpuRasterDesc {
  uint32_t polygonMode;  // GL_FILL or GL_LINE
  bool cullEnable;
  uint32_t cullFace;     // GL_FRONT or GL_BACK
  uint32_t frontFace;    // the winding that counts as front on the screen render target
};
struct GpuSamplerDesc {
  uint32_t minFilter, magFilter;
  uint32_t wrapS, wrapT;
  float minLod, maxLod, lodBias;
  float maxAnisotropy;  // 1 unless the filter is anisotropic
};
// Uniform-block binding points of the built-in shaders.
constexpr int32_t GPU_BLOCK_MATRICES = 0;
constexpr int32_t GPU_BLOCK_VERTEX_MATERIAL = 1;
constexpr int32_t GPU_BLOCK_LIGHTS = 2;
constexpr int32_t GPU_BLOCK_PIXEL_MATERIAL = 3;

// One vertex input of a draw: the attribute location, the element type of a script vertex
// format (1..4 floats, 5 a normalised colour, 6 four unsigned bytes) and its byte offset.
struct GpuVertexInput {
  int32_t location;
  int32_t type;
  int32_t offset;
};
// Uniform-block bindings of script shaders start here (one per constant buffer).
constexpr int32_t GPU_BLOCK_SCRIPT_BASE = 4;
constexpr int32_t GPU_SCRIPT_BLOCKS_MAX = 28;

class GpuBackend {
 public:
  virtual ~GpuBackend() = default;

  // Device: false when none can be made (the caller reports it).
  virtual GpuResult CreateDevice() = 0;
  virtual void ReleaseDevice() = 0;
  virtual bool HasDevice() const = 0;
  virtual GpuResult DeviceRemovedReason() = 0;
  virtual int32_t MaxTextureSize() = 0;
  virtual bool SampleCountSupported(int32_t format, int32_t count) = 0;
  // What the device says of itself: its renderer and vendor texts and its native context, while
  // the device exists (null otherwise).
  virtual const char* RendererName() { return nullptr; }
  virtual const char* VendorName() { return nullptr; }
  virtual void* NativeContext() { return nullptr; }

  // The presented image: made or resized to width x height; fullscreen asked for.
  virtual bool HasSwapChain() const = 0;
  virtual GpuResult CreateSwapChain(int32_t width, int32_t height, bool fullscreen) = 0;
  virtual GpuResult ResizeSwapChain(int32_t width, int32_t height, bool fullscreen) = 0;
  virtual void ReleaseSwapChain() = 0;
  virtual GpuResult Present(int32_t interval) = 0;
  virtual void ShowWindow() = 0;
  virtual bool WindowHasFocus() = 0;
  // The monitor's identity, size and refresh (0 when not known).
  virtual int32_t Monitor() = 0;
  virtual void MonitorSize(int32_t* width, int32_t* height) = 0;
  virtual float MonitorRefreshRate() = 0;
  // Waits for the next vertical blank; false when the output cannot be waited on.
  virtual bool WaitForVBlank() = 0;

  // Textures. Null with a result in *result when the resources cannot be made.
  virtual GpuTextureResources* CreateTexture(const GpuTextureDesc& desc, GpuResult* result) = 0;
  virtual void ReleaseTexture(GpuTextureResources* res) = 0;
  // Uploads a box of one level; pitch in bytes.
  virtual void Upload(GpuTextureResources* res, int32_t level, int32_t x, int32_t y, int32_t width,
                      int32_t height, const void* texels, int32_t pitch) = 0;
  virtual void Resolve(GpuTextureResources* res) = 0;
  // Null in a stage binds nothing.
  virtual void BindTextureStage(int32_t stage, GpuTextureResources* res) = 0;
  // All null: the presented image's back buffer.
  virtual void BindTargets(GpuTextureResources* const colour[4], GpuTextureResources* depth) = 0;
  virtual void SetViewportAndScissor(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void Clear(uint32_t what, uint32_t colour, float depth, uint32_t stencil) = 0;
  // The copy's fixed state on (blending off, all channels, no culling or depth), or restored.
  virtual void SetCopyState(bool on) = 0;
  // A triangle strip of four vertices, white, textured with res, onto the bound targets.
  virtual void DrawQuad(GpuTextureResources* res, const GpuQuadVertex vertices[4]) = 0;
  // Reads a rectangle of a texture (null: the presented image, as RGBA) in the texture's own
  // texel layout, rows packed from the top.
  virtual bool ReadPixels(GpuTextureResources* res, int32_t x, int32_t y, int32_t width, int32_t height,
                          uint8_t* rgba) = 0;

  // State groups and uniform blocks (the state layer calls these when it flushes).
  virtual void SetBlendState(const GpuBlendDesc&) {}
  virtual void SetDepthStencilState(const GpuDepthStencilDesc&) {}
  virtual void SetRasterizerState(const GpuRasterDesc&) {}
  virtual void SetSampler(int32_t /*stage*/, const GpuSamplerDesc&) {}
  // Makes the block's buffer when missing, fills it with size bytes and binds it; false when it
  // could not be made.
  virtual bool UpdateUniformBlock(int32_t /*binding*/, const void* /*data*/, int32_t /*size*/) { return true; }
  virtual void ReleaseStateObjects() {}

  // Vertex buffers of the batch ring; 0 is no buffer.
  virtual uint32_t CreateVertexBuffer(int32_t /*bytes*/, GpuResult* result) {
    *result = GPU_E_FAIL;
    return 0;
  }
  virtual void ReleaseVertexBuffer(uint32_t /*buffer*/) {}
  // discard: the buffer's earlier contents are no longer needed.
  virtual void WriteVertexBuffer(uint32_t /*buffer*/, int32_t /*offset*/, const void* /*data*/, int32_t /*bytes*/,
                                 bool /*discard*/) {}
  // Draws count vertices of a built-in layout (16, 24 or 36) from a byte offset with the built-in
  // shader pair of that layout (the lit one when lit); kind 1..5 as the batch numbers them.
  virtual void DrawBuiltin(int32_t /*kind*/, int32_t /*layout*/, bool /*lit*/, uint32_t /*buffer*/,
                           int32_t /*offset*/, int32_t /*count*/) {}

  // Script shader programs from GLSL sources. 0 when they do not build: *stage says which
  // failed (0 vertex, 1 pixel or the link) and log receives the compiler's text.
  virtual uint32_t CreateProgram(const char* /*vertex*/, const char* /*pixel*/, int32_t* stage, char* log,
                                 int32_t /*logSize*/) {
    *stage = 0;
    if (log) log[0] = 0;
    return 0;
  }
  virtual void ReleaseProgram(uint32_t /*program*/) {}
  // Ties the program's uniform block of that name to a binding; false when it has none.
  virtual bool BindProgramBlock(uint32_t /*program*/, const char* /*block*/, int32_t /*binding*/) { return false; }
  // Makes the program's sampler of that name read a texture stage; false when it has none.
  virtual bool BindProgramSampler(uint32_t /*program*/, const char* /*sampler*/, int32_t /*stage*/) { return false; }
  // Uniform buffers of script shaders; 0 when one cannot be made.
  virtual uint32_t CreateUniformBuffer(int32_t /*bytes*/, GpuResult* result) {
    *result = GPU_E_FAIL;
    return 0;
  }
  virtual void WriteUniformBuffer(uint32_t /*buffer*/, const void* /*data*/, int32_t /*bytes*/) {}
  virtual void BindUniformBuffer(int32_t /*binding*/, uint32_t /*buffer*/) {}
  virtual void ReleaseUniformBuffer(uint32_t /*buffer*/) {}
  // Draws count vertices of one stride from a byte offset of a buffer, its inputs read as
  // described. program 0 draws with the built-in pair `pair` (0 untextured, 1 textured, 2 3D
  // unlit, 3 3D lit), whose inputs are at locations 0 position, 1 colour, 2 texture coordinate
  // and 3 normal; a script program reads input n of its signature at location n.
  virtual void DrawInputs(int32_t /*kind*/, uint32_t /*program*/, int32_t /*pair*/, uint32_t /*buffer*/,
                          int32_t /*offset*/, int32_t /*stride*/, int32_t /*count*/, const GpuVertexInput* /*inputs*/,
                          int32_t /*inputCount*/) {}
};
