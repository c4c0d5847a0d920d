// A back end without a GPU: every call is written to a log as one line, and answers can be
// scripted, so tests check the order of device calls and draw code runs without GL.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/gpu/gpu_backend.h"

class RecordingBackend : public GpuBackend {
 public:
  RecordingBackend();
  ~RecordingBackend() override;

  std::vector<std::string> log;
  // Scripted answers.
  GpuResult createDeviceResult = GPU_OK;
  std::vector<GpuResult> presentResults;  // taken from the front; GPU_OK once empty
  GpuResult removedReason = GPU_ERROR_DEVICE_RESET;
  bool focus = true;
  bool vblank = true;
  std::function<void()> onVBlank;  // runs inside each vertical-blank wait (a fake clock advances)
  int32_t monitor = 0;
  int32_t monitorWidth = 1920, monitorHeight = 1080;
  float refreshRate = 60.0f;
  int32_t maxTextureSize = 16384;
  uint32_t colourSamples = 2 | 4 | 8 | 16;
  uint32_t depthSamples = 2 | 4 | 8 | 16;
  int64_t liveTextures = 0;
  GpuResult createTextureResult = GPU_OK;  // a failure makes CreateTexture answer null
  // The texels of every upload, rows packed, keyed "<name> level <n>".
  std::map<std::string, std::vector<uint8_t>> uploads;

  // Lines that begin with prefix.
  std::vector<std::string> Matching(const std::string& prefix) const;
  // A name for res in the log: "screen", "white" or "tex<N>".
  std::string NameOf(const GpuTextureResources* res) const;

  GpuResult CreateDevice() override;
  void ReleaseDevice() override;
  bool HasDevice() const override { return device_; }
  GpuResult DeviceRemovedReason() override { return removedReason; }
  int32_t MaxTextureSize() override { return maxTextureSize; }
  bool SampleCountSupported(int32_t format, int32_t count) override;
  bool HasSwapChain() const override { return swapChain_; }
  GpuResult CreateSwapChain(int32_t width, int32_t height, bool fullscreen) override;
  GpuResult ResizeSwapChain(int32_t width, int32_t height, bool fullscreen) override;
  void ReleaseSwapChain() override;
  GpuResult Present(int32_t interval) override;
  void ShowWindow() override;
  bool WindowHasFocus() override { return focus; }
  int32_t Monitor() override { return monitor; }
  void MonitorSize(int32_t* width, int32_t* height) override;
  float MonitorRefreshRate() override { return refreshRate; }
  bool WaitForVBlank() override;
  GpuTextureResources* CreateTexture(const GpuTextureDesc& desc, GpuResult* result) override;
  void ReleaseTexture(GpuTextureResources* res) override;
  void Upload(GpuTextureResources* res, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height,
              const void* texels, int32_t pitch) override;
  void Resolve(GpuTextureResources* res) override;
  void BindTextureStage(int32_t stage, GpuTextureResources* res) override;
  void BindTargets(GpuTextureResources* const colour[4], GpuTextureResources* depth) override;
  void SetViewportAndScissor(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void Clear(uint32_t what, uint32_t colour, float depth, uint32_t stencil) override;
  void SetCopyState(bool on) override;
  void DrawQuad(GpuTextureResources* res, const GpuQuadVertex vertices[4]) override;
  bool ReadPixels(GpuTextureResources* res, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint8_t* rgba) override;
  void SetBlendState(const GpuBlendDesc& d) override;
  void SetDepthStencilState(const GpuDepthStencilDesc& d) override;
  void SetRasterizerState(const GpuRasterDesc& d) override;
  void SetSampler(int32_t stage, const GpuSamplerDesc& d) override;
  bool UpdateUniformBlock(int32_t binding, const void* data, int32_t size) override;
  void ReleaseStateObjects() override;
  uint32_t CreateVertexBuffer(int32_t bytes, GpuResult* result) override;
  void ReleaseVertexBuffer(uint32_t buffer) override;
  void WriteVertexBuffer(uint32_t buffer, int32_t offset, const void* data, int32_t bytes, bool discard) override;
  void DrawBuiltin(int32_t kind, int32_t layout, bool lit, uint32_t buffer, int32_t offset, int32_t count) override;
  uint32_t CreateProgram(const char* vertex, const char* pixel, int32_t* stage, char* log, int32_t logSize) override;
  void ReleaseProgram(uint32_t program) override;
  bool BindProgramBlock(uint32_t program, const char* block, int32_t binding) override;
  bool BindProgramSampler(uint32_t program, const char* sampler, int32_t stage) override;
  uint32_t CreateUniformBuffer(int32_t bytes, GpuResult* result) override;
  void WriteUniformBuffer(uint32_t buffer, const void* data, int32_t bytes) override;
  void BindUniformBuffer(int32_t binding, uint32_t buffer) override;
  void ReleaseUniformBuffer(uint32_t buffer) override;
  void DrawInputs(int32_t kind, uint32_t program, int32_t pair, uint32_t buffer, int32_t offset, int32_t stride,
                  int32_t count, const GpuVertexInput* inputs, int32_t inputCount) override;
  // The contents of each script shader's uniform buffer by handle.
  std::map<uint32_t, std::vector<uint8_t>> uniformBuffers;
  // The contents of each vertex buffer by handle, and the vertices of the last draw.
  std::map<uint32_t, std::vector<uint8_t>> vertexBuffers;
  std::vector<uint8_t> lastDrawBytes;
  int32_t drawCount = 0;
  // The bytes last written to each uniform block, by binding; the answer UpdateUniformBlock gives.
  std::map<int32_t, std::vector<uint8_t>> blocks;
  bool uniformBlockResult = true;

 private:
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool device_ = false;
  bool swapChain_ = false;
  int32_t nextId_ = 1;
};
