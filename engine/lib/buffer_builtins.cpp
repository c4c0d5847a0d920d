// Buffer built-ins: argument checks and messages over the buffer table, its buffers and the
// graphics seam, and their registration in table order.
#include "engine/lib/buffer_builtins.h"

#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_graphics_seam.h"
#include "engine/lib/buffer_in_use.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/buffer_whole_builtins.h"
#include "engine/lib/builtin_arg_count.h"

const BufferGraphicsSeam* g_BufferGraphicsSeam = nullptr;

namespace {

#define BUFFER_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

void SetReal(RValue& result, double d) { RValueAssignReal(&result, d); }

// Holds the places of the built-ins the file layer provides (it sits above lib) until
// BufferFiles_Install puts them in.
BUFFER_BUILTIN(F_BufferNeedsFileLayer) {
  (void)argc;
  (void)args;
  Error_Raise("%s", "This function needs the file layer, which is not installed.");
}

void SetUndefined(RValue& result) {
  RValueDestroy(&result);
  result.v64 = 0;
  result.kind = RVK_UNDEFINED;
}

// Argument n as a buffer index; an index that names no buffer is raised.
IBuffer* BufferArg(const RValue* args, int n) {
  const int32_t index = Arg_GetInt32(args, n);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) Error_Raise("Illegal Buffer Index %d", index);
  return buffer;
}

// The lookups that never report: only these kinds are read as an index, and a text that is
// no number names no buffer.
IBuffer* QuietBufferArg(int argc, const RValue* args) {
  if (argc < 1) return nullptr;
  switch (RValueKindOf(&args[0])) {
    case RVK_NUMBER: case RVK_STRING: case RVK_INT32: case RVK_INT64: case RVK_BOOL: case RVK_REF:
      break;
    default:
      return nullptr;
  }
  const bool suppressed = g_ErrorsSuppressed, occurred = g_ErrorOccurred;
  g_ErrorsSuppressed = true;
  g_ErrorOccurred = false;
  const int32_t index = Arg_GetInt32(args, 0);
  const bool failed = g_ErrorOccurred;
  g_ErrorsSuppressed = suppressed;
  g_ErrorOccurred = occurred;
  return failed ? nullptr : Buffer_Get(index);
}

bool IsAlignment(int32_t alignment) { return alignment >= 1 && alignment <= BUFFER_MAX_ALIGNMENT; }

// A size that a buffer of that alignment can have.
bool FitsBuffer(int64_t size, int32_t alignment) {
  const int64_t limit = INT32_MAX - static_cast<int64_t>(Buffer_EffectiveAlignment(alignment));
  return size >= 0 && size <= limit;
}

// ---- Table entries and typed access ----

BUFFER_BUILTIN(F_BufferCreate) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 3)) return;
  const int32_t size = Arg_GetInt32(args, 0);
  const int32_t type = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  if (size < 0) {
    Error_Raise("buffer_create: Illegal size %d", size);
    return;
  }
  if (!IsAlignment(alignment)) {
    Error_Raise("buffer_create: Illegal alignment size %d", alignment);
    return;
  }
  if (!FitsBuffer(size, alignment)) {  // the block would not be addressable by int32 offsets
    Error_Raise("buffer_create: Illegal size %d", size);
    return;
  }
  SetReal(result, Buffer_Create(size, type, alignment));
}

BUFFER_BUILTIN(F_BufferDelete) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t index = Arg_GetInt32(args, 0);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return;  // deleting twice is harmless
  if (buffer->userCount > 0) {
    Error_Raise("Cannot delete buffer, it's in use by %d others", buffer->userCount);
    return;
  }
  Buffer_DestroyIndex(index);
}

BUFFER_BUILTIN(F_BufferWrite) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 3)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const int32_t type = Arg_GetInt32(args, 1);
  if (buffer->userCount > 0 && buffer->type == buffer_grow) {
    int64_t n = Buffer_TypeSize(type);
    if (n == 0) n = static_cast<int64_t>(std::strlen(Arg_GetString(args, 2))) + 1;  // a text and its zero
    const int64_t align = buffer->alignment > 0 ? buffer->alignment : 1;
    const int64_t at = (static_cast<int64_t>(buffer->position) + align - 1) / align * align;
    if (Buffer_RefuseGrowthInUse(buffer, at, n)) return;
  }
  SetReal(result, buffer->Write(type, &args[2]));
}

BUFFER_BUILTIN(F_BufferRead) {
  SetReal(result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const int32_t type = Arg_GetInt32(args, 1);
  const int rc = buffer->Read(type, &result);
  // Only a read past the end leaves -3; a bad type is answered with 0 and no report.
  if (rc != BUFFER_OK && RValueKindOf(&result) == RVK_NUMBER && result.val == -3.0) {
    SetReal(result, 0);
    Error_Raise("Attempting to read from outside the buffer, returning 0");
  }
}

BUFFER_BUILTIN(F_BufferPoke) {
  if (!Builtin_HasArgs(argc, 4)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t type = Arg_GetInt32(args, 2);
  buffer->Poke(offset, type, &args[3]);
}

BUFFER_BUILTIN(F_BufferPeek) {
  SetUndefined(result);  // out of range it stays so
  if (!Builtin_HasArgs(argc, 3)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t type = Arg_GetInt32(args, 2);
  buffer->Peek(offset, type, &result);
}

BUFFER_BUILTIN(F_BufferSeek) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 3)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const int32_t origin = Arg_GetInt32(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  SetReal(result, buffer->Seek(origin, offset));
}

BUFFER_BUILTIN(F_BufferCopy) {
  SetReal(result, 0);
  if (!Builtin_HasArgs(argc, 5)) return;
  const int32_t sourceIndex = Arg_GetInt32(args, 0);
  IBuffer* source = Buffer_Get(sourceIndex);
  if (!source) {
    Error_Raise("Illegal Source Buffer Index %d", sourceIndex);
    return;
  }
  const int32_t sourceOffset = Arg_GetInt32(args, 1);
  const int32_t size = Arg_GetInt32(args, 2);
  const int32_t destIndex = Arg_GetInt32(args, 3);
  IBuffer* dest = Buffer_Get(destIndex);
  if (!dest) {
    Error_Raise("Illegal Destination Buffer Index %d", destIndex);
    return;
  }
  if (dest == source) {
    Error_Raise("Source and Destination buffers can't be the same");
    return;
  }
  if (Buffer_RefuseInUse(dest)) return;
  source->CopyTo(sourceOffset, size, dest, Arg_GetInt32(args, 4));
}

BUFFER_BUILTIN(F_BufferExists) {
  RValueAssignBool(&result, QuietBufferArg(argc, args) != nullptr);
}

BUFFER_BUILTIN(F_BufferGetType) {
  SetReal(result, -1);
  if (IBuffer* buffer = QuietBufferArg(argc, args)) SetReal(result, buffer->type);
}

BUFFER_BUILTIN(F_BufferGetAlignment) {
  SetReal(result, -1);
  if (IBuffer* buffer = QuietBufferArg(argc, args)) SetReal(result, buffer->alignment);
}

// The value at every multiple of the alignment in the range, zero bytes between.
BUFFER_BUILTIN(F_BufferFill) {
  if (!Builtin_HasArgs(argc, 5)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t type = Arg_GetInt32(args, 2);
  const int32_t size = Arg_GetInt32(args, 4);
  if (Buffer_RefuseGrowthInUse(buffer, offset, size)) return;
  buffer->Fill(offset, size, type, &args[3], -1, true);
}

BUFFER_BUILTIN(F_BufferGetSize) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (IBuffer* buffer = BufferArg(args, 0)) SetReal(result, buffer->size);
}

BUFFER_BUILTIN(F_BufferTell) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (IBuffer* buffer = BufferArg(args, 0)) SetReal(result, buffer->position);
}

// The size is read whole: a huge number must not wrap to a smaller one that would pass.
BUFFER_BUILTIN(F_BufferResize) {
  if (!Builtin_HasArgs(argc, 2)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const int64_t size = Arg_GetInt64(args, 1);
  if (size < 0 || size > buffer->MaxSize()) {
    Error_Raise("buffer_resize: Illegal size %lld", static_cast<long long>(size));
    return;
  }
  if (Buffer_RefuseInUse(buffer)) return;
  buffer->Resize(size);  // a failed allocation was reported and leaves the buffer as it was
}

BUFFER_BUILTIN(F_BufferSizeof) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetReal(result, Buffer_TypeSize(Arg_GetInt32(args, 0)));
}

// The only way a script obtains a raw address: it is handed on to extensions, which write
// through it. It is valid until the buffer is resized or deleted.
BUFFER_BUILTIN(F_BufferGetAddress) {
  RValueDestroy(&result);
  result.ptr = nullptr;
  result.kind = RVK_PTR;
  result.flags &= ~RVF_OWNS_POINTEE;  // the bytes belong to the buffer
  if (!Builtin_HasArgs(argc, 1)) return;
  if (IBuffer* buffer = BufferArg(args, 0)) result.ptr = buffer->data;
}

BUFFER_BUILTIN(F_BufferSetUsedSize) {
  if (!Builtin_HasArgs(argc, 2)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const int32_t size = Arg_GetInt32(args, 1);
  if (size < 0) {
    Error_Raise("Illegal size passed to buffer_set_used_size %d", size);
    return;
  }
  buffer->MarkUsed(size);  // raised up to the buffer's size, never lowered
}

// ---- Surfaces ----

bool SurfaceExists(int32_t surface) {
  const BufferGraphicsSeam* seam = g_BufferGraphicsSeam;
  return seam && seam->surfaceExists && seam->surfaceExists(surface);
}

// The buffer and an existing surface, or null after the report.
IBuffer* SurfaceArgs(const RValue* args, int32_t* surface) {
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return nullptr;
  *surface = Arg_GetInt32(args, 1);
  if (!SurfaceExists(*surface)) {
    Error_Raise("surface does not exist %d", *surface);
    return nullptr;
  }
  return buffer;
}

// The pixels are appended from the offset on.
BUFFER_BUILTIN(F_BufferGetSurface) {
  if (!Builtin_HasArgs(argc, 3)) return;
  int32_t surface = -1;
  IBuffer* buffer = SurfaceArgs(args, &surface);
  if (!buffer || Buffer_RefuseInUse(buffer)) return;
  buffer->Seek(0, Arg_GetInt32(args, 2));
  buffer->GetSurface(surface);
}

BUFFER_BUILTIN(F_BufferSetSurface) {
  if (!Builtin_HasArgs(argc, 3)) return;
  int32_t surface = -1;
  IBuffer* buffer = SurfaceArgs(args, &surface);
  if (!buffer) return;
  buffer->SetSurface(surface, Arg_GetInt32(args, 2));
}

// ---- Vertex buffers ----

bool VertexBufferGet(int32_t index, BufferVertexSource* out) {
  const BufferGraphicsSeam* seam = g_BufferGraphicsSeam;
  return seam && seam->vertexBufferGet && seam->vertexBufferGet(index, out);
}

// The size of one vertex; false for no format (or a size no vertex can have).
bool VertexSize(int32_t formatId, int64_t* bytes) {
  const BufferGraphicsSeam* seam = g_BufferGraphicsSeam;
  int32_t size = 0;
  if (!seam || !seam->vertexFormatSize || !seam->vertexFormatSize(formatId, &size) || size < 0)
    return false;
  *bytes = size;
  return true;
}

// The messages of one built-in, in the order its checks run.
struct VertexMessages {
  const char* missing;
  const char* frozen;
  const char* empty;
  const char* alignment;
  const char* count;
  const char* start;
  const char* format;
};

// The vertex buffer of argument 0 that passes the checks all three built-ins make first.
bool UsableVertexBuffer(const RValue* args, const VertexMessages& m, BufferVertexSource* vb) {
  if (!VertexBufferGet(Arg_GetInt32(args, 0), vb)) {
    Error_Raise("%s", m.missing);
    return false;
  }
  if (vb->frozen) {
    Error_Raise("%s", m.frozen);
    return false;
  }
  if (vb->vertexCount <= 0 || vb->formatId == -1 || !vb->data) {
    Error_Raise("%s", m.empty);
    return false;
  }
  return true;
}

// Checks a range of vertices and cuts its count to the vertices there are.
bool VertexRange(const BufferVertexSource& vb, int32_t start, int32_t* count,
                 const VertexMessages& m) {
  if (*count <= 0) {
    Error_Raise("%s", m.count);
    return false;
  }
  if (start < 0 || start >= vb.vertexCount) {
    Error_Raise("%s", m.start);
    return false;
  }
  if (*count > vb.vertexCount - start) *count = vb.vertexCount - start;
  return true;
}

// A new buffer holding the bytes of count vertices from start: its index, or -1 after a report.
int32_t BufferFromVertices(const BufferVertexSource& vb, int64_t vertexSize, int32_t start,
                           int32_t count, int32_t type, int32_t alignment, RValue& result) {
  const int64_t n = vertexSize * count;
  int32_t index = -1;
  if (FitsBuffer(n, alignment)) {
    index = Buffer_Create(static_cast<int32_t>(n), type, alignment);
    SetReal(result, index);
  }
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    Error_Raise("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return -1;
  }
  Buffer_CopyBytesIn(buffer, vb.data + vertexSize * start, static_cast<int32_t>(n), 0, -1, 0,
                     false, false, false);
  return index;
}

const VertexMessages kCreateMessages = {
    "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
    "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
    "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.",
    "buffer_create_from_vertex_buffer: Illegal alignment size",
    nullptr,
    nullptr,
    "buffer_create_from_vertex_buffer: vertex format is invalid.",
};

const VertexMessages kCreateExtMessages = {
    "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
    "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
    "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer.",
    "buffer_create_from_vertex_buffer_ext: Illegal alignment size",
    "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.",
    "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.",
    "buffer_create_from_vertex_buffer_ext: vertex format is invalid.",
};

const VertexMessages kCopyMessages = {
    "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
    "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
    "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.",
    nullptr,
    "buffer_copy_from_vertex_buffer: Specified number of verts invalid.",
    "buffer_copy_from_vertex_buffer: Specified start vertex out of range.",
    "buffer_copy_from_vertex_buffer: vertex format is invalid.",
};

BUFFER_BUILTIN(F_BufferCreateFromVertexBuffer) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 3)) return;
  const VertexMessages& m = kCreateMessages;
  BufferVertexSource vb;
  if (!UsableVertexBuffer(args, m, &vb)) return;
  const int32_t type = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  if (!IsAlignment(alignment)) {
    Error_Raise("%s", m.alignment);
    return;
  }
  int64_t vertexSize = 0;
  if (!VertexSize(vb.formatId, &vertexSize)) {  // a format id that names no format
    Error_Raise("%s", m.format);
    return;
  }
  BufferFromVertices(vb, vertexSize, 0, vb.vertexCount, type, alignment, result);
}

BUFFER_BUILTIN(F_BufferCreateFromVertexBufferExt) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 5)) return;
  const VertexMessages& m = kCreateExtMessages;
  BufferVertexSource vb;
  if (!UsableVertexBuffer(args, m, &vb)) return;
  const int32_t type = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  const int32_t start = Arg_GetInt32(args, 3);
  int32_t count = Arg_GetInt32(args, 4);
  if (!IsAlignment(alignment)) {
    Error_Raise("%s", m.alignment);
    return;
  }
  if (!VertexRange(vb, start, &count, m)) return;
  int64_t vertexSize = 0;
  if (!VertexSize(vb.formatId, &vertexSize)) {
    Error_Raise("%s", m.format);
    return;
  }
  BufferFromVertices(vb, vertexSize, start, count, type, alignment, result);
}

// The destination's position does not move.
BUFFER_BUILTIN(F_BufferCopyFromVertexBuffer) {
  if (!Builtin_HasArgs(argc, 5)) return;
  const VertexMessages& m = kCopyMessages;
  BufferVertexSource vb;
  if (!UsableVertexBuffer(args, m, &vb)) return;
  const int32_t start = Arg_GetInt32(args, 1);
  int32_t count = Arg_GetInt32(args, 2);
  if (!VertexRange(vb, start, &count, m)) return;
  int64_t vertexSize = 0;
  if (!VertexSize(vb.formatId, &vertexSize)) {
    Error_Raise("%s", m.format);
    return;
  }
  const int64_t n = vertexSize * count;
  if (n > INT32_MAX) {  // more bytes than any buffer holds
    Error_Raise("%s", m.count);
    return;
  }
  IBuffer* dest = Buffer_Get(Arg_GetInt32(args, 3));
  if (!dest) {
    Error_Raise("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    return;
  }
  if (Buffer_RefuseInUse(dest)) return;
  const bool mayGrow = dest->type == buffer_grow || dest->size == 0;
  Buffer_CopyBytesIn(dest, vb.data + vertexSize * start, static_cast<int32_t>(n), 0,
                     static_cast<int32_t>(n), Arg_GetInt32(args, 4), mayGrow,
                     dest->type == buffer_wrap, false);
}

#undef BUFFER_BUILTIN

struct BufferEntry {
  const char* name;
  TSLBuiltinFn function;
  int argumentCount;  // as registered; a call passes its own count
};

// The order is the table order compiled code was built against: entries are only ever
// inserted at their places here, never appended elsewhere.
const BufferEntry kEntries[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferNeedsFileLayer, 4},
    {"buffer_load_async", F_BufferNeedsFileLayer, 4},
    {"buffer_async_group_begin", F_BufferNeedsFileLayer, 1},
    {"buffer_async_group_end", F_BufferNeedsFileLayer, 0},
    {"buffer_async_group_option", F_BufferNeedsFileLayer, 2},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_exists", F_BufferExists, 1},
    {"buffer_get_type", F_BufferGetType, 1},
    {"buffer_get_alignment", F_BufferGetAlignment, 1},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMd5, 3},
    {"buffer_sha1", F_BufferSha1, 3},
    {"buffer_crc32", F_BufferCrc32, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 3},
    {"buffer_set_surface", F_BufferSetSurface, 3},
    {"buffer_set_used_size", F_BufferSetUsedSize, 2},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    {"buffer_compress", F_BufferCompress, 3},
    {"buffer_decompress", F_BufferDecompress, 1},
};

}  // namespace

void Buffer_RegisterFunctions() {
  Buffer_GetMutex();
  Buffer_GetAllocMutex();
  for (const BufferEntry& e : kEntries) Function_Add(e.name, e.function, e.argumentCount);
}
