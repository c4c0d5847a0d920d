// Debug companion file: reading its chunks and the per-code lookups into them.
#include "engine/runner/datafile/debug_info.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"

namespace {

uint8_t* s_File = nullptr;  // followed by a NUL, like the data image
uint32_t s_Size = 0;
uint32_t s_DebugCount = 0;   // DBGI m
uint32_t s_DebugIndexes = 0;  // offset of the m indexes
uint32_t s_TableCount = 0;    // DBGI k
uint32_t s_TableOffsets = 0;  // offset of the k table offsets
uint32_t s_SourceCount = 0;   // SCPT: one offset per code index
uint32_t s_Sources = 0;
uint32_t s_InstanceCount = 0;
uint32_t s_Instances = 0;
uint32_t s_InstanceBytes = 0;

bool U32(uint64_t at, uint32_t* out) {
  *out = 0;  // a failed read leaves 0
  if (at > s_Size || s_Size - at < 4) return false;
  std::memcpy(out, s_File + at, 4);
  return true;
}

bool ReadChunks() {
  for (uint32_t at = 8; at < s_Size;) {
    uint32_t tag, size;
    if (!U32(at, &tag) || !U32(uint64_t{at} + 4, &size) || size > s_Size - at - 8) return false;
    char text[5] = {};
    std::memcpy(text, &tag, 4);
    g_DebugConsole->Output("Process Chunk: %s   %d\n", text, static_cast<int32_t>(size));
    const uint32_t payload = at + 8;
    const uint64_t end = uint64_t{payload} + size;
    at = payload + size;
    if (tag == Data_Tag("DBGI")) {
      uint32_t m, k;
      if (!U32(payload, &m) || m > (end - payload - 4) / 4) return false;
      const uint64_t second = uint64_t{payload} + 4 + uint64_t{m} * 4;
      if (second + 4 > end || !U32(second, &k) || k > (end - second - 4) / 4) return false;
      s_DebugCount = m;
      s_DebugIndexes = payload + 4;
      s_TableCount = k;
      s_TableOffsets = static_cast<uint32_t>(second + 4);
    } else if (tag == Data_Tag("SCPT")) {
      s_SourceCount = size / 4;
      s_Sources = payload;
    } else if (tag == Data_Tag("INST")) {
      uint32_t count;
      if (size < 4 || !U32(payload, &count)) return false;
      s_InstanceCount = count;
      s_Instances = payload + 4;
      s_InstanceBytes = size - 4;
    }
  }
  return true;
}

}  // namespace

void DebugInfo_Free() {
  VN_FREE(s_File);
  s_File = nullptr;
  s_Size = s_DebugCount = s_DebugIndexes = s_TableCount = s_TableOffsets = 0;
  s_SourceCount = s_Sources = s_InstanceCount = s_Instances = s_InstanceBytes = 0;
}

bool DebugInfo_Load(const uint8_t* bytes, uint32_t size) {
  DebugInfo_Free();
  if (!bytes || size < 8 || size == 0xFFFFFFFFu) return false;
  uint32_t form;
  std::memcpy(&form, bytes + 4, 4);
  if (uint64_t{form} + 8 != size) return false;
  s_File = static_cast<uint8_t*>(VN_ALLOC(size_t{size} + 1));
  if (!s_File) return false;
  std::memcpy(s_File, bytes, size);
  s_File[size] = 0;
  s_Size = size;
  if (ReadChunks()) return true;
  DebugInfo_Free();
  return false;
}

const uint8_t* DebugInfo_Bytes(uint32_t* size) {
  *size = s_File ? s_Size : 0;
  return s_File;
}

bool DebugInfo_ReadBeside(const char* gamePath) {
  if (!gamePath) return false;
  std::string path = gamePath;
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  path += ".kxdebug";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string bytes;
  char piece[4096];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0 && bytes.size() < 0xFFFFFFFFull) bytes.append(piece, n);
  std::fclose(f);
  if (bytes.size() >= 0xFFFFFFFFull) return false;
  return DebugInfo_Load(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

const uint8_t* DebugInfo_GetEntry(int32_t codeIndex) {
  if (!s_File || codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= s_DebugCount) return nullptr;
  uint32_t debugIndex, offset, n;
  U32(s_DebugIndexes + uint64_t(codeIndex) * 4, &debugIndex);
  if (debugIndex >= s_TableCount) return nullptr;  // negative indexes land here too
  U32(s_TableOffsets + uint64_t{debugIndex} * 4, &offset);
  if (offset == 0 || !U32(offset, &n)) return nullptr;
  if (uint64_t{n / 2} * 8 > s_Size - offset - 4) return nullptr;
  return s_File + offset;
}

const char* DebugInfo_SourceText(int32_t codeIndex) {
  if (!s_File || codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= s_SourceCount) return nullptr;
  uint32_t record, text;
  U32(s_Sources + uint64_t(codeIndex) * 4, &record);
  if (record == 0 || !U32(record, &text) || text == 0 || text >= s_Size) return nullptr;
  return reinterpret_cast<const char*>(s_File + text);  // ends at the closing NUL at the latest
}

const uint8_t* DebugInfo_Instances(uint32_t* count, uint32_t* bytes) {
  if (count) *count = s_InstanceCount;
  if (bytes) *bytes = s_InstanceBytes;
  return s_File && s_Instances ? s_File + s_Instances : nullptr;
}
