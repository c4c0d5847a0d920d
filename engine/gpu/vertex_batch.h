// The vertex batch: consecutive draw requests that agree on primitive kind, texture and vertex
// format gather in CPU memory and reach the GPU as one draw when something forces a flush; the
// ring of dynamic vertex buffers that carries them, and clearing the bound targets.
#pragma once
#include <cstdint>

class CDeviceTexture;

enum GpuPrimitiveKind : int32_t {
  PR_POINTLIST = 1, PR_LINELIST = 2, PR_LINESTRIP = 3, PR_TRIANGLELIST = 4, PR_TRIANGLESTRIP = 5, PR_TRIANGLEFAN = 6,
};
// Built-in vertex layouts by their stride; bit 24 marks a script vertex format's id.
constexpr uint32_t VF_POSITION_COLOUR = 16;
constexpr uint32_t VF_TEXTURED = 24;
constexpr uint32_t VF_MODEL = 36;
constexpr uint32_t VF_SCRIPT_BIT = 0x1000000;
// The two built-in layouts as they sit in the batch: position and colour, and texture
// coordinate, colour and position.
struct VertexPC {
  float x, y, z;
  uint32_t colour;
};
struct VertexPCT {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(VertexPC) == VF_POSITION_COLOUR && sizeof(VertexPCT) == VF_TEXTURED);
constexpr int32_t kMaxSubmitBytes = 0x90000;

struct VertexBatch {
  int32_t kind = -1;
  CDeviceTexture* texture = nullptr;
  uint32_t format = 0;
  int32_t stride = 0;
  int32_t count = 0;
  uint8_t* staging = nullptr;
  int32_t capacityBytes = 0;
  int32_t capacityVerts = 0;  // for the stride in force; recomputed at every format change
  bool noMerge = true;
  uint64_t frame = 0;
  int32_t drawCalls = 0;
  int32_t allocations = 0;
};
extern VertexBatch g_VertexBatch;

struct DeviceVertexBuffer {
  DeviceVertexBuffer* next = nullptr;
  int32_t flags = 0;
  uint32_t buffer = 0;
  uint32_t format = 0;
  int32_t stride = 0;
  int32_t offset = 0;
  int32_t size = 0;
  uint64_t lastUse = 0;
};

// The stride of a vertex format, or 0 when the code names none. Script formats are answered by
// the lookup their layer installs.
int32_t VertexFormat_Stride(uint32_t format);
void VertexBuilder_SetScriptFormatLookup(int32_t (*strideOf)(uint32_t id));

// Room for count vertices; null (logged) when the format is unknown.
void* VertexBuilder_AllocVerts(int32_t kind, CDeviceTexture* texture, uint32_t format, int32_t count);
void VertexBuilder_UnallocVerts(int32_t count);
void VertexBuilder_Flush();
void VertexBuilder_EndFrame();
void VertexBuilder_DrawBuffer(int32_t kind, int32_t count, int32_t offset, uint32_t format, uint32_t buffer);
int32_t VertexBuilder_MaxSubmitBytes();
// Frozen script vertex buffers: flushes the batch, binds the texture and draws from the buffer;
// nothing without a device buffer.
void VertexBuilder_DrawFrozenBuffer(int32_t kind, int32_t count, int32_t offset, uint32_t format,
                                    CDeviceTexture* texture, DeviceVertexBuffer* buffer);
// A device buffer of stride x count bytes (flags 2: a dynamic one); false when the format is
// unknown or the buffer cannot be made.
bool DeviceVertexBuffer_Create(DeviceVertexBuffer* record, uint32_t format, int32_t count, int32_t flags);
void DeviceVertexBuffer_Upload(DeviceVertexBuffer* record, const void* data, int32_t bytes);
void VertexBuffer_ReleaseD3DBuffer(DeviceVertexBuffer* record);
void VertexBuilder_CreateDeviceObjects();
void VertexBuilder_ReleaseDeviceObjects();
// Buffers in the ring (for tests and the overlay).
int32_t VertexBuilder_RingSize();

// Clears the bound targets (flags bit 0 colour, bit 1 depth and stencil); a viewport smaller
// than the target is cleared by drawing.
void GR_D3D_ClearTargets(int32_t colour, float depth, uint32_t flags);

// Puts the batch's entries into the pipeline hooks.
void Gpu_InstallBatchHooks();
