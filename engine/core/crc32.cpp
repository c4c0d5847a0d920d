// CRC-32: the reflected 0xEDB88320 table and a register left without final inversion.
#include "engine/core/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    t[i] = r;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

void Crc32_InitTable() {}

uint32_t Crc32_Compute(const void* bytes, int32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t r = 0xFFFFFFFFu;
  for (int32_t i = 0; i < length; ++i) r = (r >> 8) ^ kTable[(r ^ p[i]) & 0xFF];
  return r;
}

uint32_t Crc32_Update(uint32_t crc, const void* bytes, int64_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (int64_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
  return crc;
}

uint32_t Crc32_ComputeText(const char* text) {
  uint32_t r = 0xFFFFFFFFu;
  if (!text) return r;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    r = (r >> 8) ^ kTable[(r ^ *p) & 0xFF];
  return r;
}
