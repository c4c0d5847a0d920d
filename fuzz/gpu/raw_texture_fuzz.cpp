// Texture blobs from a data file ("RAW ", PNG or quick images): the header is read, the resources
// are made on the recording back end, the texels uploaded and a rectangle over the corner read
// back, whatever the blob claims about its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/platform/message_box.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecordingBackend* backend = [] {
    g_MessageBoxProvider = [](const char*) { return MESSAGE_BOX_OK; };
    auto* b = new RecordingBackend();
    b->maxTextureSize = 4096;
    return b;
  }();
  backend->log.clear();
  backend->uploads.clear();
  Gpu_SetBackend(backend);
  if (!backend->HasDevice()) backend->CreateDevice();
  GR_D3D_SetMaxTextureSize();
  // A copy of exactly the input, so reads past its end are caught.
  std::vector<uint8_t> blob(data, data + size);
  TextureInfo info{};
  CDeviceTexture* tex = GR_D3D_CreateTextureFromData(blob.data(), static_cast<int32_t>(blob.size()), &info,
                                                     size > 0 && (data[0] & 1));
  if (tex) {
    for (int32_t mode : {0, 1}) GR_D3D_EnsureResources(tex, true, mode, nullptr, 0, 0);
    if (uint8_t* block = GR_D3D_ReadTextureRect(tex, -1, -1, 3, 3)) VN_FREE(block);
    GR_D3D_FreeTexture(tex);
  }
  Gpu_SetBackend(nullptr);
  return 0;
}
