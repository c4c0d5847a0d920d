// TXTR and TPAG payloads: the first 16 bytes give the two chunk ranges, the rest of the input is
// the data image they point into. Loaded pages get their device textures made and are freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"
#include "engine/platform/message_box.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecordingBackend* backend = [] {
    g_MessageBoxProvider = [](const char*) { return MESSAGE_BOX_OK; };
    static DummyConsole quiet;
    g_ErrorConsole = &quiet;
    auto* b = new RecordingBackend();
    b->maxTextureSize = 1024;
    return b;
  }();
  if (size < 16) return 0;
  uint32_t ranges[4];
  std::memcpy(ranges, data, 16);
  backend->log.clear();
  backend->uploads.clear();
  Gpu_SetBackend(backend);
  if (!backend->HasDevice()) backend->CreateDevice();
  GR_D3D_SetMaxTextureSize();
  // Exactly the image, so reads past its end are caught.
  std::vector<uint8_t> image(data + 16, data + size);
  if (TexturePages_Load(image.data(), static_cast<uint32_t>(image.size()), ranges[0], ranges[1], ranges[2],
                        ranges[3])) {
    for (int32_t id = 0; id < GR_Texture_Count(); ++id) {
      if (CDeviceTexture* tex = GR_Texture_GetDeviceTexture(id)) GR_D3D_PrefetchTexture(tex);
    }
  }
  GR_Texture_FreeAll();
  Gpu_SetBackend(nullptr);
  return 0;
}
