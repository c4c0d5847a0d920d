#include "engine/runner/datafile/code_buffers.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/vm.h"
#include "engine/runner/datafile/data_file.h"

namespace {

std::vector<std::unique_ptr<VMBuffer>> s_Buffers;  // by code index
std::vector<bool> s_Made;

uint32_t U32(const uint8_t* image, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, image + at, 4);
  return v;
}
uint16_t U16(const uint8_t* image, uint64_t at) {
  uint16_t v;
  std::memcpy(&v, image + at, 2);
  return v;
}

// Builds the buffer of code entry index from the image; the loader has checked every entry's
// head and its bytecode range.
std::unique_ptr<VMBuffer> Make(int32_t index) {
  int32_t count = 0;
  const uint32_t* entries = Data_CodeEntries(&count);
  const uint8_t* image = Data_Image();
  if (!image || index < 0 || index >= count || entries[index] == 0) return nullptr;
  const uint32_t entry = entries[index];
  const uint32_t length = Data_CodeLength(index);
  if (length == 0) return nullptr;
  uint64_t bytecode = uint64_t{entry} + 8;
  int32_t locals = 0, argumentWord = 0;
  uint32_t start = 0;
  if (Data_NewCodeLayout()) {
    locals = U16(image, uint64_t{entry} + 8);
    argumentWord = U16(image, uint64_t{entry} + 10);
    const int32_t relative = static_cast<int32_t>(U32(image, uint64_t{entry} + 12));
    start = U32(image, uint64_t{entry} + 16);  // a function inside a script starts within it
    bytecode = static_cast<uint64_t>(static_cast<int64_t>(entry) + 12 + relative);
  }
  auto buffer = std::make_unique<VMBuffer>(image + bytecode, length, false);
  buffer->locals = locals;
  buffer->argumentWord = argumentWord;
  buffer->start = static_cast<int32_t>(start);
  return buffer;
}

}  // namespace

VMBuffer* CodeBuffers_ForIndex(int32_t index) {
  int32_t count = 0;
  Data_CodeEntries(&count);
  if (index < 0 || index >= count) return nullptr;
  const size_t i = static_cast<size_t>(index);
  if (i >= s_Made.size()) {
    s_Made.resize(i + 1, false);
    s_Buffers.resize(i + 1);
  }
  if (!s_Made[i]) {
    s_Made[i] = true;
    s_Buffers[i] = Make(index);
  }
  return s_Buffers[i].get();
}

VMBuffer* CodeBuffers_Get(CCode* code) {
  if (!code || code->index < 0) return nullptr;
  const size_t i = static_cast<size_t>(code->index);
  const bool fresh = i >= s_Made.size() || !s_Made[i];
  if (!CodeBuffers_ForIndex(code->index)) return nullptr;
  // A record seen for the first time (its name still missing) learns its arguments and name,
  // also when the debugger made the buffer before any record asked for it.
  if (fresh || !code->name) {
    if (s_Buffers[i] && Data_NewCodeLayout()) code->argumentCount = s_Buffers[i]->argumentWord & 0x1FFF;
    // Reports and the debugger name the code by its entry's name.
    int32_t count = 0;
    const uint32_t* entries = Data_CodeEntries(&count);
    uint32_t nameOffset = 0;
    if (!code->name && code->index < count && entries[code->index] != 0) {
      std::memcpy(&nameOffset, Data_Image() + entries[code->index], 4);
      code->name = Data_String(nameOffset);
    }
  }
  return s_Buffers[i].get();
}

const char* CodeBuffers_String(uint32_t index, bool* exists) {
  return Data_StringEntry(index, exists);
}

void CodeBuffers_Install() {
  g_VMCodeBuffer = CodeBuffers_Get;
  g_VMString = CodeBuffers_String;
}

void CodeBuffers_Free() {
  s_Buffers.clear();
  s_Made.clear();
}
