// What the buffer built-ins ask of the graphics layers: vertex buffers and surfaces. The device
// and drawing layers fill these operations in; tests plug in a fake. Until then there is no
// vertex buffer and no surface, and the built-ins that need one refuse with their errors.
#pragma once
#include <cstdint>

class IBuffer;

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
  // Appends the surface's pixels, row by row from the top, at the buffer's position.
  void (*surfaceToBuffer)(int32_t surface, IBuffer* buffer);
  // Writes the buffer's bytes from offset over the whole surface when they cover it.
  void (*bufferToSurface)(IBuffer* buffer, int32_t surface, int32_t offset);
};

// Null until the graphics layers install their operations.
extern const BufferGraphicsSeam* g_BufferGraphicsSeam;
