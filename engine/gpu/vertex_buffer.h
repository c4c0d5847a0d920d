// Script vertex buffers: vertices written element by element in a vertex format, submitted
// into the batch or, once frozen, drawn from a GPU buffer; the writers in a validating and a
// fast form, and the vertex-buffer built-ins.
#pragma once
#include <cstdint>

#include "engine/gpu/vertex_batch.h"

struct BufferVertexSource;

struct CVertexBuffer {
  uint8_t* data = nullptr;  // kept when frozen, to make the GPU buffer again after a lost device
  uint32_t capacity = 0;
  uint32_t length = 0;
  uint32_t elementCounter = 0;
  uint32_t elementsPerVertex = 0;
  uint32_t writtenMask = 0;
  int32_t vertexCount = 0;
  bool frozen = false;
  uint32_t buildingFormat = 0xFFFFFFFFu;
  uint32_t contentsFormat = 0xFFFFFFFFu;
  DeviceVertexBuffer device{};
};

constexpr int32_t VERTEX_BUFFER_DEFAULT_SIZE = 32768;
constexpr int32_t VERTEX_SUBMIT_MAX_VERTS = 16384;

CVertexBuffer* VertexBuffer_Get(int32_t index);
int32_t VertexBuffer_Create(uint32_t capacity);
// 0, or -1 when the device buffer cannot be made (the buffer stays unfrozen then).
int32_t VertexBuffer_Freeze(CVertexBuffer* vb);
void VertexBuffer_ReleaseAllDeviceBuffers();
void VertexBuffer_SelectWriters(bool validating);
// Frees every buffer (game end).
void VertexBuffer_FreeAll();
// What the buffer built-ins read of a vertex buffer and of a format.
bool VertexBuffer_SeamGet(int32_t index, BufferVertexSource* out);
bool VertexBuffer_SeamFormatSize(int32_t formatId, int32_t* bytes);

// The vertex-buffer built-ins, validating writers first.
void VertexBuffer_RegisterBuiltins();
