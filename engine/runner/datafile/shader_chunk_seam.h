// The shader layer's steps in loading and running a game, which the graphics layer fills: the
// SHDR chunk after the chunk walk, the shader and vertex-format built-ins in the "Shaders" slot
// of the built-in table, the vertex-buffer built-ins after the byte-buffer ones, and freeing
// shaders, formats and vertex buffers at shutdown. Null entries are skipped.
#pragma once
#include <cstdint>

struct DataShaderSeam {
  bool (*loadChunk)(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size);
  void (*registerShaderBuiltins)();
  void (*registerVertexBufferBuiltins)();
  void (*freeAll)();
};
extern DataShaderSeam g_DataShaderSeam;
