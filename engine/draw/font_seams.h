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
  double xOrigin = 0.0;
  double yOrigin = 0.0;
  bool pageFrames = true;  // frames cut from the data file's texture pages
};

struct FontSpriteSeam {
  // False when the index holds no sprite.
  bool (*describe)(int32_t sprite, FontSpriteInfo* out);
  // Left and right of a frame: its page entry's target span for bitmap sprites that have page
  // entries, else the frame's own bounds. False when the frame has neither.
  bool (*frameSpan)(int32_t sprite, int32_t frame, double* left, double* right);
};
extern FontSpriteSeam g_FontSpriteSeam;

// Drawing the frames of sprite fonts, filled by the sprites layer beside the seam above.
struct FontSpriteDrawSeam {
  // A frame drawn at (x, y) scaled and turned (degrees), in one colour 0x00BBGGRR and alpha.
  void (*drawFrame)(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                    uint32_t colour, float alpha);
  // The part (left, top, width, height) of a frame with four corner colours (top left, top
  // right, bottom right, bottom left).
  void (*drawFrameGeneral)(int32_t sprite, int32_t frame, float left, float top, float width, float height, float x,
                           float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, float alpha);
};
extern FontSpriteDrawSeam g_FontSpriteDrawSeam;

struct FontShaderSeam {
  int32_t (*findByName)(const char* name);  // index, or -1
  int32_t (*current)();                     // the shader a script set, -1 for none
  void (*apply)(int32_t shader);            // requested and applied; -1 the default shader
  int32_t (*baseTextureStage)(int32_t shader);  // the sampler stage of its base texture
};
extern FontShaderSeam g_FontShaderSeam;
