// Zip unpacking over libzip. Each entry is read by its index into a block that grows as bytes
// arrive, so a declared size is never trusted and a bomb stops at the limit.
#include "engine/io/zip_unpack.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/io/file_access.h"
#include "engine/platform/console.h"

int64_t g_ZipEntryLimit = int64_t{256} << 20;

bool Zip_SafeEntryName(const char* name, char* out, size_t capacity) {
  if (!name || !out || capacity == 0) return false;
  size_t n = std::strlen(name);
  if (n == 0 || n >= capacity) return false;
  for (size_t i = 0; i < n; ++i) out[i] = name[i] == '\\' ? '/' : name[i];
  out[n] = '\0';
  if (out[0] == '/') return false;
  if (std::strchr(out, ':')) return false;  // drive prefixes and stream names
  // No part may be "..": check each '/'-separated part.
  const char* part = out;
  while (true) {
    const char* end = std::strchr(part, '/');
    size_t len = end ? static_cast<size_t>(end - part) : std::strlen(part);
    if (len == 2 && part[0] == '.' && part[1] == '.') return false;
    if (!end) break;
    part = end + 1;
  }
  return true;
}

namespace {

bool IsSymbolicLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The entry's bytes, growing as they arrive; null when the read fails or passes the limit.
uint8_t* ReadEntry(zip_t* archive, zip_uint64_t index, int64_t* length) {
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return nullptr;
  int64_t capacity = 0, used = 0;
  uint8_t* block = nullptr;
  bool failed = false;
  uint8_t piece[0x4000];
  while (true) {
    zip_int64_t got = zip_fread(file, piece, sizeof piece);
    if (got < 0) {
      failed = true;
      break;
    }
    if (got == 0) break;
    if (used + got > g_ZipEntryLimit) {
      failed = true;
      break;
    }
    if (used + got > capacity) {
      int64_t grown = capacity ? capacity * 2 : 0x10000;
      while (grown < used + got) grown *= 2;
      if (grown > g_ZipEntryLimit) grown = g_ZipEntryLimit;
      auto* bigger = static_cast<uint8_t*>(VN_REALLOC(block, static_cast<size_t>(grown)));
      if (!bigger) {
        failed = true;
        break;
      }
      block = bigger;
      capacity = grown;
    }
    std::memcpy(block + used, piece, static_cast<size_t>(got));
    used += got;
  }
  zip_fclose(file);
  if (failed) {
    VN_FREE(block);
    return nullptr;
  }
  *length = used;
  return block;
}

int32_t UnpackOpen(zip_t* archive, const char* destination) {
  zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) count = 0;
  const char* dest = destination ? destination : "";
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* stored = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    char name[1024];
    if (!stored) continue;
    size_t storedLength = std::strlen(stored);
    if (storedLength == 0 || stored[storedLength - 1] == '/' || stored[storedLength - 1] == '\\')
      continue;  // a folder: its files create it
    if (!Zip_SafeEntryName(stored, name, sizeof name) || IsSymbolicLink(archive, index)) {
      g_DebugConsole->Output("UNZIP: skipped entry %s\n", stored);
      continue;
    }
    int64_t length = 0;
    uint8_t* bytes = ReadEntry(archive, index, &length);
    if (!bytes && length == 0) {
      // Either an empty file or a failed read; only the read failure is worth a line.
      zip_stat_t st;
      if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
          st.size != 0) {
        g_DebugConsole->Output("UNZIP: unable to read entry %s\n", stored);
      }
      continue;
    }
    char path[1024];
    int written = dest[0] ? std::snprintf(path, sizeof path, "%s/%s", dest, name)
                          : std::snprintf(path, sizeof path, "%s", name);
    if (written < 0 || static_cast<size_t>(written) >= sizeof path ||
        !LoadSave_WriteSaveFile(path, bytes, static_cast<size_t>(length))) {
      g_DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    VN_FREE(bytes);
  }
  return static_cast<int32_t>(count);
}

}  // namespace

int32_t Zip_Unpack(const char* archivePath, const char* destination) {
  int error = 0;
  zip_t* archive = archivePath ? zip_open(archivePath, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    g_DebugConsole->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
    return 0;
  }
  int32_t count = UnpackOpen(archive, destination);
  zip_discard(archive);
  return count;
}

int32_t Zip_UnpackMemory(const void* bytes, size_t size, const char* destination) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (source) zip_source_free(source);
    g_DebugConsole->Output("Unable to open archive for decompression\n");
    return 0;
  }
  int32_t count = UnpackOpen(archive, destination);
  zip_discard(archive);
  return count;
}
