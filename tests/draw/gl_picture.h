// A read-back screen target as letters, for GL tests that compare whole small pictures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drawtest {

// R, G, B, W for pure colours, . for black, ? for anything else; one line per row.
inline std::string Picture(const std::vector<uint8_t>& screen, int32_t w, int32_t h) {
  std::string picture;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &screen[(static_cast<size_t>(y) * w + x) * 4];
      const int key = (p[0] == 255 ? 1 : p[0] == 0 ? 0 : 8) + (p[1] == 255 ? 2 : p[1] == 0 ? 0 : 8) +
                      (p[2] == 255 ? 4 : p[2] == 0 ? 0 : 8);
      picture += key == 0 ? '.' : key == 1 ? 'R' : key == 2 ? 'G' : key == 4 ? 'B' : key == 7 ? 'W' : '?';
    }
    picture += '\n';
  }
  return picture;
}

}  // namespace drawtest
