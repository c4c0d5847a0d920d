// Fuzz target: EXTN payloads from outside, read, looked up and their options converted.
// Input: bytes 0-3 the payload offset in the image that follows (bytes 4 on); the payload runs
// to the end of the image. Record offsets count from the image's start.
#include <cstdint>
#include <cstring>

#include "engine/core/rvalue.h"
#include "engine/runner/extensions/extension_package.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  uint32_t payload;
  std::memcpy(&payload, data, 4);
  const uint8_t* image = data + 4;
  const uint32_t imageSize = static_cast<uint32_t>(size - 4);
  if (payload > imageSize) return 0;
  const char* why = nullptr;
  const bool loaded = Extension_LoadChunk(image, imageSize, payload, imageSize - payload, &why);
  Check(loaded == (why == nullptr));
  if (!loaded) Check(Extension_Count() == 0);
  for (int32_t i = 0; i < Extension_Count(); ++i) {
    const CExtensionPackage* p = Extension_Get(i);
    if (!p) continue;
    Check(Extension_FindByName(p->name.c_str()) <= i);
    for (int32_t f = 0; f < p->fileCount; ++f)
      for (int32_t n = 0; n < p->files[f]->functionCount; ++n)
        Extension_FindFunctionId(p->files[f]->functions[n]->name.c_str());
    for (int32_t o = 0; o < p->optionCount; ++o) {
      RValue v{};
      v.kind = RVK_UNDEFINED;
      Extension_ConvertOption(p->options[o], &v);
      RValueDestroy(&v);
    }
  }
  Extension_Clear();
  return 0;
}
