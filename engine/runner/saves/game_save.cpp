// game_save and game_load: the save file and buffer forms and the one queued load.
#include "engine/runner/saves/game_save.h"

#include <sys/stat.h>

#include <climits>
#include <memory>

#include "engine/core/memory_manager.h"
#include "engine/io/directories.h"
#include "engine/io/file_access.h"
#include "engine/io/file_system.h"
#include "engine/io/path_mapping.h"
#include "engine/io/path_text.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/saves/game_save_format.h"
#include "engine/runner/runner_services.h"

namespace {

constexpr int32_t kSaveBufferSize = 131072;
constexpr size_t kPathCapacity = 2048;

int32_t s_QueuedIndex = -1;  // the buffer the next frame step loads
int32_t s_OwnedIndex = -1;   // the buffer read from a file for it; -1 for a game's own buffer

void Warn(const char* text) {
  if (g_DebugConsole) g_DebugConsole->Output("%s", text);
}

// "Save game" and "Load game" are shown for generation 2 data unless the game is quiet.
void Show(const char* text) {
  if (Data_NewFormat() && !Data_GetHeader().quiet && g_DebugConsole) g_DebugConsole->Output("%s\n", text);
}

// Frees the file's buffer however the load ends, a raised error included.
class OwnedBuffer {
 public:
  explicit OwnedBuffer(int32_t index) : index_(index) {}
  ~OwnedBuffer() {
    if (index_ >= 0) Buffer_DestroyIndex(index_);
  }
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;

 private:
  int32_t index_;
};

// A mapped path that names a regular file a buffer can hold, inside dir and nowhere else.
bool Readable(const char* path, const char* dir) {
  if (!path[0] || !Path_RestIn(dir, path)) return false;
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= INT32_MAX - BUFFER_MAX_ALIGNMENT;
}

}  // namespace

void GameSave_ToFile(const char* name) {
  std::unique_ptr<IBuffer> buffer(new Buffer_Standard(kSaveBufferSize, buffer_grow, 1));
  const bool written = GameSave_Write(buffer.get());
  Show("Save game");
  if (!written) return;  // a save the buffer could not hold is not written at all
  LoadSave_WriteSaveFile(name, buffer->data, static_cast<size_t>(buffer->usedSize));
}

bool GameSave_ToBuffer(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return false;
  GameSave_Write(buffer);
  Show("Save game");
  return true;
}

void GameLoad_FromFile(const char* name) {
  if (!name) {
    Warn("WARNING: Game load failed, null filename passed\n");
    return;
  }
  char path[kPathCapacity];
  LoadSave_ResolveSavePath(path, sizeof path, name);
  if (!Readable(path, GetSaveDirectory())) {
    LoadSave_ResolveBundlePath(path, sizeof path, name);
    if (!Readable(path, GetProgramDirectory())) {
      if (g_DebugConsole) g_DebugConsole->Output("WARNING: Game load failed, %s not found\n", path);
      return;
    }
  }
  int64_t size = 0;
  void* block = File_ReadWhole(path, &size);
  if (!block || size > INT32_MAX - BUFFER_MAX_ALIGNMENT) {
    MemoryManager_Free(block);
    if (g_DebugConsole) g_DebugConsole->Output("WARNING: Game load failed, %s not found\n", path);
    return;
  }
  const int32_t index = Buffer_CreateFromData(block, static_cast<int32_t>(size), true, buffer_grow, 1);
  if (index < 0) return;  // no slot: the block went with the buffer
  if (s_OwnedIndex >= 0) {
    Warn("WARNING: Load game being ignored due to load game already queued\n");
    Buffer_DestroyIndex(index);
    return;
  }
  s_QueuedIndex = index;
  s_OwnedIndex = index;
  Show("Load game");
}

bool GameLoad_FromBuffer(int32_t index) {
  if (s_OwnedIndex >= 0) {
    Warn("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (!Buffer_Get(index)) {
    if (g_DebugConsole) g_DebugConsole->Output("WARNING: No buffer available for %d\n", index);
    return false;
  }
  // The index is kept, not the buffer: the game may delete its buffer before the load runs.
  s_QueuedIndex = index;
  Show("Load game");
  return true;
}

bool GameLoad_Perform() {
  if (s_QueuedIndex < 0) return false;
  const int32_t index = s_QueuedIndex;
  OwnedBuffer owned(s_OwnedIndex);
  s_QueuedIndex = -1;
  s_OwnedIndex = -1;
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return false;
  // Read through a fixed view of the same bytes from the start: a wrapping buffer would
  // otherwise feed its bytes round and round.
  IBuffer view(buffer->data, buffer->size, buffer_fixed, buffer->alignment, false);
  SavedGame game;
  if (!GameSave_Read(&view, &game)) return false;
  if (!game.rooms.empty() && !GameSave_World()) return false;
  const bool applied = GameSave_Apply(&view, game);
  buffer->position = view.position;
  if (applied) RUNNER_SERVICE(setRenderSizeForRoom);
  return applied;
}

bool GameLoad_IsQueued() { return s_OwnedIndex >= 0; }

void GameLoad_Clear() {
  if (s_OwnedIndex >= 0) Buffer_DestroyIndex(s_OwnedIndex);
  s_OwnedIndex = -1;
  s_QueuedIndex = -1;
}
