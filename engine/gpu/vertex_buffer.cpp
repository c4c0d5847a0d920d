// Script vertex buffers and their built-ins.
#include "engine/gpu/vertex_buffer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/device.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_format.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_graphics_seam.h"
#include "engine/lib/buffer_table.h"
#include "engine/platform/console.h"

namespace {

std::vector<CVertexBuffer*> s_Buffers;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Buffers never grow past this: the byte counts stay well inside 32 bits.
constexpr uint64_t kMaxBytes = 1u << 30;

#define VB_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

CVertexBuffer* Usable(int32_t index) {
  CVertexBuffer* vb = VertexBuffer_Get(index);
  return vb && !vb->frozen ? vb : nullptr;
}

// Room for need more bytes after length: capacity grows to vertex size + capacity * 1.5.
bool Reserve(CVertexBuffer* vb, uint32_t vertexSize, uint32_t need) {
  if (static_cast<uint64_t>(vb->length) + need <= vb->capacity) return true;
  uint64_t grown = static_cast<uint64_t>(vertexSize) + vb->capacity + vb->capacity / 2;
  if (grown < static_cast<uint64_t>(vb->length) + need) grown = static_cast<uint64_t>(vb->length) + need;
  if (grown > kMaxBytes) return false;
  auto* data = static_cast<uint8_t*>(std::realloc(vb->data, static_cast<size_t>(grown)));
  if (!data) return false;
  vb->data = data;
  vb->capacity = static_cast<uint32_t>(grown);
  return true;
}

// ---- validating writers

struct WriterKind {
  const char* name;  // for the out-of-order warning; null: the type-only writers
  int32_t usage;     // -1: any usage
  int32_t type;
  int32_t args;
};

void WriteChecked(const WriterKind& w, int argc, const RValue* args, const void* value, int32_t bytes) {
  if (argc != w.args) {
    Error_Raise("VERTEX BUILDER: Illegal argument count");
    return;
  }
  CVertexBuffer* vb = Usable(Arg_GetInt32(args, 0));
  if (!vb) {
    Error_Raise("VERTEX BUILDER: Illegal vertex buffer specified.");
    return;
  }
  if (vb->buildingFormat == kNone) {
    Error_Raise("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return;
  }
  const CVertexFormat* f = VertexFormat_Find(vb->buildingFormat);
  if (!f) {
    Error_Raise("VERTEX BUILDER: vertex format invalid\n\n");
    return;
  }
  if (vb->writtenMask == 0 && !Reserve(vb, static_cast<uint32_t>(f->vertexSize), static_cast<uint32_t>(f->vertexSize))) {
    Error_Raise("VERTEX BUILDER: out of memory for the vertex buffer");
    return;
  }
  const VertexElement* found = nullptr;
  bool matched = false;
  for (int32_t i = 0; i < f->elementCount; ++i) {
    const VertexElement& e = f->elements[i];
    if (e.type != w.type || (w.usage >= 0 && e.usage != w.usage)) continue;
    matched = true;
    if (!(vb->writtenMask & e.bit)) {
      found = &e;
      break;
    }
  }
  if (!found) {
    Error_Raise(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                        : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return;
  }
  vb->writtenMask |= found->bit;
  if (w.name) {
    for (uint32_t bit = 1; bit < found->bit; bit <<= 1)
      if (!(vb->writtenMask & bit))
        g_DebugConsole->Output(
            "warning - %s - vertex buffer is being filled out of order, should be filled in same order as format "
            "declaration\n",
            w.name);
  }
  std::memcpy(vb->data + vb->length + found->offset, value, static_cast<size_t>(bytes));
  if (vb->writtenMask == f->allElements) {
    vb->writtenMask = 0;
    ++vb->vertexCount;
    vb->length += static_cast<uint32_t>(f->vertexSize);
  }
}

// ---- fast writers: appended in declaration order, bounded by the buffer all the same

void WriteFast(int argc, const RValue* args, const void* value, int32_t bytes) {
  if (argc < 1) return;
  CVertexBuffer* vb = Usable(Arg_GetInt32(args, 0));
  if (!vb || vb->buildingFormat == kNone) return;
  const CVertexFormat* f = VertexFormat_Find(vb->buildingFormat);
  if (!f) return;
  const uint32_t need = static_cast<uint32_t>(f->vertexSize > bytes ? f->vertexSize : bytes);
  if (!Reserve(vb, static_cast<uint32_t>(f->vertexSize), need)) return;
  std::memcpy(vb->data + vb->length, value, static_cast<size_t>(bytes));
  vb->length += static_cast<uint32_t>(bytes);
  if (++vb->elementCounter >= vb->elementsPerVertex) {
    ++vb->vertexCount;
    vb->elementCounter = 0;
  }
}

float F(const RValue* args, int n) { return static_cast<float>(Arg_GetReal(args, n)); }

uint32_t ColourWord(const RValue* args) {
  const uint32_t colour = static_cast<uint32_t>(Arg_GetInt64(args, 1)) & 0xFFFFFFu;
  const double alpha = Arg_GetReal(args, 2) * 255.0;
  uint32_t a = alpha > 255.0 ? 255u : alpha > 0.0 ? static_cast<uint32_t>(alpha) : 0u;
  return colour | (a << 24);
}

const WriterKind kPosition{"vertex_position", VU_POSITION, VET_FLOAT2, 3};
const WriterKind kPosition3d{"vertex_position_3d", VU_POSITION, VET_FLOAT3, 4};
const WriterKind kColour{"vertex_colour", VU_COLOUR, VET_COLOUR, 3};
const WriterKind kArgb{"vertex_argb", VU_COLOUR, VET_COLOUR, 2};
const WriterKind kTexcoord{"vertex_texcoord", VU_TEXCOORD, VET_FLOAT2, 3};
const WriterKind kNormal{"vertex_normal", VU_NORMAL, VET_FLOAT3, 4};
const WriterKind kFloat1{nullptr, -1, VET_FLOAT1, 2};
const WriterKind kFloat2{nullptr, -1, VET_FLOAT2, 3};
const WriterKind kFloat3{nullptr, -1, VET_FLOAT3, 4};
const WriterKind kFloat4{nullptr, -1, VET_FLOAT4, 5};
const WriterKind kUbyte4{nullptr, -1, VET_UBYTE4, 5};

// Each writer's value as bytes: the count of bytes is what the element type holds.
int32_t FloatsOut(const RValue* args, int32_t n, uint8_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    const float f = F(args, 1 + i);
    std::memcpy(out + 4 * i, &f, 4);
  }
  return 4 * n;
}
int32_t Fill2(const RValue* a, uint8_t* o) { return FloatsOut(a, 2, o); }
int32_t Fill3(const RValue* a, uint8_t* o) { return FloatsOut(a, 3, o); }
int32_t Fill1(const RValue* a, uint8_t* o) { return FloatsOut(a, 1, o); }
int32_t Fill4(const RValue* a, uint8_t* o) { return FloatsOut(a, 4, o); }
int32_t FillColour(const RValue* a, uint8_t* o) {
  const uint32_t w = ColourWord(a);
  std::memcpy(o, &w, 4);
  return 4;
}
int32_t FillArgb(const RValue* a, uint8_t* o) {
  const uint32_t w = static_cast<uint32_t>(Arg_GetInt64(a, 1));
  std::memcpy(o, &w, 4);
  return 4;
}
int32_t FillUbyte4(const RValue* a, uint8_t* o) {
  for (int i = 0; i < 4; ++i) o[i] = static_cast<uint8_t>(Arg_GetInt64(a, 1 + i) & 0xFF);
  return 4;
}

#define WRITER(name, kind, fill)                              \
  VB_FN(V_##name) {                                           \
    (void)result;                                             \
    if (argc != (kind).args) {                                \
      Error_Raise("VERTEX BUILDER: Illegal argument count");  \
      return;                                                 \
    }                                                         \
    uint8_t value[16];                                        \
    const int32_t n = fill(args, value);                      \
    WriteChecked(kind, argc, args, value, n);                 \
    SetNumber(result, 0);                                     \
  }                                                           \
  VB_FN(Fast_##name) {                                        \
    (void)result;                                             \
    if (argc < (kind).args) return;                           \
    uint8_t value[16];                                        \
    const int32_t n = fill(args, value);                      \
    WriteFast(argc, args, value, n);                          \
  }

WRITER(Position, kPosition, Fill2)
WRITER(Position3d, kPosition3d, Fill3)
WRITER(Colour, kColour, FillColour)
WRITER(Argb, kArgb, FillArgb)
WRITER(Texcoord, kTexcoord, Fill2)
WRITER(Normal, kNormal, Fill3)
WRITER(Float1, kFloat1, Fill1)
WRITER(Float2, kFloat2, Fill2)
WRITER(Float3, kFloat3, Fill3)
WRITER(Float4, kFloat4, Fill4)
WRITER(Ubyte4, kUbyte4, FillUbyte4)

// ---- buffers

VB_FN(V_CreateBuffer) {
  (void)args;
  if (argc != 0) {
    Error_Raise("vertex_create_buffer: Illegal argument count");
    SetNumber(result, -1);
    return;
  }
  SetNumber(result, VertexBuffer_Create(VERTEX_BUFFER_DEFAULT_SIZE));
}

VB_FN(V_CreateBufferExt) {
  if (argc < 1) return;
  const double want = Arg_GetReal(args, 0);
  uint32_t size = 256;
  if (want > 256.0) size = want < static_cast<double>(kMaxBytes) ? static_cast<uint32_t>(want) : static_cast<uint32_t>(kMaxBytes);
  SetNumber(result, VertexBuffer_Create(size));
}

VB_FN(V_DeleteBuffer) {
  if (argc != 1) {
    Error_Raise("vertex_delete_buffer: Illegal argument count");
    return;
  }
  const int32_t index = Arg_GetInt32(args, 0);
  CVertexBuffer* vb = VertexBuffer_Get(index);
  if (!vb) {
    Error_Raise("vertex_delete_buffer: Invalid vertex buffer specified");
    return;
  }
  VertexBuilder_Flush();
  std::free(vb->data);
  VertexBuffer_ReleaseD3DBuffer(&vb->device);
  delete vb;
  s_Buffers[static_cast<size_t>(index)] = nullptr;
  SetNumber(result, -1);
}

VB_FN(V_Begin) {
  (void)result;
  if (argc < 2) return;
  CVertexBuffer* vb = Usable(Arg_GetInt32(args, 0));
  const CVertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(Arg_GetInt32(args, 1)));
  if (!f) {
    Error_Raise("Illegal vertex format specified");
    return;
  }
  if (!vb) {
    Error_Raise("Illegal vertex buffer specified");
    return;
  }
  vb->writtenMask = 0;
  vb->length = 0;
  vb->vertexCount = 0;
  vb->elementCounter = 0;
  vb->buildingFormat = static_cast<uint32_t>(f->id);
  vb->elementsPerVertex = static_cast<uint32_t>(f->elementCount);
}

VB_FN(V_End) {
  (void)result;
  if (argc < 1) return;
  CVertexBuffer* vb = Usable(Arg_GetInt32(args, 0));
  if (!vb) {
    Error_Raise("Illegal vertex buffer specified.");
    return;
  }
  if (vb->writtenMask != 0) {
    Error_Raise("Must finish writing vertex before end.");
    return;
  }
  vb->contentsFormat = vb->buildingFormat;
  vb->buildingFormat = kNone;
}

// A texture argument: a ready texture id, none (-1 or another small value), or a texture-page
// entry handle; a value that is neither names nothing and is never read as an address.
CDeviceTexture* TextureArg(const RValue* args, int n) {
  const int64_t v = Arg_GetPtrOrNumber(args, n);
  if (v >= 0 && v <= INT32_MAX) {
    if (const CTexture* t = GR_Texture_Get(static_cast<int32_t>(v))) return t->device;
  }
  if (v == -1 || v < GR_Texture_Count()) return nullptr;
  const TPageEntry* entry = TextureHandle_ToEntry(v);
  if (!entry) return nullptr;
  int16_t tp;
  std::memcpy(&tp, &entry->tp, sizeof tp);
  const CTexture* t = GR_Texture_Get(tp);
  return t ? t->device : nullptr;
}

// The whole vertices stored (a fast writer's stray element never counts past the bytes).
int32_t StoredVertices(const CVertexBuffer* vb, int32_t vertexSize) {
  if (vertexSize <= 0) return 0;
  const int64_t whole = vb->length / static_cast<uint32_t>(vertexSize);
  return vb->vertexCount < whole ? vb->vertexCount : static_cast<int32_t>(whole);
}

void Submit(CVertexBuffer* vb, int32_t kind, CDeviceTexture* texture) {
  if (vb->frozen) {
    if (kind == PR_TRIANGLEFAN) return;
    if (!vb->device.buffer) {
      // The device was lost since the freeze: made again from the kept vertices.
      const CVertexFormat* f = VertexFormat_Find(vb->contentsFormat);
      if (!f || vb->vertexCount <= 0 || !DeviceVertexBuffer_Create(&vb->device, vb->contentsFormat, vb->vertexCount, 0))
        return;
      DeviceVertexBuffer_Upload(&vb->device, vb->data, vb->vertexCount * f->vertexSize);
    }
    VertexBuilder_Flush();
    VertexBuilder_DrawFrozenBuffer(kind, vb->vertexCount, 0, vb->contentsFormat, texture, &vb->device);
    return;
  }
  const CVertexFormat* f = VertexFormat_Find(vb->contentsFormat);
  if (!f) {
    Error_Raise("vertex_submit: vertex format invalid");
    return;
  }
  if (Shader_Bound() < 0 &&
      (f->usageMask & ((1u << VU_POSITION) | (1u << VU_COLOUR))) != ((1u << VU_POSITION) | (1u << VU_COLOUR))) {
    Error_Raise(
        "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and "
        "colour)");
    return;
  }
  const int32_t size = f->vertexSize;
  const int32_t count = StoredVertices(vb, size);
  if (count <= 0) return;
  const int32_t maxBytes = VertexBuilder_MaxSubmitBytes();
  if (static_cast<int64_t>(count) * size < maxBytes && count < VERTEX_SUBMIT_MAX_VERTS) {
    void* out = VertexBuilder_AllocVerts(kind, texture, vb->contentsFormat, count);
    if (out) std::memcpy(out, vb->data, static_cast<size_t>(count) * static_cast<size_t>(size));
    return;
  }
  int32_t granularity;
  switch (kind) {
    case PR_POINTLIST: granularity = 1; break;
    case PR_LINELIST: granularity = 2; break;
    case PR_TRIANGLELIST: granularity = 3; break;
    default:
      g_DebugConsole->Output("vertex_submit()::size exceeds maximum allowable size\n");
      return;
  }
  int32_t chunk = maxBytes / size;
  if (chunk > VERTEX_SUBMIT_MAX_VERTS) chunk = VERTEX_SUBMIT_MAX_VERTS;
  chunk -= chunk % granularity;
  if (chunk <= 0) return;
  for (int32_t done = 0; done < count;) {
    int32_t n = count - done < chunk ? count - done : chunk;
    void* out = VertexBuilder_AllocVerts(kind, texture, vb->contentsFormat, n);
    if (!out) return;
    std::memcpy(out, vb->data + static_cast<size_t>(done) * static_cast<size_t>(size),
                static_cast<size_t>(n) * static_cast<size_t>(size));
    done += n;
  }
}

VB_FN(V_Submit) {
  SetNumber(result, -1);
  if (argc != 3) {
    Error_Raise("vertex_submit: Illegal argument count");
    return;
  }
  CVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb) {
    Error_Raise("vertex_submit: Illegal vertex buffer specified.");
    return;
  }
  if (vb->contentsFormat == kNone) {
    Error_Raise("vertex_submit: Must finish with vertex_end() before submitting.");
    return;
  }
  const int32_t kind = Arg_GetInt32(args, 1);
  if (kind < PR_POINTLIST || kind > (vb->frozen ? PR_TRIANGLESTRIP : PR_TRIANGLEFAN)) {
    Error_Raise("vertex_submit: Primitive type error.");
    return;
  }
  Submit(vb, kind, TextureArg(args, 2));
}

VB_FN(Fast_Submit) {
  SetNumber(result, -1);
  if (argc < 3) return;
  CVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  const int32_t kind = Arg_GetInt32(args, 1);
  if (!vb || vb->contentsFormat == kNone || kind < PR_POINTLIST || kind > PR_TRIANGLEFAN) return;
  if (!VertexFormat_Find(vb->contentsFormat)) return;
  Submit(vb, kind, TextureArg(args, 2));
}

VB_FN(V_Freeze) {
  SetNumber(result, -1);
  if (argc != 1) {
    Error_Raise("vertex_freeze: Illegal argument count");
    return;
  }
  CVertexBuffer* vb = Usable(Arg_GetInt32(args, 0));
  if (!vb) {
    Error_Raise("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  if (vb->buildingFormat != kNone) {
    Error_Raise("vertex_freeze: must end the vertex builder first");
    return;
  }
  SetNumber(result, VertexBuffer_Freeze(vb));
}

VB_FN(Fast_Freeze) {
  SetNumber(result, -1);
  if (argc < 1) return;
  CVertexBuffer* vb = Usable(Arg_GetInt32(args, 0));
  if (vb) SetNumber(result, VertexBuffer_Freeze(vb));
}

VB_FN(V_GetNumber) {
  if (argc != 1) {
    Error_Raise("vertex_get_number: Illegal argument count");
    return;
  }
  const CVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb) {
    Error_Raise("vertex_get_number: specified vertex buffer doesn't exists");
    SetNumber(result, 0);
    return;
  }
  SetNumber(result, vb->vertexCount);
}

VB_FN(V_GetBufferSize) {
  if (argc < 1) return;
  const CVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb) {
    Error_Raise("Vertex Buffer index is out of range");
    SetNumber(result, -1);
    return;
  }
  SetNumber(result, vb->capacity);
}

// A new vertex buffer over bytes copied in, its vertices complete and ended in the format.
int32_t CreateFilled(const uint8_t* bytes, uint32_t n, uint32_t capacity, int32_t vertexCount, uint32_t format) {
  const int32_t index = VertexBuffer_Create(capacity);
  CVertexBuffer* vb = VertexBuffer_Get(index);
  if (!vb) return -1;
  if (n) std::memcpy(vb->data, bytes, n);
  vb->length = n;
  vb->vertexCount = vertexCount;
  vb->contentsFormat = format;
  return index;
}

VB_FN(V_CreateFromBuffer) {
  SetNumber(result, -1);
  if (argc != 2) {
    Error_Raise("vertex_create_buffer_from_buffer: Illegal argument count");
    return;
  }
  const IBuffer* src = Buffer_Get(Arg_GetInt32(args, 0));
  if (!src) {
    Error_Raise("vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    return;
  }
  const CVertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(Arg_GetInt32(args, 1)));
  if (!f) {
    Error_Raise("vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
    return;
  }
  const uint32_t used = src->usedSize > 0 ? static_cast<uint32_t>(src->usedSize) : 0u;
  const int32_t index = f->vertexSize > 0 && used <= kMaxBytes
                            ? CreateFilled(src->data, used, used > 256 ? used : 256,
                                           static_cast<int32_t>(used / static_cast<uint32_t>(f->vertexSize)),
                                           static_cast<uint32_t>(f->id))
                            : -1;
  if (index < 0) {
    Error_Raise("vertex_create_buffer_from_buffer: could not create vertex buffer");
    return;
  }
  SetNumber(result, index);
}

VB_FN(V_CreateFromBufferExt) {
  SetNumber(result, -1);
  if (argc != 4) {
    Error_Raise("vertex_create_buffer_from_buffer_ext: Illegal argument count");
    return;
  }
  const IBuffer* src = Buffer_Get(Arg_GetInt32(args, 0));
  if (!src) {
    Error_Raise("vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists");
    return;
  }
  const CVertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(Arg_GetInt32(args, 1)));
  if (!f) {
    Error_Raise("vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
    return;
  }
  const int64_t offset = Arg_GetInt64(args, 2);
  const int64_t count = Arg_GetInt64(args, 3);
  const int64_t bytes = count > 0 && count <= INT32_MAX ? count * f->vertexSize : -1;
  // The vertices must fit in 32 bits and come from inside the source (a wrap buffer reads on
  // from its start, but never more than its size).
  bool ok = bytes > 0 && bytes <= static_cast<int64_t>(kMaxBytes) && src->size > 0 && src->data;
  if (ok && src->type == buffer_wrap) ok = bytes <= src->size;
  else if (ok) ok = offset >= 0 && offset + bytes <= src->size;
  int32_t index = -1;
  if (ok) {
    std::vector<uint8_t> copy(static_cast<size_t>(bytes));
    if (src->type == buffer_wrap) {
      int64_t at = offset % src->size;
      if (at < 0) at += src->size;
      for (int64_t i = 0; i < bytes; ++i, at = at + 1 == src->size ? 0 : at + 1) copy[static_cast<size_t>(i)] = src->data[at];
    } else {
      std::memcpy(copy.data(), src->data + offset, static_cast<size_t>(bytes));
    }
    index = CreateFilled(copy.data(), static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes),
                         static_cast<int32_t>(count), static_cast<uint32_t>(f->id));
  }
  if (index < 0) {
    Error_Raise("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
    return;
  }
  SetNumber(result, index);
}

struct WriterPair {
  const char* name;
  TSLBuiltinFn validating;
  TSLBuiltinFn fast;
};
const WriterPair kWriters[] = {
    {"vertex_position", V_Position, Fast_Position},       {"vertex_position_3d", V_Position3d, Fast_Position3d},
    {"vertex_colour", V_Colour, Fast_Colour},             {"vertex_color", V_Colour, Fast_Colour},
    {"vertex_argb", V_Argb, Fast_Argb},                   {"vertex_texcoord", V_Texcoord, Fast_Texcoord},
    {"vertex_normal", V_Normal, Fast_Normal},             {"vertex_float1", V_Float1, Fast_Float1},
    {"vertex_float2", V_Float2, Fast_Float2},             {"vertex_float3", V_Float3, Fast_Float3},
    {"vertex_float4", V_Float4, Fast_Float4},             {"vertex_ubyte4", V_Ubyte4, Fast_Ubyte4},
    {"vertex_submit", V_Submit, Fast_Submit},             {"vertex_freeze", V_Freeze, Fast_Freeze},
};

}  // namespace

CVertexBuffer* VertexBuffer_Get(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(s_Buffers.size()) ? s_Buffers[static_cast<size_t>(index)] : nullptr;
}

int32_t VertexBuffer_Create(uint32_t capacity) {
  auto* vb = new CVertexBuffer;
  vb->capacity = capacity;
  vb->data = static_cast<uint8_t*>(std::calloc(capacity ? capacity : 1, 1));
  if (!vb->data) {
    delete vb;
    return -1;
  }
  for (size_t i = 0; i < s_Buffers.size(); ++i) {
    if (!s_Buffers[i]) {
      s_Buffers[i] = vb;
      return static_cast<int32_t>(i);
    }
  }
  const size_t first = s_Buffers.size();
  s_Buffers.resize(first ? first * 2 : 32, nullptr);
  s_Buffers[first] = vb;
  return static_cast<int32_t>(first);
}

int32_t VertexBuffer_Freeze(CVertexBuffer* vb) {
  const CVertexFormat* f = VertexFormat_Find(vb->contentsFormat);
  const int32_t count = f ? StoredVertices(vb, f->vertexSize) : 0;
  if (!f || count <= 0 || !DeviceVertexBuffer_Create(&vb->device, vb->contentsFormat, count, 0)) return -1;
  DeviceVertexBuffer_Upload(&vb->device, vb->data, static_cast<int32_t>(static_cast<uint32_t>(count) * f->vertexSize));
  vb->vertexCount = count;
  vb->frozen = true;
  // The vertices stay on the CPU side too: a lost device takes the GPU buffer, and the next
  // submission freezes them again from here.
  return 0;
}

void VertexBuffer_ReleaseAllDeviceBuffers() {
  for (CVertexBuffer* vb : s_Buffers)
    if (vb) VertexBuffer_ReleaseD3DBuffer(&vb->device);
}

void VertexBuffer_SelectWriters(bool validating) {
  for (const WriterPair& w : kWriters) Function_ReplaceByName(w.name, validating ? w.validating : w.fast);
}

void VertexBuffer_FreeAll() {
  for (CVertexBuffer*& vb : s_Buffers) {
    if (!vb) continue;
    std::free(vb->data);
    VertexBuffer_ReleaseD3DBuffer(&vb->device);
    delete vb;
    vb = nullptr;
  }
  s_Buffers.clear();
}

bool VertexBuffer_SeamGet(int32_t index, BufferVertexSource* out) {
  const CVertexBuffer* vb = VertexBuffer_Get(index);
  if (!vb) return false;
  const CVertexFormat* f = VertexFormat_Find(vb->contentsFormat);
  out->data = vb->frozen ? nullptr : vb->data;
  out->frozen = vb->frozen;
  out->vertexCount = vb->frozen ? vb->vertexCount : f ? StoredVertices(vb, f->vertexSize) : 0;
  out->formatId = vb->contentsFormat == kNone ? -1 : static_cast<int32_t>(vb->contentsFormat);
  return true;
}

bool VertexBuffer_SeamFormatSize(int32_t formatId, int32_t* bytes) {
  const CVertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(formatId));
  if (!f) return false;
  *bytes = f->vertexSize;
  return true;
}

void VertexBuffer_RegisterBuiltins() {
  Function_Add("vertex_create_buffer", V_CreateBuffer, 0);
  Function_Add("vertex_create_buffer_ext", V_CreateBufferExt, 1);
  Function_Add("vertex_delete_buffer", V_DeleteBuffer, 1);
  Function_Add("vertex_begin", V_Begin, 2);
  Function_Add("vertex_end", V_End, 1);
  Function_Add("vertex_position", V_Position, 3);
  Function_Add("vertex_position_3d", V_Position3d, 4);
  Function_Add("vertex_colour", V_Colour, 3);
  Function_Add("vertex_color", V_Colour, 3);
  Function_Add("vertex_argb", V_Argb, 2);
  Function_Add("vertex_texcoord", V_Texcoord, 3);
  Function_Add("vertex_normal", V_Normal, 4);
  Function_Add("vertex_float1", V_Float1, 2);
  Function_Add("vertex_float2", V_Float2, 3);
  Function_Add("vertex_float3", V_Float3, 4);
  Function_Add("vertex_float4", V_Float4, 5);
  Function_Add("vertex_ubyte4", V_Ubyte4, 5);
  Function_Add("vertex_submit", V_Submit, 3);
  Function_Add("vertex_freeze", V_Freeze, 1);
  Function_Add("vertex_get_number", V_GetNumber, 1);
  Function_Add("vertex_get_buffer_size", V_GetBufferSize, 1);
  Function_Add("vertex_create_buffer_from_buffer", V_CreateFromBuffer, 2);
  Function_Add("vertex_create_buffer_from_buffer_ext", V_CreateFromBufferExt, 4);
}
