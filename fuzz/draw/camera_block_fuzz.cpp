// Fuzz target: the camera block of a saved game from untrusted bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/draw/camera.h"
#include "engine/lib/buffer.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  IBuffer in(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
  g_CameraManager.FreeAll();
  const bool sound = CCameraManager::Check(&in);
  if (sound) {
    // What the check passes reads whole, and what it reads writes a block that checks again.
    in.position = 0;
    Check(g_CameraManager.Deserialize(&in));
    Check(g_CameraManager.GetCapacity() <= CAMERA_ID_MAX + 16);
    IBuffer out(0, buffer_grow, 1);
    g_CameraManager.Serialize(&out);
    IBuffer again(out.data, out.usedSize, buffer_fixed, 1, false);
    Check(CCameraManager::Check(&again));
  }
  g_CameraManager.FreeAll();
  return 0;
}
