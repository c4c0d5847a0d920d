// CRC-32: the reflected 0xEDB88320 table and a register left without final inversion.
#include "engine/core/crc32.h"

#include <array>
#include <cstring>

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

// Slicing by eight: table k gives the register effect of a byte followed by k zero bytes, so
// eight bytes fold in with eight lookups and no serial dependency between them. Same register
// as the byte loop, several times faster.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlices() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  t[0] = MakeTable();
  for (int k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr std::array<std::array<uint32_t, 256>, 8> kSlices = MakeSlices();

uint32_t Feed(uint32_t r, const uint8_t* p, uint64_t n) {
  for (; n >= 8; n -= 8, p += 8) {
    const uint32_t lo = r ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    const uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    r = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
        kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^
        kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
  }
  for (; n > 0; --n, ++p) r = (r >> 8) ^ kTable[(r ^ *p) & 0xFF];
  return r;
}

}  // namespace

void Crc32_InitTable() {}

uint32_t Crc32_Compute(const void* bytes, int32_t length) {
  if (length <= 0) return 0xFFFFFFFFu;
  return Feed(0xFFFFFFFFu, static_cast<const uint8_t*>(bytes), static_cast<uint64_t>(length));
}

uint32_t Crc32_Update(uint32_t crc, const void* bytes, int64_t length) {
  if (length <= 0) return crc;
  return Feed(crc, static_cast<const uint8_t*>(bytes), static_cast<uint64_t>(length));
}

uint32_t Crc32_ComputeText(const char* text) {
  if (!text) return 0xFFFFFFFFu;
  return Feed(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}
