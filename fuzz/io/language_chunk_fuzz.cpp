// Fuzz target: LANG chunks from outside. The input is the whole image with the chunk's payload
// at offset 8 (its size in the first word); every pointer the table keeps must lie inside the
// image and end there.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/io/support.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

const uint8_t* s_Begin = nullptr;
size_t s_Size = 0;

void RequireText(const char* text) {
  if (!text) return;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  Require(p > s_Begin && p < s_Begin + s_Size);
  Require(std::memchr(p, 0, static_cast<size_t>(s_Begin + s_Size - p)) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > UINT32_MAX) return 0;
  std::vector<uint8_t> image(data, data + size);  // a heap copy: reads past it are caught
  uint32_t payloadSize;
  std::memcpy(&payloadSize, image.data(), 4);
  s_Begin = image.data();
  s_Size = image.size();
  Language_LoadChunk(image.data(), static_cast<uint32_t>(image.size()), 8, payloadSize);
  const LanguageTable& t = Language_Table();
  if (t.status == 0) {
    Require(t.languageCount > 0 && t.entryCount > 0);
    const uint64_t need = 12 + 4ull * t.entryCount + 4ull * t.languageCount * (t.entryCount + 2ull);
    Require(need <= image.size() - 8 && need <= payloadSize);
    for (int32_t e = 0; e < t.entryCount; ++e) RequireText(t.entryNames[e]);
    for (int32_t i = 0; i < t.languageCount; ++i) {
      RequireText(t.languages[i].name);
      RequireText(t.languages[i].region);
      for (int32_t e = 0; e < t.entryCount; ++e) RequireText(t.languages[i].texts[e]);
    }
  } else {
    Require(t.status == -1 && t.languageCount == 0 && t.entryCount == 0 && !t.languages);
  }
  Language_Free();
  return 0;
}
