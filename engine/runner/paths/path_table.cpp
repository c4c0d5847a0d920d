// The path table: paths by slot with their names, the PATH chunk reader, and script-made paths.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/io/chunk_view.h"
#include "engine/runner/paths/path.h"

namespace {

// Parallel arrays; a null path is a free slot. Slots are never reused.
std::vector<CPath*> s_Paths;
std::vector<char*> s_Names;

char* CopyName(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(VN_ALLOC(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

int32_t Length() { return static_cast<int32_t>(s_Paths.size()); }

// One more slot named "__newpath<index>"; the capacity grows by half, or to the count plus 10.
int32_t AppendSlot(bool exactGrowth) {
  const int32_t index = Length();
  const size_t need = s_Paths.size() + 1;
  if (need > s_Paths.capacity()) {
    size_t cap = need;
    if (!exactGrowth) {
      cap = s_Paths.capacity() * 3 / 2;
      if (cap < need) cap = need + 10;
    }
    s_Paths.reserve(cap);
    s_Names.reserve(cap);
  }
  char name[32];
  std::snprintf(name, sizeof name, "__newpath%d", index);
  s_Paths.push_back(new CPath());
  s_Names.push_back(CopyName(name));
  return index;
}

}  // namespace

CPath* Path_Find(int32_t index) {
  if (index < 0 || index >= Length()) return nullptr;
  return s_Paths[static_cast<size_t>(index)];
}

bool Path_Exists(int32_t index) { return Path_Find(index) != nullptr; }

int32_t Path_Add() { return AppendSlot(false); }

int32_t Path_Duplicate(int32_t index) {
  const CPath* source = Path_Find(index);
  if (!source) return -1;
  const int32_t copy = AppendSlot(true);
  s_Paths[static_cast<size_t>(copy)]->CopyFrom(source);
  return copy;
}

bool Path_Assign(int32_t target, int32_t source) {
  const CPath* from = Path_Find(source);
  if (!from || target < 0 || target >= Length()) return false;
  if (target == source) {
    Error_Raise("ERROR: Can not assign a path to itself!");
    return false;
  }
  CPath*& slot = s_Paths[static_cast<size_t>(target)];
  if (!slot) slot = new CPath();  // the slot's name stays as it was
  slot->CopyFrom(from);
  return true;
}

bool Path_Delete(int32_t index) {
  CPath* path = Path_Find(index);
  if (!path) return false;
  delete path;
  s_Paths[static_cast<size_t>(index)] = nullptr;
  VN_FREE(s_Names[static_cast<size_t>(index)]);
  s_Names[static_cast<size_t>(index)] = nullptr;
  return true;
}

const char* Path_GetName(int32_t index) {
  if (!Path_Find(index)) return "<undefined>";
  const char* name = s_Names[static_cast<size_t>(index)];
  return name ? name : "";
}

int32_t Path_FindByName(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < Length(); ++i)
    if (s_Paths[static_cast<size_t>(i)] && s_Names[static_cast<size_t>(i)] &&
        std::strcmp(s_Names[static_cast<size_t>(i)], name) == 0)
      return i;
  return -1;
}

int32_t Path_CountExisting() {
  int32_t n = 0;
  for (const CPath* p : s_Paths) n += p != nullptr;
  return n;
}

int32_t Path_TableLength() { return Length(); }

bool Path_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize) {
  Path_FreeAll();
  const ChunkView v = ChunkView::Of(image, imageSize, payloadOffset, payloadSize);
  uint32_t count = 0;
  if (!v.PointerList(v.begin, &count)) return false;
  s_Paths.assign(count, nullptr);
  s_Names.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    v.U32(uint64_t{v.begin} + 4 + uint64_t{i} * 4, &offset);
    if (offset == 0) continue;
    auto* path = new CPath();
    const char* name = nullptr;
    s_Paths[i] = path;
    if (!path->LoadFromRecord(image, imageSize, offset, v.begin, v.end, &name)) {
      Path_FreeAll();
      return false;
    }
    s_Names[i] = CopyName(name);
  }
  return true;
}

void Path_FreeAll() {
  for (CPath* p : s_Paths) delete p;
  for (char* n : s_Names) VN_FREE(n);
  std::vector<CPath*>().swap(s_Paths);
  std::vector<char*>().swap(s_Names);
}

void PathTable_Reset() { Path_FreeAll(); }
