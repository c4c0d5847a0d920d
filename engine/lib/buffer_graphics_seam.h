// What the buffer built-ins ask of the graphics layers: vertex buffers and surfaces. The device
// and drawing layers fill these operations in; tests plug in a fake. Until then there is no
// vertex buffer and no surface, and the built-ins that need one refuse with their errors.
#pragma once
#include <cstdint>

// A script vertex buffer as the buffer built-ins read it.
struct BufferVertexSource {
  const uint8_t* data;
  int32_t vertexCount;
  bool frozen;
  int32_t formatId;  // -1: none
};

struct BufferGraphicsSeam {
  // The vertex buffer of an index; false when the index names none.
  bool (*vertexBufferGet)(int32_t index, BufferVertexSource* out);
  // The byte size of one vertex of a format; false when the id names no format.
  bool (*vertexFormatSize)(int32_t formatId, int32_t* bytes);
  // Whether the surface is in the surface map with a texture.
  bool (*surfaceExists)(int32_t surface);
  // The size and texture format of the surface's device texture; false when it has none.
  bool (*surfaceTexture)(int32_t surface, int32_t* width, int32_t* height, int32_t* format);
  // The rectangle (0, 0, width, height) read back, rows from the top, each width times the
  // pixel size bytes (free with MemoryManager_Free); null when it cannot be read.
  uint8_t* (*readTexture)(int32_t surface, int32_t width, int32_t height);
  // Writes width times height pixels over that rectangle.
  void (*writeTexture)(int32_t surface, const uint8_t* pixels, int32_t width, int32_t height);
};

// Null until the graphics layers install their operations.
extern const BufferGraphicsSeam* g_BufferGraphicsSeam;
