// Buffer built-ins over whole ranges and asynchronous files, entered in the family's table by
// Buffer_RegisterFunctions.
#pragma once

struct RValue;
class KXObjectBase;

#define BUFFER_FILE_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, [[maybe_unused]] int argc, \
            [[maybe_unused]] RValue* args)

BUFFER_FILE_BUILTIN(F_BufferSave);
BUFFER_FILE_BUILTIN(F_BufferSaveExt);
BUFFER_FILE_BUILTIN(F_BufferLoad);
BUFFER_FILE_BUILTIN(F_BufferLoadExt);
BUFFER_FILE_BUILTIN(F_BufferLoadPartial);
BUFFER_FILE_BUILTIN(F_BufferMd5);
BUFFER_FILE_BUILTIN(F_BufferSha1);
BUFFER_FILE_BUILTIN(F_BufferCrc32);
BUFFER_FILE_BUILTIN(F_BufferBase64Encode);
BUFFER_FILE_BUILTIN(F_BufferBase64Decode);
BUFFER_FILE_BUILTIN(F_BufferBase64DecodeExt);
BUFFER_FILE_BUILTIN(F_BufferCompress);
BUFFER_FILE_BUILTIN(F_BufferDecompress);
