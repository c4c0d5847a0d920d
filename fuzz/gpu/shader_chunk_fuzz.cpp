// The SHDR reader over a whole data image: the chunk is found by walking the FORM container
// (an input without one is read as the payload itself), every shader is built on the recording
// back end, selected, and has its uniforms and samplers looked up and written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/error.h"
#include "engine/gpu/device.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/shader.h"
#include "engine/platform/console.h"
#include "engine/platform/message_box.h"

namespace {

bool FindShdr(const std::vector<uint8_t>& image, uint32_t* offset, uint32_t* size) {
  if (image.size() < 8 || std::memcmp(image.data(), "FORM", 4) != 0) return false;
  for (uint64_t at = 8; at + 8 <= image.size();) {
    uint32_t n;
    std::memcpy(&n, image.data() + at + 4, 4);
    if (std::memcmp(image.data() + at, "SHDR", 4) == 0) {
      *offset = static_cast<uint32_t>(at + 8);
      *size = at + 8 + n <= image.size() ? n : static_cast<uint32_t>(image.size() - at - 8);
      return true;
    }
    at += 8 + static_cast<uint64_t>(n);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecordingBackend* backend = [] {
    g_MessageBoxProvider = [](const char*) { return MESSAGE_BOX_OK; };
    return new RecordingBackend();
  }();
  backend->log.clear();
  Gpu_SetBackend(backend);
  if (!backend->HasDevice()) backend->CreateDevice();
  // A copy of exactly the input, so reads past its end are caught.
  std::vector<uint8_t> image(data, data + size);
  uint32_t offset = 0, length = static_cast<uint32_t>(image.size());
  FindShdr(image, &offset, &length);
  g_ErrorsSuppressed = true;
  if (Shader_LoadChunk(image.data(), static_cast<uint32_t>(image.size()), offset, length)) {
    const float values[40] = {};
    for (int32_t s = 0; s < Shader_Count(); ++s) {
      Shader_Set(s);
      CDeviceShader* d = Shader_Device(Shader_Get(s));
      if (!d) continue;
      for (const DeviceUniform& u : d->uniforms) {
        const int32_t handle = Shader_GetUniformHandle(s, u.name.c_str());
        for (int32_t n : {1, 3, 7, 16, 40}) Shader_SetUniformArray(handle, n, values);
        Shader_SetUniformMatrices(handle, 2, values);
      }
      for (const DeviceSampler& smp : d->samplers) Shader_GetSamplerIndex(s, smp.name.c_str());
      d->BindConstantBuffers();
    }
    Shader_Set(-1);
  }
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
  Shader_FreeAll();
  Gpu_SetBackend(nullptr);
  return 0;
}
