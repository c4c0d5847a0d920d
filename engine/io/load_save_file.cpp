// CLoadSaveFile: opening (with the byte-order mark), byte and text I/O, number reading and saving.
#include "engine/io/load_save_file.h"

#include <locale.h>
#include <stdlib.h>

#include <climits>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/io/file_access.h"
#include "engine/lib/buffer.h"

namespace {

constexpr int64_t kMaxData = INT32_MAX - 1;  // buffer sizes and positions are int32

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

bool IsSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Every character strtod can take: signs, digits, '.', exponent and hex letters, the words
// inf/infinity/nan and nan's "(chars)".
bool MayBeNumber(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
         c == '-' || c == '.' || c == '_' || c == '(' || c == ')';
}

bool HasLetter(const char* mode, char c) { return mode && std::strchr(mode, c) != nullptr; }

int64_t ByteCount(int64_t size, int64_t count) {
  if (size <= 0 || count <= 0) return 0;
  if (size > INT64_MAX / count) return INT64_MAX;
  return size * count;
}

}  // namespace

CLoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  const bool text = HasLetter(mode, 't');
  const bool append = HasLetter(mode, 'a');
  const bool writes = HasLetter(mode, 'w') || append || HasLetter(mode, '+');
  IBuffer* buffer = nullptr;
  if (HasLetter(mode, 'r') || append) {
    int64_t length = 0;
    void* block = LoadSave_ReadBundleFile(name, &length);
    if (!block) block = LoadSave_ReadSaveFile(name, &length);
    if (block && length > kMaxData) {  // too big to hold: treated as not found
      VN_FREE(block);
      block = nullptr;
    }
    if (block) {
      buffer = new Buffer_Standard(block, static_cast<int32_t>(length), buffer_grow, 1, true);
      buffer->usedSize = buffer->size;
      const uint8_t* d = buffer->data;
      if (text && length >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) buffer->position = 3;
      if (append) buffer->position = buffer->size;
    }
  }
  if (!buffer && !writes) return nullptr;
  char* path = nullptr;
  if (writes) {
    path = MemoryManager_StrDup(name);
    if (!path) {
      delete buffer;
      return nullptr;
    }
  }
  if (!buffer) buffer = new Buffer_Standard(0, buffer_grow, 1);
  auto* file = static_cast<CLoadSaveFile*>(VN_ALLOC(sizeof(CLoadSaveFile)));
  if (!file) {
    delete buffer;
    VN_FREE(path);
    return nullptr;
  }
  file->buffer = buffer;
  file->text = text;
  file->path = path;
  file->write = writes;
  return file;
}

bool LoadSaveFile_Close(CLoadSaveFile* file) {
  if (!file) return false;
  bool ok = true;
  if (file->path && file->write) {
    const IBuffer* b = file->buffer;
    ok = LoadSave_WriteSaveFile(file->path, b->data, static_cast<size_t>(b->usedSize));
  }
  VN_FREE(file->path);
  delete file->buffer;
  VN_FREE(file);
  return ok;
}

int64_t LoadSaveFile_Read(void* dst, int64_t size, int64_t count, CLoadSaveFile* file) {
  if (!file || !dst) return 0;
  const IBuffer* b = file->buffer;
  if (b->position >= b->size) return 0;
  int64_t n = ByteCount(size, count);
  const int64_t left = b->size - b->position;
  if (n > left) n = left;
  if (n <= 0) return 0;
  std::memcpy(dst, b->data + b->position, static_cast<size_t>(n));
  file->buffer->position += static_cast<int32_t>(n);
  return n;
}

int64_t LoadSaveFile_Write(const void* src, int64_t size, int64_t count, CLoadSaveFile* file) {
  if (!file || !src) return 0;
  IBuffer* b = file->buffer;
  const int64_t n = ByteCount(size, count);
  if (n <= 0) return 0;
  const int64_t at = b->position < 0 ? 0 : b->position;
  if (n > kMaxData - at) return 0;  // past the largest buffer: nothing is written
  const int64_t end = at + n;
  if (end > b->size) {
    if (!b->Resize(end) || b->size < end) return 0;  // the new bytes read as zero
  }
  std::memcpy(b->data + at, src, static_cast<size_t>(n));
  b->position = static_cast<int32_t>(end);
  if (b->usedSize < b->position) b->usedSize = b->position;
  return n;
}

int LoadSaveFile_ReadByte(CLoadSaveFile* file) {
  if (!file) return 0xFF;
  IBuffer* b = file->buffer;
  if (b->position >= b->size) {
    if (b->position < INT32_MAX) ++b->position;
    return 0xFF;
  }
  return b->data[b->position++];
}

int64_t LoadSaveFile_WriteText(CLoadSaveFile* file, const char* text) {
  if (!file || !text || !text[0]) return 0;
  int64_t written = 0;
  const char* run = text;  // bytes written unchanged since the last converted line feed
  for (const char* p = text; *p; ++p) {
    if (*p != '\n' || (p > text && p[-1] == '\r')) continue;
    const int64_t n = p - run;
    if (n && LoadSaveFile_Write(run, 1, n, file) != n) return written;
    written += n;
    if (LoadSaveFile_Write("\r\n", 1, 2, file) != 2) return written;
    written += 2;
    run = p + 1;
  }
  const int64_t n = static_cast<int64_t>(std::strlen(run));
  if (n) written += LoadSaveFile_Write(run, 1, n, file);
  return written;
}

int32_t LoadSaveFile_ReadReal(CLoadSaveFile* file, double* out) {
  *out = 0.0;
  if (!file) return 0;
  IBuffer* b = file->buffer;
  int64_t at = b->position < 0 ? 0 : b->position;
  while (at < b->size && IsSpace(b->data[at])) ++at;
  b->position = static_cast<int32_t>(at);
  int64_t stop = at;
  while (stop < b->size && MayBeNumber(b->data[stop])) ++stop;
  const size_t span = static_cast<size_t>(stop - at);
  if (span == 0) return 0;
  // strtod needs a terminated text; it gets the candidate characters and nothing past the data.
  char local[128];
  char* text = span < sizeof local ? local : static_cast<char*>(VN_ALLOC(span + 1));
  if (!text) return 0;
  std::memcpy(text, b->data + at, span);
  text[span] = '\0';
  char* end = text;
  const locale_t c = CLocale();
  const double v = c ? strtod_l(text, &end, c) : strtod(text, &end);
  const int32_t taken = static_cast<int32_t>(end - text);
  if (text != local) VN_FREE(text);
  if (taken > 0) {
    *out = v;
    b->position += taken;
  }
  return taken;
}

int32_t LoadSaveFile_Seek(CLoadSaveFile* file, int32_t offset, int32_t origin) {
  if (!file) return 0;
  IBuffer* b = file->buffer;
  switch (origin) {
    case 0:
      b->position = offset < 0 ? 0 : offset;
      break;
    case 1: {
      const int64_t p = static_cast<int64_t>(b->position) + offset;
      b->position = p < 0 ? 0 : (p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p));
      break;
    }
    case 2: {
      const int32_t back = offset < 0 ? 0 : offset;
      b->position = b->size - (back < b->size ? back : b->size);
      break;
    }
    default:
      break;
  }
  return b->position;
}

int32_t LoadSaveFile_Tell(const CLoadSaveFile* file) { return file ? file->buffer->position : 0; }

bool LoadSaveFile_AtEnd(const CLoadSaveFile* file) {
  return !file || file->buffer->position >= file->buffer->size;
}

bool LoadSaveFile_AtLineEnd(const CLoadSaveFile* file) {
  if (LoadSaveFile_AtEnd(file)) return true;
  const uint8_t c = file->buffer->data[file->buffer->position];
  return c == '\r' || c == '\n';
}
