// Images encoded independently of the decoders under test: PNGs are assembled chunk by chunk
// with zlib, GIFs and JPEGs come from the encoders of their libraries, from known pixels.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace image_fixtures {

inline void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  PutBE32(out, static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBE32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// samples: width x height x channels values, each below 2^depth. Adam7 when interlaced.
inline std::vector<uint8_t> MakePng(int width, int height, int colourType, int depth, bool interlaced,
                                    const std::vector<uint16_t>& samples,
                                    const std::vector<uint8_t>& palette = {},
                                    const std::vector<uint8_t>& trns = {}) {
  const int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 3 ? 1 : colourType == 4 ? 2 : 4;
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, static_cast<uint32_t>(width));
  PutBE32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0,
                           static_cast<uint8_t>(interlaced ? 1 : 0)});
  PngChunk(out, "IHDR", ihdr);
  if (!palette.empty()) PngChunk(out, "PLTE", palette);
  if (!trns.empty()) PngChunk(out, "tRNS", trns);
  struct Pass { int x0, y0, dx, dy; };
  std::vector<Pass> passes = {{0, 0, 1, 1}};
  if (interlaced) passes = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::vector<uint8_t> raw;
  for (const Pass& p : passes) {
    for (int y = p.y0; y < height; y += p.dy) {
      std::vector<uint16_t> row;
      for (int x = p.x0; x < width; x += p.dx)
        for (int c = 0; c < channels; ++c) row.push_back(samples[(y * width + x) * channels + c]);
      if (row.empty()) continue;
      raw.push_back(0);  // filter: none
      if (depth == 16) {
        for (uint16_t v : row) raw.insert(raw.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
      } else {
        int bits = 0, acc = 0;
        for (uint16_t v : row) {
          acc = (acc << depth) | v;
          bits += depth;
          if (bits == 8) {
            raw.push_back(static_cast<uint8_t>(acc));
            acc = bits = 0;
          }
        }
        if (bits) raw.push_back(static_cast<uint8_t>(acc << (8 - bits)));
      }
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
  return out;
}

}  // namespace image_fixtures
