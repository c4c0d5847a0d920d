// The vertex batch and its ring of dynamic vertex buffers.
#include "engine/gpu/vertex_batch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/state_layer.h"
#include "engine/gpu/vertex_buffer.h"
#include "engine/gpu/vertex_format.h"
#include "engine/platform/console.h"

VertexBatch g_VertexBatch;

namespace {

DeviceVertexBuffer* s_RingHead = nullptr;
DeviceVertexBuffer* s_Current = nullptr;
int32_t s_RingCount = 0;
int32_t (*s_ScriptStride)(uint32_t) = nullptr;

int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// A ring buffer with room for bytes at a stride-aligned offset, made when none has it.
DeviceVertexBuffer* ChooseBuffer(int32_t bytes, int32_t stride) {
  if (s_Current) {
    int32_t off = (s_Current->offset + stride - 1) / stride * stride;
    if (off + bytes <= s_Current->size) {
      s_Current->offset = off;
      return s_Current;
    }
    for (DeviceVertexBuffer* b = s_Current->next ? s_Current->next : s_RingHead; b != s_Current;
         b = b->next ? b->next : s_RingHead) {
      if (b->size >= bytes && b->lastUse < g_VertexBatch.frame) {
        b->offset = 0;
        s_Current = b;
        return b;
      }
    }
  }
  GpuBackend* be = Gpu_Backend();
  if (!be) return nullptr;
  int32_t size = bytes > kMaxSubmitBytes ? bytes : kMaxSubmitBytes;
  size = size / stride * stride;
  GpuResult hr = GPU_OK;
  const uint32_t handle = be->CreateVertexBuffer(size, &hr);
  if (!handle) {
    GPU_CHECK(hr, "GR_D3D_Device->CreateBuffer");
    return nullptr;
  }
  auto* b = new DeviceVertexBuffer;
  b->flags = 2;
  b->stride = stride;
  b->buffer = handle;
  b->size = size;
  if (!s_RingHead) {
    s_RingHead = b;
  } else {
    DeviceVertexBuffer* last = s_RingHead;
    while (last->next) last = last->next;
    last->next = b;
  }
  ++s_RingCount;
  s_Current = b;
  return b;
}

void ForgetTexture(CDeviceTexture* tex) {
  if (g_VertexBatch.texture == tex) {
    VertexBuilder_Flush();
    g_VertexBatch.texture = nullptr;
  }
}

}  // namespace

void VertexBuilder_SetScriptFormatLookup(int32_t (*strideOf)(uint32_t)) { s_ScriptStride = strideOf; }

int32_t VertexFormat_Stride(uint32_t format) {
  if (format & VF_SCRIPT_BIT) return s_ScriptStride ? s_ScriptStride(format) : 0;
  return format == VF_POSITION_COLOUR || format == VF_TEXTURED || format == VF_MODEL ? static_cast<int32_t>(format) : 0;
}

void* VertexBuilder_AllocVerts(int32_t kind, CDeviceTexture* texture, uint32_t format, int32_t count) {
  VertexBatch& b = g_VertexBatch;
  ++b.allocations;
  if (count < 0) return nullptr;
  int32_t ensure = count;
  // A run may outgrow the staging memory up to the growth limit; the memory grows under it.
  const bool fits = b.count + count <= b.capacityVerts || b.count + count <= 0x4000;
  if (texture != b.texture || kind != b.kind || format != b.format || g_RenderStateManager.anyDirty || b.noMerge ||
      !fits) {
    // An unknown format is refused before anything changes: a stride guessed for it could
    // write past the staging memory.
    const int32_t stride = VertexFormat_Stride(format);
    if (stride <= 0) {
      g_DebugConsole->Output("Invalid vertex format: 0x%x\n", format);
      return nullptr;
    }
    const int32_t old = b.count;
    VertexBuilder_Flush();
    b.kind = kind;
    b.texture = texture;
    b.format = format;
    b.stride = stride;
    b.capacityVerts = b.capacityBytes / stride;
    b.noMerge = kind == PR_LINESTRIP || kind == PR_TRIANGLESTRIP || kind == PR_TRIANGLEFAN;
    if (old + count > b.capacityVerts && old + count <= 0x4000) ensure = old + count;
  } else {
    ensure = b.count + count;
  }
  const int64_t need = static_cast<int64_t>(ensure) * b.stride;
  if (need > (1 << 30)) return nullptr;
  if (need > b.capacityBytes || static_cast<int64_t>(b.count + count) * b.stride > b.capacityBytes) {
    int64_t want = static_cast<int64_t>(b.count + count) * b.stride;
    if (need > want) want = need;
    const int32_t bytes = NextPowerOfTwo(static_cast<int32_t>(want));
    auto* grown = static_cast<uint8_t*>(std::realloc(b.staging, static_cast<size_t>(bytes)));
    if (!grown) return nullptr;
    b.staging = grown;
    b.capacityBytes = bytes;
    b.capacityVerts = bytes / b.stride;
  }
  uint8_t* out = b.staging + static_cast<size_t>(b.count) * b.stride;
  b.count += count;
  return out;
}

void VertexBuilder_UnallocVerts(int32_t count) {
  VertexBatch& b = g_VertexBatch;
  b.count = count > b.count ? 0 : b.count - count;
}

void VertexBuilder_Flush() {
  VertexBatch& b = g_VertexBatch;
  GpuBackend* be = Gpu_Backend();
  if (b.kind != -1 && be && be->HasDevice()) {
    int32_t draw = b.count;
    if (b.kind == PR_TRIANGLEFAN) draw = b.count >= 3 ? (b.count - 2) * 3 : 0;
    const int32_t bytes = draw * b.stride;
    DeviceVertexBuffer* buf = draw > 0 ? ChooseBuffer(bytes, b.stride) : nullptr;
    if (buf) {
      buf->lastUse = b.frame;
      if (b.kind == PR_TRIANGLEFAN) {
        uint8_t* list = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
        if (list) {
          const size_t s = static_cast<size_t>(b.stride);
          for (int32_t i = 1; i + 1 < b.count; ++i) {
            uint8_t* tri = list + static_cast<size_t>(i - 1) * 3 * s;
            std::memcpy(tri, b.staging, s);
            std::memcpy(tri + s, b.staging + i * s, s);
            std::memcpy(tri + 2 * s, b.staging + (i + 1) * s, s);
          }
          be->WriteVertexBuffer(buf->buffer, buf->offset, list, bytes, buf->offset == 0);
          std::free(list);
        }
      } else {
        be->WriteVertexBuffer(buf->buffer, buf->offset, b.staging, bytes, buf->offset == 0);
      }
      GR_D3D_SetTexture(Shader_BaseTextureStage(), b.texture);
      VertexBuilder_DrawBuffer(b.kind == PR_TRIANGLEFAN ? PR_TRIANGLELIST : b.kind, draw, buf->offset, b.format,
                               buf->buffer);
      buf->offset += bytes;
      ++b.drawCalls;
    }
  }
  b.count = 0;
  b.kind = -1;
  b.noMerge = true;
  g_RenderStateManager.FlushDirty();
}

namespace {

// The built-in pair a script format is drawn with when no script shader is bound, by its usage
// set, and its inputs at the pair's locations (0 position, 1 colour, 2 texture coordinate,
// 3 normal); false when the format has none of them.
bool ScriptFormatInputs(const CVertexFormat* f, int32_t* pair, std::vector<GpuVertexInput>* inputs) {
  const uint32_t uses = f->usageMask & ((1u << VU_POSITION) | (1u << VU_COLOUR) | (1u << VU_NORMAL) | (1u << VU_TEXCOORD));
  const uint32_t pc = (1u << VU_POSITION) | (1u << VU_COLOUR);
  if (uses == pc) *pair = 0;
  else if (uses == (pc | (1u << VU_TEXCOORD))) *pair = 1;
  else if (uses == (pc | (1u << VU_TEXCOORD) | (1u << VU_NORMAL))) *pair = g_GpuStates.lightingCopy ? 3 : 2;
  else *pair = 0;  // any other set: the untextured pair reads what it finds
  const int32_t locations[VERTEX_USAGE_COUNT] = {-1, 0, 1, 3, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int32_t i = 0; i < f->elementCount && f->inputs; ++i) {
    const VertexInputDesc& in = f->inputs[i];
    if (in.semanticIndex != 0 || in.usage < 0 || in.usage >= VERTEX_USAGE_COUNT || locations[in.usage] < 0) continue;
    inputs->push_back({locations[in.usage], in.type, in.offset});
  }
  return !inputs->empty();
}

}  // namespace

void VertexBuilder_DrawBuffer(int32_t kind, int32_t count, int32_t offset, uint32_t format, uint32_t buffer) {
  GpuBackend* be = Gpu_Backend();
  if (!be) return;
  const int32_t stride = VertexFormat_Stride(format);
  if (stride <= 0) {
    g_DebugConsole->Output("Invalid vertex format: 0x%x\n", format);
    return;
  }
  if (kind < PR_POINTLIST || kind > PR_TRIANGLESTRIP) kind = PR_POINTLIST;
  if (CDeviceShader* shader = Shader_BoundDevice()) {
    if (!shader->program) return;  // no device program to draw with
    shader->BindConstantBuffers();
    const InputLayoutEntry* layout = shader->GetInputLayout(format);
    g_GpuStates.dirty |= GPU_DIRTY_MATRICES | GPU_DIRTY_PIXEL_BLOCK | GPU_DIRTY_FOG_BLOCK | GPU_DIRTY_LIGHT_BLOCK;
    StateManagerFlush(false);
    if (!layout) {
      g_DebugConsole->Output("Draw failed due to invalid input layout\n");
      return;
    }
    be->DrawInputs(kind, shader->program, 0, buffer, offset, stride, count, layout->inputs.data(),
                   static_cast<int32_t>(layout->inputs.size()));
    return;
  }
  if (format & VF_SCRIPT_BIT) {
    const CVertexFormat* f = VertexFormat_Find(format);
    int32_t pair = 0;
    std::vector<GpuVertexInput> inputs;
    if (!f || !ScriptFormatInputs(f, &pair, &inputs)) {
      g_DebugConsole->Output("Draw failed due to invalid input layout\n");
      return;
    }
    StateManagerFlush(true);
    be->DrawInputs(kind, 0, pair, buffer, offset, stride, count, inputs.data(), static_cast<int32_t>(inputs.size()));
    return;
  }
  StateManagerFlush(true);
  const bool lit = format == VF_MODEL && g_GpuStates.lightingCopy;
  be->DrawBuiltin(kind, static_cast<int32_t>(format), lit, buffer, offset, count);
}

void VertexBuilder_EndFrame() {
  ++g_VertexBatch.frame;
  g_VertexBatch.kind = -1;
  g_VertexBatch.count = 0;
}

int32_t VertexBuilder_MaxSubmitBytes() { return kMaxSubmitBytes; }

void VertexBuilder_DrawFrozenBuffer(int32_t kind, int32_t count, int32_t offset, uint32_t format,
                                    CDeviceTexture* texture, DeviceVertexBuffer* buffer) {
  if (!buffer || !buffer->buffer) return;
  VertexBuilder_Flush();
  GR_D3D_SetTexture(Shader_BaseTextureStage(), texture);
  VertexBuilder_DrawBuffer(kind, count, offset, format, buffer->buffer);
  ++g_VertexBatch.drawCalls;
}

bool DeviceVertexBuffer_Create(DeviceVertexBuffer* record, uint32_t format, int32_t count, int32_t flags) {
  GpuBackend* be = Gpu_Backend();
  const int32_t stride = VertexFormat_Stride(format);
  if (!be || stride <= 0 || count <= 0 || static_cast<int64_t>(stride) * count > (1 << 30)) return false;
  GpuResult hr = GPU_OK;
  const uint32_t handle = be->CreateVertexBuffer(stride * count, &hr);
  if (!handle) {
    GPU_CHECK(hr, "GR_D3D_Device->CreateBuffer");
    return false;
  }
  record->buffer = handle;
  record->flags = flags & 2;
  record->format = format;
  record->stride = stride;
  record->offset = 0;
  record->size = stride * count;
  return true;
}

void DeviceVertexBuffer_Upload(DeviceVertexBuffer* record, const void* data, int32_t bytes) {
  GpuBackend* be = Gpu_Backend();
  if (!be || !record->buffer || bytes <= 0) return;
  be->WriteVertexBuffer(record->buffer, 0, data, bytes < record->size ? bytes : record->size, true);
}

void VertexBuffer_ReleaseD3DBuffer(DeviceVertexBuffer* record) {
  if (GpuBackend* be = Gpu_Backend(); be && record->buffer) be->ReleaseVertexBuffer(record->buffer);
  record->buffer = 0;
}

void VertexBuilder_CreateDeviceObjects() { Shader_RecreateDeviceObjects(); }

void VertexBuilder_ReleaseDeviceObjects() {
  Shader_ReleaseDeviceObjects();
  VertexBuffer_ReleaseAllDeviceBuffers();
  GpuBackend* be = Gpu_Backend();
  while (s_RingHead) {
    DeviceVertexBuffer* next = s_RingHead->next;
    if (be) be->ReleaseVertexBuffer(s_RingHead->buffer);
    delete s_RingHead;
    s_RingHead = next;
  }
  s_Current = nullptr;
  s_RingCount = 0;
  g_VertexBatch.kind = -1;
  g_VertexBatch.count = 0;
  g_VertexBatch.noMerge = true;
}

int32_t VertexBuilder_RingSize() { return s_RingCount; }

void GR_D3D_ClearTargets(int32_t colour, float depth, uint32_t flags) {
  if (!GR_HasDevice() || !(flags & 3)) return;
  GpuBackend* be = Gpu_Backend();
  int32_t tw = g_GpuDisplay.swapChainWidth, th = g_GpuDisplay.swapChainHeight;
  if (CDeviceTexture* t = GR_D3D_Target(GR_D3D_TargetLevel(), 0)) {
    tw = t->width;
    th = t->height;
  }
  const int32_t* vp = g_GpuDisplay.viewport;
  const uint32_t c = static_cast<uint32_t>(colour);
  if (vp[0] == 0 && vp[1] == 0 && vp[2] == tw && vp[3] == th) {
    VertexBuilder_Flush();
    be->Clear((flags & 1 ? GPU_CLEAR_COLOUR : 0) | (flags & 2 ? GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL : 0), c, depth, 0);
    return;
  }
  // Only the viewport: a quad at the clear depth in identity space.
  VertexBuilder_Flush();
  GPU_PIPELINE(pushIdentityMatrices);
  D3DState_Save();
  D3DState_SetRenderState(8, 0);
  D3DState_SetRenderState(5, 0);
  D3DState_SetRenderState(12, 0);
  D3DState_SetRenderState(24, flags & 1 ? 15 : 0);
  D3DState_SetRenderState(1, flags & 2 ? 1 : 0);
  D3DState_SetRenderState(9, 8);
  D3DState_SetRenderState(4, flags & 2 ? 1 : 0);
  // The quad is drawn with the built-in pair whatever shader a script selected.
  const int32_t shader = Shader_BoundDevice() ? Shader_Bound() : -1;  // a usable one applies again cleanly
  if (shader >= 0) {
    Shader_Request(-1);
    Shader_Apply();
  }
  struct V {
    float x, y, z;
    uint32_t c;
  };
  if (auto* v = static_cast<V*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, nullptr, VF_POSITION_COLOUR, 4))) {
    v[0] = {-1, -1, depth, c};
    v[1] = {-1, 1, depth, c};
    v[2] = {1, -1, depth, c};
    v[3] = {1, 1, depth, c};
  }
  VertexBuilder_Flush();
  if (shader >= 0) {
    Shader_Request(shader);
    Shader_Apply();
  }
  D3DState_Restore();
  GPU_PIPELINE(popMatrices);
}

void Gpu_InstallBatchHooks() {
  GpuPipelineHooks* h = Gpu_OwnHooks();
  if (!h->flushBatch) h->flushBatch = VertexBuilder_Flush;
  if (!h->batchEndFrame) h->batchEndFrame = VertexBuilder_EndFrame;
  if (!h->batchForgetTexture) h->batchForgetTexture = ForgetTexture;
  if (!h->createDeviceObjects) h->createDeviceObjects = VertexBuilder_CreateDeviceObjects;
  if (!h->releaseDeviceObjects) h->releaseDeviceObjects = VertexBuilder_ReleaseDeviceObjects;
}
