// What fonts need of layers above draw or not built yet: the sprites that sprite fonts are cut
// from, and the shader table where the distance-field shader is looked up. Each layer fills its
// entries when it is installed; a null entry means the service is absent.
#pragma once
#include <cstdint>

struct FontSpriteInfo {
  const char* name;
  int32_t width;
  int32_t height;
  int32_t frameCount;
};

struct FontSpriteSeam {
  // False when the index holds no sprite.
  bool (*describe)(int32_t sprite, FontSpriteInfo* out);
  // Left and right of a frame: its page entry's target span for bitmap sprites that have page
  // entries, else the frame's own bounds. False when the frame has neither.
  bool (*frameSpan)(int32_t sprite, int32_t frame, double* left, double* right);
};
extern FontSpriteSeam g_FontSpriteSeam;

struct FontShaderSeam {
  int32_t (*findByName)(const char* name);  // index, or -1
};
extern FontShaderSeam g_FontShaderSeam;
