// Test helper: a data-file image holding an SCPT chunk, and a loaded script table over a
// table of compiled functions.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/script.h"

namespace scripttest {

struct ScriptRecord {
  const char* name;  // null: no name
  uint32_t code;
  bool empty = false;  // an empty slot (offset 0)
};

// The image: 8 bytes of header, the SCPT payload at offset 8, then the records and names.
struct ScptImage {
  std::vector<uint8_t> bytes;
  uint32_t payloadOffset = 8;
  uint32_t payloadSize = 0;
};

inline void PutU32(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

inline ScptImage MakeScpt(const std::vector<ScriptRecord>& records) {
  ScptImage image;
  const size_t n = records.size();
  image.payloadSize = static_cast<uint32_t>(4 + 4 * n);
  const size_t recordsAt = image.payloadOffset + image.payloadSize;
  size_t namesAt = recordsAt + 8 * n;
  image.bytes.assign(namesAt, 0);
  PutU32(&image.bytes, image.payloadOffset, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    if (records[i].empty) continue;
    const size_t record = recordsAt + 8 * i;
    PutU32(&image.bytes, image.payloadOffset + 4 + 4 * i, static_cast<uint32_t>(record));
    uint32_t nameOffset = 0;
    if (records[i].name) {
      nameOffset = static_cast<uint32_t>(image.bytes.size());
      image.bytes.insert(image.bytes.end(), records[i].name, records[i].name + std::strlen(records[i].name) + 1);
    }
    PutU32(&image.bytes, record, nameOffset);
    PutU32(&image.bytes, record + 4, records[i].code);
  }
  return image;
}

inline bool Load(const ScptImage& image) {
  return Script_Load(image.bytes.data(), static_cast<uint32_t>(image.bytes.size()), image.payloadOffset,
                     image.payloadSize);
}

// Binds the compiled functions and loads and links the scripts; frees them on the way out.
class LoadedScripts {
 public:
  LoadedScripts(const CompiledFunctionEntry* table, int32_t count, const std::vector<ScriptRecord>& records) {
    Code_SetCompiledFunctions(table, count);
    Script_Init();
    EXPECT_TRUE(Load(MakeScpt(records)));
    EXPECT_TRUE(Script_Prepare());
  }
  ~LoadedScripts() {
    Script_Free();
    Code_FreeAll();
    Code_SetCompiledFunctions(nullptr, 0);
  }
  LoadedScripts(const LoadedScripts&) = delete;
  LoadedScripts& operator=(const LoadedScripts&) = delete;
};

}  // namespace scripttest
