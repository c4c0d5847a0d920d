// Support routines shared by the file, directory and system built-ins and the data-file loader.
#include "engine/io/support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/io/chunk_view.h"
#include "engine/io/file_access.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"

const VideoAdapterSeam* g_VideoAdapterSeam = nullptr;

namespace {

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// One row's fields by the quoting rules: a quote opens only at a field's start and closes only
// before a comma or the row's end; any other quote is taken in pairs along the row, the first
// dropped and the second kept.
std::vector<std::string> SplitRow(const char* row, size_t length) {
  std::vector<std::string> fields(1);
  bool quoted = false, pending = false, atStart = true;
  for (size_t i = 0; i < length; ++i) {
    const char c = row[i];
    if (c == ',' && !quoted) {
      fields.emplace_back();
      atStart = true;
      continue;
    }
    const bool wasStart = atStart;
    atStart = false;
    if (c != '"') {
      fields.back().push_back(c);
    } else if (wasStart && !quoted) {
      quoted = true;
    } else if (quoted && (i + 1 == length || row[i + 1] == ',')) {
      quoted = false;
    } else if (!pending) {
      pending = true;
    } else {
      pending = false;
      fields.back().push_back('"');
    }
  }
  return fields;
}

LanguageTable s_Languages{-1, 0, 0, nullptr, nullptr};

}  // namespace

int32_t CSV_LoadGridFromBytes(const char* data, int64_t size) {
  if (!data || size <= 0) return -1;
  const size_t length = strnlen(data, static_cast<size_t>(size));
  std::vector<std::pair<size_t, size_t>> rows;  // start, length
  for (size_t at = 0; at < length;) {
    while (at < length && IsLineBreak(data[at])) ++at;
    const size_t start = at;
    while (at < length && !IsLineBreak(data[at])) ++at;
    if (at > start) rows.emplace_back(start, at - start);
  }
  if (rows.empty()) return -1;
  const size_t width = SplitRow(data + rows[0].first, rows[0].second).size();
  if (width > INT32_MAX || rows.size() > INT32_MAX) return -1;
  DsMutexLock lock;
  if (!DsGrid_SizeFits(static_cast<int32_t>(width), static_cast<int32_t>(rows.size()))) return -1;
  const int32_t index = DsGrid_Create(static_cast<int32_t>(width), static_cast<int32_t>(rows.size()));
  CDS_Grid* grid = index >= 0 ? DsGrid_Find(index) : nullptr;
  if (!grid || grid->width != static_cast<int32_t>(width)) {
    if (grid) {
      int32_t n = 0;
      DsGrid_GetTable(&n)[index] = nullptr;
      delete grid;
    }
    return -1;
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string> fields = SplitRow(data + rows[r].first, rows[r].second);
    for (size_t c = 0; c < fields.size() && c < width; ++c) {
      RValue cell;
      RValueInitString(&cell, fields[c].c_str());
      grid->SetCell(static_cast<int32_t>(c), static_cast<int32_t>(r), &cell);
      RValueDestroy(&cell);
    }
  }
  return index;
}

int32_t CSV_LoadGrid(const char* name) {
  if (!name) return -1;
  int64_t size = 0;
  void* block = nullptr;
  if (LoadSave_SaveFileExists(name)) block = LoadSave_ReadSaveFile(name, &size);
  else if (LoadSave_BundleFileExists(name)) block = LoadSave_ReadBundleFile(name, &size);
  if (!block) return -1;
  const int32_t index = CSV_LoadGridFromBytes(static_cast<const char*>(block), size);
  VN_FREE(block);
  return index;
}

char* FileName_GetDir(const char* path, bool include) {
  const char* text = path ? path : "";
  const char* last = nullptr;
  for (const char* p = text; *p; ++p)
    if (*p == '\\' || *p == '/') last = p;
  size_t n = last ? static_cast<size_t>(last - text) + (include ? 1 : 0) : 0;
  char* out = static_cast<char*>(VN_ALLOC(n + 1));
  if (!out) return nullptr;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return out;
}

void Value_SetDirectoryText(RValue* value, const char* text) {
  std::string s = text ? text : "";
  if (!s.empty() && s.back() != '/' && s.back() != '\\') s.push_back('/');
  RValueSetString(value, s.c_str());
}

char* Env_GetVariableUtf8(const char* name) {
  if (!name) return nullptr;
  const char* v = std::getenv(name);
  return v ? MemoryManager_StrDup(v) : nullptr;
}

int32_t OS_CreateVideoAdapterInfoMap() {
  DsMutexLock lock;
  const int32_t index = DsMap_Create();
  if (index < 0) return -1;
  const VideoAdapterSeam* seam = g_VideoAdapterSeam;
  const char* renderer = seam && seam->renderer ? seam->renderer() : nullptr;
  const char* vendor = seam && seam->vendor ? seam->vendor() : nullptr;
  std::string description = vendor ? vendor : "";
  if (renderer && *renderer) {
    if (!description.empty()) description.push_back(' ');
    description.append(renderer);
  }
  DsMap_AddString(index, "video_adapter_description", description.c_str());
  for (const char* key : {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
                          "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                          "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"})
    DsMap_AddReal(index, key, 0);
  const struct {
    const char* key;
    void* (*get)();
  } pointers[] = {{"video_d3d11_device", seam ? seam->device : nullptr},
                  {"video_d3d11_context", seam ? seam->context : nullptr},
                  {"video_d3d11_swapchain", seam ? seam->swapchain : nullptr}};
  for (const auto& p : pointers) {
    RValue key, value;
    RValueInitString(&key, p.key);
    value.ptr = p.get ? p.get() : nullptr;
    value.flags = 0;
    value.kind = RVK_PTR;
    DsMap_AddChecked(index, &key, &value);
    RValueDestroy(&key);
  }
  return index;
}

void Language_Free() {
  if (s_Languages.languages)
    for (int32_t i = 0; i < s_Languages.languageCount; ++i) VN_FREE(s_Languages.languages[i].texts);
  VN_FREE(s_Languages.languages);
  VN_FREE(s_Languages.entryNames);
  s_Languages = LanguageTable{-1, 0, 0, nullptr, nullptr};
}

void Language_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size) {
  Language_Free();
  const ChunkView view = ChunkView::Of(image, imageSize, payload, size);
  int32_t languages = 0, entries = 0;
  if (!view.I32(view.begin + 4, &languages) || !view.I32(view.begin + 8, &entries)) return;
  if (languages <= 0 || entries <= 0) return;
  // 12 + 4E + 4L(E + 2) bytes must lie in the chunk, computed without overflow.
  uint64_t perLanguage = 0, words = 0, need = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(languages), static_cast<uint64_t>(entries) + 2, &perLanguage) ||
      __builtin_add_overflow(perLanguage, static_cast<uint64_t>(entries), &words) ||
      __builtin_mul_overflow(words, uint64_t{4}, &need) || __builtin_add_overflow(need, uint64_t{12}, &need) ||
      need > view.end - view.begin)
    return;
  auto text = [&](uint64_t at, const char** out) {
    uint32_t offset;
    return view.U32(at, &offset) && view.Text(offset, out);
  };
  LanguageTable t{0, languages, entries, nullptr, nullptr};
  t.entryNames = static_cast<const char**>(VN_ALLOC(sizeof(char*) * entries));
  t.languages = static_cast<LanguageRecord*>(VN_ALLOC(sizeof(LanguageRecord) * languages));
  bool ok = t.entryNames && t.languages;
  if (t.languages) std::memset(t.languages, 0, sizeof(LanguageRecord) * languages);
  for (int32_t e = 0; ok && e < entries; ++e) ok = text(view.begin + 12 + 4ull * e, &t.entryNames[e]);
  for (int32_t i = 0; ok && i < languages; ++i) {
    const uint64_t at = view.begin + 12 + 4ull * entries + 4ull * i * (entries + 2ull);
    LanguageRecord& r = t.languages[i];
    r.texts = static_cast<const char**>(VN_ALLOC(sizeof(char*) * entries));
    ok = r.texts && text(at, &r.name) && text(at + 4, &r.region);
    for (int32_t e = 0; ok && e < entries; ++e) ok = text(at + 8 + 4ull * e, &r.texts[e]);
  }
  s_Languages = t;
  if (!ok) Language_Free();
}

const LanguageTable& Language_Table() { return s_Languages; }

uint32_t NextPowerOfTwo(uint32_t n) {
  if (n == 0 || n > (1u << 31)) return 0;
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}
