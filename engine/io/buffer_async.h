// Asynchronous buffer saves and loads: named groups of files written or read by the request
// pass of a later frame, reported by the Save-Load event.
#pragma once
#include <cstdint>

#include "engine/io/async_requests.h"

struct RValue;
class KXObjectBase;

constexpr int32_t BUFFER_ASYNC_SAVE_LOAD_SUBTYPE = 72;
// A group's directory text and a file's path hold at most these many bytes.
constexpr int32_t BUFFER_ASYNC_DIRECTORY_MAX = 1023;
constexpr int32_t BUFFER_ASYNC_PATH_MAX = 2047;

// One queued save or load.
struct BufferAsyncEntry {
  BufferAsyncEntry* next;
  int32_t bufferIndex;  // the buffer a load writes into
  char* fileName;
  uint8_t* bytes;       // a save's copy of its bytes
  int32_t count;        // a save's byte count; a load's count from the file (negative: all)
  int32_t offset;       // a save's source offset; a load's destination offset
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncEntry* entries, const char* groupName, bool isSave,
                              bool fromGroup);
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;  // releases the entries and the group name

  BufferAsyncEntry* entries;  // newest first
  char* groupName;
  bool isSave;
  int32_t status = 1;  // 0 once any file failed
  int32_t error = 0;
  bool fromGroup;
};

// Makes the request of a group or single file; its id, or -1 when a load group mixes
// bundle and save-area files (then the entries are released and the error raised).
int32_t BufferAsync_Start(bool isSave, BufferAsyncEntry* entries, const char* groupName,
                          bool fromGroup);
// The step callback: every file once, then finished.
void BufferAsync_Step(HTTP_REQ_CONTEXT* request);
// The process callback: the async_load map {"id", "status", "error"}; answers 72.
int BufferAsync_Complete(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex);

// Group options: program-wide, kept across groups.
struct BufferAsyncOptions {
  char* subtitle;
  char* ps4TitleId;
  char* ps4Fingerprint;
  char* ps5TitleId;
  char* ps5Fingerprint;
  char* slotTitle;
  bool showDialog;
  int32_t savePadIndex;
  int32_t saveSlotSize;
  int32_t vitaOutOfSpaceMessage;
  int32_t accountIndex;
  int32_t psCreateBackup;
  bool ps5NoSpaceDialog;
  bool ps5RetrySaveWhenNoSpace;
};
const BufferAsyncOptions* BufferAsync_Options();
// The open group's name, or null.
const char* BufferAsync_OpenGroup();
// Gives the buffers their files: buffer_save and buffer_load reach the save area and the
// bundle, and the asynchronous built-ins take the places Buffer_RegisterFunctions keeps for
// them (run it after that; before, only the file side is set).
void BufferFiles_Install();

#define BUFFER_ASYNC_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)
BUFFER_ASYNC_BUILTIN(F_BufferSaveAsync);
BUFFER_ASYNC_BUILTIN(F_BufferLoadAsync);
BUFFER_ASYNC_BUILTIN(F_BufferAsyncGroupBegin);
BUFFER_ASYNC_BUILTIN(F_BufferAsyncGroupEnd);
BUFFER_ASYNC_BUILTIN(F_BufferAsyncGroupOption);
#undef BUFFER_ASYNC_BUILTIN

// Forgets the open group, the pending entries and the kept options (at game end, and tests).
void BufferAsync_Reset();
