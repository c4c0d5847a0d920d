// The recording back end.
#include "engine/gpu/recording/recording_backend.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/gpu/device_texture.h"

namespace {

struct RecordedTexture : GpuTextureResources {
  int32_t id = 0;
  std::vector<uint8_t> texels;  // level 0 as uploaded, zero at first
};

}  // namespace

RecordingBackend::RecordingBackend() = default;
RecordingBackend::~RecordingBackend() = default;

void RecordingBackend::Add(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log.emplace_back(line);
}

std::vector<std::string> RecordingBackend::Matching(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

std::string RecordingBackend::NameOf(const GpuTextureResources* res) const {
  if (!res) return "none";
  const CDeviceTexture* screen = GR_D3D_ScreenTarget();
  const CDeviceTexture* white = GR_D3D_WhiteTexture();
  if (screen && screen->resources == res) return "screen";
  if (white && white->resources == res) return "white";
  return "tex" + std::to_string(static_cast<const RecordedTexture*>(res)->id);
}

GpuResult RecordingBackend::CreateDevice() {
  Add("CreateDevice");
  device_ = createDeviceResult >= 0;
  return createDeviceResult;
}

void RecordingBackend::ReleaseDevice() {
  Add("ReleaseDevice");
  device_ = false;
}

bool RecordingBackend::SampleCountSupported(int32_t format, int32_t count) {
  const uint32_t mask = format == GPU_FORMAT_DEPTH24_STENCIL8 ? depthSamples : colourSamples;
  return (mask & static_cast<uint32_t>(count)) != 0;
}

GpuResult RecordingBackend::CreateSwapChain(int32_t width, int32_t height, bool fullscreen) {
  Add("CreateSwapChain %dx%d%s", width, height, fullscreen ? " fullscreen" : "");
  swapChain_ = true;
  return GPU_OK;
}

GpuResult RecordingBackend::ResizeSwapChain(int32_t width, int32_t height, bool fullscreen) {
  Add("ResizeSwapChain %dx%d%s", width, height, fullscreen ? " fullscreen" : "");
  return GPU_OK;
}

void RecordingBackend::ReleaseSwapChain() {
  Add("ReleaseSwapChain");
  swapChain_ = false;
}

GpuResult RecordingBackend::Present(int32_t interval) {
  Add("Present %d", interval);
  if (presentResults.empty()) return GPU_OK;
  const GpuResult r = presentResults.front();
  presentResults.erase(presentResults.begin());
  return r;
}

void RecordingBackend::ShowWindow() { Add("ShowWindow"); }

void RecordingBackend::MonitorSize(int32_t* width, int32_t* height) {
  *width = monitorWidth;
  *height = monitorHeight;
}

bool RecordingBackend::WaitForVBlank() {
  Add("WaitForVBlank");
  if (vblank && onVBlank) onVBlank();
  return vblank;
}

GpuTextureResources* RecordingBackend::CreateTexture(const GpuTextureDesc& desc, GpuResult* result) {
  if (createTextureResult < 0) {
    Add("CreateTexture %dx%d format %d failed", desc.width, desc.height, desc.format);
    *result = createTextureResult;
    return nullptr;
  }
  auto* t = new RecordedTexture();
  t->desc = desc;
  t->id = nextId_++;
  if (desc.width > 0 && desc.height > 0 && desc.width <= 16384 && desc.height <= 16384)
    t->texels.assign(static_cast<size_t>(desc.width) * desc.height * GR_D3D_FormatTexelBytes(desc.format), 0);
  ++liveTextures;
  Add("CreateTexture tex%d %dx%d format %d levels %d samples %d%s%s", t->id, desc.width, desc.height, desc.format,
      desc.levels, desc.samples, desc.renderTarget ? " target" : "", desc.depth ? " depth" : "");
  *result = GPU_OK;
  return t;
}

void RecordingBackend::ReleaseTexture(GpuTextureResources* res) {
  Add("ReleaseTexture tex%d", static_cast<RecordedTexture*>(res)->id);
  --liveTextures;
  delete res;
}

void RecordingBackend::Upload(GpuTextureResources* res, int32_t level, int32_t x, int32_t y, int32_t width,
                              int32_t height, const void* texels, int32_t pitch) {
  const int32_t bytes = GR_D3D_FormatTexelBytes(res->desc.format);
  std::vector<uint8_t>& kept = uploads[NameOf(res) + " level " + std::to_string(level)];
  kept.clear();
  for (int32_t r = 0; r < height; ++r) {
    const auto* row = static_cast<const uint8_t*>(texels) + static_cast<size_t>(r) * pitch;
    kept.insert(kept.end(), row, row + static_cast<size_t>(width) * bytes);
  }
  auto* t = static_cast<RecordedTexture*>(res);
  if (level == 0 && x >= 0 && y >= 0 && x + width <= t->desc.width && y + height <= t->desc.height &&
      !t->texels.empty())
    for (int32_t r = 0; r < height; ++r)
      std::memcpy(t->texels.data() + (static_cast<size_t>(y + r) * t->desc.width + x) * bytes,
                  static_cast<const uint8_t*>(texels) + static_cast<size_t>(r) * pitch, static_cast<size_t>(width) * bytes);
  Add("Upload %s level %d (%d,%d) %dx%d pitch %d", NameOf(res).c_str(), level, x, y, width, height, pitch);
}

void RecordingBackend::Resolve(GpuTextureResources* res) { Add("Resolve %s", NameOf(res).c_str()); }

void RecordingBackend::BindTextureStage(int32_t stage, GpuTextureResources* res) {
  Add("BindTextureStage %d %s", stage, NameOf(res).c_str());
}

void RecordingBackend::BindTargets(GpuTextureResources* const colour[4], GpuTextureResources* depth) {
  if (!colour[0] && !colour[1] && !colour[2] && !colour[3] && !depth) {
    Add("BindTargets backbuffer");
    return;
  }
  Add("BindTargets %s %s %s %s depth %s", NameOf(colour[0]).c_str(), NameOf(colour[1]).c_str(),
      NameOf(colour[2]).c_str(), NameOf(colour[3]).c_str(), NameOf(depth).c_str());
}

void RecordingBackend::SetViewportAndScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  Add("Viewport %d %d %d %d", x, y, width, height);
}

void RecordingBackend::Clear(uint32_t what, uint32_t colour, float depth, uint32_t stencil) {
  Add("Clear %u 0x%08x %g %u", what, colour, static_cast<double>(depth), stencil);
}

void RecordingBackend::SetCopyState(bool on) { Add(on ? "CopyState on" : "CopyState off"); }

void RecordingBackend::DrawQuad(GpuTextureResources* res, const GpuQuadVertex v[4]) {
  Add("DrawQuad %s (%g,%g,%g,%g) (%g,%g,%g,%g) (%g,%g,%g,%g) (%g,%g,%g,%g)", NameOf(res).c_str(), v[0].x, v[0].y,
      v[0].u, v[0].v, v[1].x, v[1].y, v[1].u, v[1].v, v[2].x, v[2].y, v[2].u, v[2].v, v[3].x, v[3].y, v[3].u, v[3].v);
}

// Texture texels are what was uploaded (draws do not reach them); the presented image reads nothing.
bool RecordingBackend::ReadPixels(GpuTextureResources* res, int32_t x, int32_t y, int32_t width, int32_t height,
                                  uint8_t* out) {
  auto* t = static_cast<RecordedTexture*>(res);
  if (!t || t->texels.empty() || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > t->desc.width ||
      y + height > t->desc.height)
    return false;
  const int32_t bytes = GR_D3D_FormatTexelBytes(t->desc.format);
  for (int32_t r = 0; r < height; ++r)
    std::memcpy(out + static_cast<size_t>(r) * width * bytes,
                t->texels.data() + (static_cast<size_t>(y + r) * t->desc.width + x) * bytes,
                static_cast<size_t>(width) * bytes);
  return true;
}

void RecordingBackend::SetBlendState(const GpuBlendDesc& d) {
  Add("Blend %d 0x%x 0x%x 0x%x 0x%x mask %u", d.enable ? 1 : 0, d.srcColour, d.destColour, d.srcAlpha, d.destAlpha,
      d.writeMask);
}

void RecordingBackend::SetDepthStencilState(const GpuDepthStencilDesc& d) {
  Add("DepthStencil %d %d 0x%x stencil %d 0x%x 0x%x 0x%x 0x%x 0x%x 0x%x ref %d", d.depthEnable ? 1 : 0,
      d.depthWrite ? 1 : 0, d.depthFunc, d.stencilEnable ? 1 : 0, d.stencilReadMask, d.stencilWriteMask, d.stencilFail,
      d.stencilDepthFail, d.stencilPass, d.stencilFunc, d.stencilRef);
}

void RecordingBackend::SetRasterizerState(const GpuRasterDesc& d) {
  Add("Raster 0x%x cull %d 0x%x front 0x%x", d.polygonMode, d.cullEnable ? 1 : 0, d.cullFace, d.frontFace);
}

void RecordingBackend::SetSampler(int32_t stage, const GpuSamplerDesc& d) {
  Add("Sampler %d 0x%x 0x%x 0x%x 0x%x lod %g %g bias %g aniso %g", stage, d.minFilter, d.magFilter, d.wrapS, d.wrapT,
      static_cast<double>(d.minLod), static_cast<double>(d.maxLod), static_cast<double>(d.lodBias),
      static_cast<double>(d.maxAnisotropy));
}

bool RecordingBackend::UpdateUniformBlock(int32_t binding, const void* data, int32_t size) {
  Add("UniformBlock %d %d", binding, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  blocks[binding].assign(bytes, bytes + size);
  return uniformBlockResult;
}

void RecordingBackend::ReleaseStateObjects() { Add("ReleaseStateObjects"); }

uint32_t RecordingBackend::CreateVertexBuffer(int32_t bytes, GpuResult* result) {
  const auto id = static_cast<uint32_t>(nextId_++);
  vertexBuffers[id].assign(static_cast<size_t>(bytes), 0);
  *result = GPU_OK;
  Add("vertex buffer %u size %d", id, bytes);
  return id;
}

void RecordingBackend::ReleaseVertexBuffer(uint32_t buffer) {
  vertexBuffers.erase(buffer);
  Add("vertex buffer %u released", buffer);
}

void RecordingBackend::WriteVertexBuffer(uint32_t buffer, int32_t offset, const void* data, int32_t bytes,
                                         bool discard) {
  auto it = vertexBuffers.find(buffer);
  // A write past the buffer is a fault of the caller: logged, never performed.
  if (it == vertexBuffers.end() || offset < 0 || bytes < 0 ||
      static_cast<size_t>(offset) + static_cast<size_t>(bytes) > it->second.size()) {
    Add("vertex write out of range %u offset %d bytes %d", buffer, offset, bytes);
    return;
  }
  std::memcpy(it->second.data() + offset, data, static_cast<size_t>(bytes));
  Add("vertex write %u offset %d bytes %d%s", buffer, offset, bytes, discard ? " discard" : "");
}

void RecordingBackend::DrawBuiltin(int32_t kind, int32_t layout, bool lit, uint32_t buffer, int32_t offset,
                                   int32_t count) {
  ++drawCount;
  auto it = vertexBuffers.find(buffer);
  if (it != vertexBuffers.end() && offset >= 0 && count >= 0 &&
      static_cast<size_t>(offset) + static_cast<size_t>(count) * static_cast<size_t>(layout) <= it->second.size())
    lastDrawBytes.assign(it->second.begin() + offset, it->second.begin() + offset + count * layout);
  Add("draw kind %d layout %d%s count %d offset %d", kind, layout, lit ? " lit" : "", count, offset);
}

uint32_t RecordingBackend::CreateProgram(const char* vertex, const char* pixel, int32_t* stage, char* log,
                                         int32_t logSize) {
  *stage = 0;
  if (log && logSize > 0) log[0] = 0;
  // Sources holding the word "error" stand for ones that do not compile.
  const bool badVertex = !vertex || std::strstr(vertex, "error");
  const bool badPixel = !pixel || std::strstr(pixel, "error");
  if (badVertex || badPixel) {
    *stage = badVertex ? 0 : 1;
    if (log && logSize > 0) std::snprintf(log, static_cast<size_t>(logSize), "0:1(1): error: recorded failure");
    Add("program failed stage %d", *stage);
    return 0;
  }
  const auto id = static_cast<uint32_t>(nextId_++);
  Add("program %u", id);
  return id;
}

void RecordingBackend::ReleaseProgram(uint32_t program) { Add("program %u released", program); }

bool RecordingBackend::BindProgramBlock(uint32_t program, const char* block, int32_t binding) {
  Add("program %u block %s binding %d", program, block, binding);
  return true;
}

bool RecordingBackend::BindProgramSampler(uint32_t program, const char* sampler, int32_t stage) {
  Add("program %u sampler %s stage %d", program, sampler, stage);
  return true;
}

uint32_t RecordingBackend::CreateUniformBuffer(int32_t bytes, GpuResult* result) {
  const auto id = static_cast<uint32_t>(nextId_++);
  uniformBuffers[id].assign(static_cast<size_t>(bytes > 0 ? bytes : 0), 0);
  *result = GPU_OK;
  Add("uniform buffer %u size %d", id, bytes);
  return id;
}

void RecordingBackend::WriteUniformBuffer(uint32_t buffer, const void* data, int32_t bytes) {
  auto it = uniformBuffers.find(buffer);
  if (it == uniformBuffers.end() || bytes < 0 || static_cast<size_t>(bytes) > it->second.size()) {
    Add("uniform write out of range %u bytes %d", buffer, bytes);
    return;
  }
  std::memcpy(it->second.data(), data, static_cast<size_t>(bytes));
  Add("uniform write %u bytes %d", buffer, bytes);
}

void RecordingBackend::BindUniformBuffer(int32_t binding, uint32_t buffer) {
  Add("uniform bind %d %u", binding, buffer);
}

void RecordingBackend::ReleaseUniformBuffer(uint32_t buffer) {
  uniformBuffers.erase(buffer);
  Add("uniform buffer %u released", buffer);
}

void RecordingBackend::DrawInputs(int32_t kind, uint32_t program, int32_t pair, uint32_t buffer, int32_t offset,
                                  int32_t stride, int32_t count, const GpuVertexInput* inputs, int32_t inputCount) {
  ++drawCount;
  auto it = vertexBuffers.find(buffer);
  if (it != vertexBuffers.end() && offset >= 0 && count >= 0 && stride > 0 &&
      static_cast<size_t>(offset) + static_cast<size_t>(count) * static_cast<size_t>(stride) <= it->second.size())
    lastDrawBytes.assign(it->second.begin() + offset, it->second.begin() + offset + count * stride);
  std::string layout;
  for (int32_t i = 0; i < inputCount; ++i)  // appended piece by piece: GCC 12 warns falsely on " " + to_string
    layout.append(1, ' ')
        .append(std::to_string(inputs[i].location))
        .append(1, ':')
        .append(std::to_string(inputs[i].type))
        .append(1, '@')
        .append(std::to_string(inputs[i].offset));
  Add("draw inputs kind %d program %u pair %d buffer %u offset %d stride %d count %d%s", kind, program, pair, buffer,
      offset, stride, count, layout.c_str());
}
