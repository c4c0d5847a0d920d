// Buffer built-ins over whole ranges: files, digests, base64 and compression.
#include "engine/lib/buffer_whole_builtins.h"

#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_in_use.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/platform/console.h"

namespace {

void SetReal(RValue& result, double d) { RValueAssignReal(&result, d); }

IBuffer* BufferArg(const RValue* args, int n) {
  const int32_t index = Arg_GetInt32(args, n);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) Error_Raise("Illegal Buffer Index %d", index);
  return buffer;
}

// A buffer made here takes a slot only once it holds something; otherwise it goes.
int32_t Keep(IBuffer* buffer, bool worked) {
  if (!worked) {
    delete buffer;
    return -1;
  }
  return Buffer_Add(buffer);
}

// A new buffer over a block from Compress or Decompress, of the source's type and alignment.
void BufferFromBlock(RValue& result, const IBuffer* source, uint8_t* block, int32_t length) {
  if (!block) return;
  if (length <= 0) {
    VN_FREE(block);
    return;
  }
  const bool copies = source->type == buffer_fast;  // a fast buffer copies the bytes in
  SetReal(result, Buffer_CreateFromData(block, length, !copies, source->type, source->alignment));
  if (copies) VN_FREE(block);
}

}  // namespace

BUFFER_FILE_BUILTIN(F_BufferSave) {
  SetReal(result, 0);  // whether or not the file was written
  if (!Builtin_HasArgs(argc, 2)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  buffer->Save(Arg_GetString(args, 1), 0, -1);
}

BUFFER_FILE_BUILTIN(F_BufferSaveExt) {
  if (!Builtin_HasArgs(argc, 4)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const char* name = Arg_GetString(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  buffer->Save(name, offset, Arg_GetInt32(args, 3));
}

BUFFER_FILE_BUILTIN(F_BufferLoad) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  IBuffer* buffer = new Buffer_Standard();
  if (!buffer->Load(name, 0, -1, 0)) {
    g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
    delete buffer;
    return;
  }
  SetReal(result, Keep(buffer, true));
}

BUFFER_FILE_BUILTIN(F_BufferLoadExt) {
  if (!Builtin_HasArgs(argc, 3)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer || Buffer_RefuseInUse(buffer)) return;
  const char* name = Arg_GetString(args, 1);
  buffer->Load(name, 0, -1, Arg_GetInt32(args, 2));
}

BUFFER_FILE_BUILTIN(F_BufferLoadPartial) {
  if (!Builtin_HasArgs(argc, 5)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer || Buffer_RefuseInUse(buffer)) return;
  const char* name = Arg_GetString(args, 1);
  const int32_t srcOffset = Arg_GetInt32(args, 2);
  const int32_t count = Arg_GetInt32(args, 3);
  buffer->Load(name, srcOffset, count, Arg_GetInt32(args, 4));
}

#define RANGE_BUILTIN(fn, op)                       \
  BUFFER_FILE_BUILTIN(fn) {                              \
    if (!Builtin_HasArgs(argc, 3)) return;          \
    IBuffer* buffer = BufferArg(args, 0);           \
    if (!buffer) return;                            \
    const int32_t offset = Arg_GetInt32(args, 1);   \
    buffer->op(&result, offset, Arg_GetInt32(args, 2)); \
  }
RANGE_BUILTIN(F_BufferMd5, Md5)
RANGE_BUILTIN(F_BufferSha1, Sha1)
RANGE_BUILTIN(F_BufferCrc32, Crc32)
RANGE_BUILTIN(F_BufferBase64Encode, Base64Encode)
#undef RANGE_BUILTIN

BUFFER_FILE_BUILTIN(F_BufferBase64Decode) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* text = Arg_GetString(args, 0);
  IBuffer* buffer = new Buffer_Standard();
  const bool decoded = buffer->Base64Decode(text, 0, -1) != 0;
  SetReal(result, Keep(buffer, decoded));
}

BUFFER_FILE_BUILTIN(F_BufferBase64DecodeExt) {
  if (!Builtin_HasArgs(argc, 3)) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer || Buffer_RefuseInUse(buffer)) return;
  const char* text = Arg_GetString(args, 1);
  buffer->Base64Decode(text, Arg_GetInt32(args, 2), -1);
}

BUFFER_FILE_BUILTIN(F_BufferCompress) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 3)) return;
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (!buffer) {
    Error_Raise("Error in buffer_compress(): Illegal Buffer Index");
    return;
  }
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t count = Arg_GetInt32(args, 2);
  int32_t length = 0;
  uint8_t* block = buffer->Compress(offset, count, &length);
  BufferFromBlock(result, buffer, block, length);
}

BUFFER_FILE_BUILTIN(F_BufferDecompress) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (!buffer) {
    Error_Raise("Error in buffer_decompress(): Illegal Buffer Index");
    return;
  }
  int32_t length = 0;
  uint8_t* block = buffer->Decompress(&length);
  BufferFromBlock(result, buffer, block, length);
}
