// Asset tags: the tag-name map of canonical texts and the per-asset tag lists.
#include "engine/runner/datafile/tags.h"

#include <cstring>
#include <vector>

#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/platform/console.h"

TagsAssetNameFn g_TagsAssetName = nullptr;

namespace {

constexpr int32_t kStartCapacity = 128;
constexpr int32_t kResultStart = 256;

StrHashMap* s_Names = nullptr;    // text -> itself as the canonical text (the key)
IntHashMap* s_Assets = nullptr;   // asset key -> TagList*
std::vector<char*> s_OwnedTexts;  // canonical texts first seen at run time

void DeleteList(int32_t*, IntHashSlot* slot) {
  auto* list = static_cast<TagList*>(slot->value);
  if (!list) return;
  VN_FREE(list->items);
  delete list;
}

void EnsureMaps() {
  if (!s_Names) s_Names = StrHashMap_Create(kStartCapacity);
  if (!s_Assets) {
    s_Assets = IntHashMap_Create(kStartCapacity);
    s_Assets->deleteCallback = DeleteList;
  }
}

const char* Canonical(const char* text) {
  if (!s_Names || !text) return nullptr;
  StrHashSlot* slot = StrHashMap_Find(s_Names, text);
  return slot ? slot->key : nullptr;
}

// Enters text as its own canonical text unless an equal one is there; the canonical text.
const char* Enter(const char* text) {
  if (const char* known = Canonical(text)) return known;
  StrHashMap_Insert(s_Names, text, 0);
  return text;
}

TagList* FindList(int32_t key) {
  if (!s_Assets) return nullptr;
  IntHashSlot* slot = IntHashMap_Find(s_Assets, key);
  return slot ? static_cast<TagList*>(slot->value) : nullptr;
}

bool Holds(const TagList* list, const char* canonical) {
  for (int32_t i = 0; i < list->count; ++i)
    if (list->items[i] == canonical) return true;
  return false;
}

bool U32(const uint8_t* image, uint32_t size, uint64_t at, uint32_t* out) {
  *out = 0;  // a failed read leaves 0
  if (at > size || size - at < 4) return false;
  std::memcpy(out, image + at, 4);
  return true;
}

// A copy of the query texts, canonicalised without creating: the caller frees it.
const char** KnownTags(const char* const* texts, int32_t count, int32_t* known) {
  *known = 0;
  if (!texts || count <= 0) return nullptr;
  auto** copy = static_cast<const char**>(VN_ALLOC(size_t(count) * sizeof(const char*)));
  if (!copy) return nullptr;
  std::memcpy(copy, texts, size_t(count) * sizeof(const char*));
  *known = Tags_Canonicalise(copy, count, false);
  return copy;
}

bool ListHoldsAny(const TagList* list, const char* const* canonical, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (Holds(list, canonical[i])) return true;
  return false;
}

template <class T>
bool Append(T** items, int32_t* count, int32_t* capacity, T value) {
  if (*count == *capacity) {
    const int32_t grown = *capacity ? *capacity * 2 : kResultStart;
    T* bigger = static_cast<T*>(VN_REALLOC(*items, size_t(grown) * sizeof(T)));
    if (!bigger) return false;
    *items = bigger;
    *capacity = grown;
  }
  (*items)[(*count)++] = value;
  return true;
}

}  // namespace

void Tags_Free() {
  if (s_Assets) {
    for (int32_t s = 0; s < s_Assets->capacity; ++s) {
      IntHashSlot& slot = s_Assets->slots[s];
      if (slot.hash > 0) DeleteList(&slot.key, &slot);
    }
    IntHashMap_Delete(s_Assets);  // frees the slots without the callback
  }
  if (s_Names) StrHashMap_Delete(s_Names);
  s_Assets = nullptr;
  s_Names = nullptr;
  for (char* text : s_OwnedTexts) VN_FREE(text);
  s_OwnedTexts.clear();
}

bool Tags_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize) {
  Tags_Free();
  EnsureMaps();
  if (!image || payloadOffset > imageSize || payloadSize > imageSize - payloadOffset) return false;
  const uint64_t end = uint64_t{payloadOffset} + payloadSize;
  uint32_t version = 0, tagCount = 0;
  if (!U32(image, imageSize, payloadOffset, &version) || payloadSize < 4) return false;
  if (version != TAGS_VERSION) {
    g_DebugConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int32_t>(version), TAGS_VERSION);
    return false;
  }
  auto text = [&](uint32_t at) -> const char* {
    return at != 0 && at < imageSize ? reinterpret_cast<const char*>(image + at) : nullptr;
  };
  auto fail = [&]() {
    Tags_Free();
    EnsureMaps();
    return false;
  };
  uint64_t at = uint64_t{payloadOffset} + 4;
  if (at + 4 > end) return fail();
  U32(image, imageSize, at, &tagCount);
  at += 4;
  if (tagCount > (end - at) / 4) return fail();
  for (uint32_t i = 0; i < tagCount; ++i) {
    uint32_t offset;
    U32(image, imageSize, at + uint64_t{i} * 4, &offset);
    const char* tag = text(offset);
    if (!tag) return fail();
    if (StrHashSlot* slot = StrHashMap_Find(s_Names, tag)) {
      slot->key = tag;  // the later equal text becomes the canonical one
    } else {
      StrHashMap_Insert(s_Names, tag, 0);
    }
  }
  at += uint64_t{tagCount} * 4;
  uint32_t assetCount;
  if (at + 4 > end) return fail();
  U32(image, imageSize, at, &assetCount);
  at += 4;
  if (assetCount > (end - at) / 4) return fail();
  for (uint32_t a = 0; a < assetCount; ++a) {
    uint32_t record, key, n;
    U32(image, imageSize, at + uint64_t{a} * 4, &record);
    if (!U32(image, imageSize, record, &key) || !U32(image, imageSize, uint64_t{record} + 4, &n)) return fail();
    if (n > (imageSize - (uint64_t{record} + 8)) / 4) return fail();
    auto* list = new TagList{0, static_cast<int32_t>(n), nullptr};
    if (n) list->items = static_cast<const char**>(VN_ALLOC(size_t{n} * sizeof(const char*)));
    if (n && !list->items) {
      delete list;
      return fail();
    }
    IntHashMap_Insert(s_Assets, static_cast<int32_t>(key), list);  // an existing key is replaced
    for (uint32_t t = 0; t < n; ++t) {
      uint32_t offset;
      U32(image, imageSize, uint64_t{record} + 8 + uint64_t{t} * 4, &offset);
      const char* tag = text(offset);
      if (!tag) return fail();
      // The record's texts may sit at other offsets than the tag table's: queries compare
      // canonical texts by identity, so store those.
      const char* canonical = Enter(tag);
      if (!Holds(list, canonical)) list->items[list->count++] = canonical;
    }
  }
  return true;
}

int32_t Tags_Canonicalise(const char** texts, int32_t count, bool create) {
  if (!texts || count <= 0) return 0;
  if (create) EnsureMaps();
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* text = texts[i];
    const char* canonical = Canonical(text);
    if (!canonical && create && text && text[0]) {
      const size_t n = std::strlen(text) + 1;
      char* copy = static_cast<char*>(VN_ALLOC(n));
      if (!copy) continue;
      std::memcpy(copy, text, n);
      s_OwnedTexts.push_back(copy);
      StrHashMap_Insert(s_Names, copy, 0);
      canonical = copy;
    }
    if (canonical) texts[kept++] = canonical;
  }
  return kept;
}

bool Tags_AddTags(int32_t assetIndex, int32_t assetType, const char* const* texts, int32_t count) {
  if (assetIndex < 0) return false;
  EnsureMaps();
  const int32_t key = Tags_AssetKey(assetIndex, assetType);
  TagList* list = FindList(key);
  if (!list) {
    list = new TagList{0, 0, nullptr};
    IntHashMap_Insert(s_Assets, key, list);
  }
  if (!texts || count <= 0) return false;
  auto** canonical = static_cast<const char**>(VN_ALLOC(size_t(count) * sizeof(const char*)));
  if (!canonical) return false;
  std::memcpy(canonical, texts, size_t(count) * sizeof(const char*));
  const int32_t n = Tags_Canonicalise(canonical, count, true);
  const int32_t before = list->count;
  if (n > 0) {
    auto** grown = static_cast<const char**>(VN_ALLOC(size_t(list->count + n) * sizeof(const char*)));
    if (grown) {
      if (list->count) std::memcpy(grown, list->items, size_t(list->count) * sizeof(const char*));
      VN_FREE(list->items);
      list->items = grown;
      list->capacity = list->count + n;
      for (int32_t i = 0; i < n; ++i)
        if (!Holds(list, canonical[i])) list->items[list->count++] = canonical[i];
    }
  }
  VN_FREE(canonical);
  return list->count > before;
}

bool Tags_RemoveTags(int32_t assetIndex, int32_t assetType, const char* const* texts, int32_t count) {
  if (assetIndex < 0) return false;
  TagList* list = FindList(Tags_AssetKey(assetIndex, assetType));
  if (!list) return false;
  int32_t known = 0;
  const char** canonical = KnownTags(texts, count, &known);
  bool removed = false;
  for (int32_t i = 0; i < known; ++i) {
    for (int32_t j = 0; j < list->count; ++j) {
      if (list->items[j] != canonical[i]) continue;
      list->items[j] = list->items[--list->count];
      removed = true;
      break;
    }
  }
  VN_FREE(canonical);
  return removed;
}

bool Tags_ClearTags(int32_t assetIndex, int32_t assetType) {
  if (assetIndex < 0) return false;
  TagList* list = FindList(Tags_AssetKey(assetIndex, assetType));
  if (!list) return false;
  list->count = 0;
  return true;
}

const TagList* Tags_GetTags(int32_t assetIndex, int32_t assetType) {
  return FindList(Tags_AssetKey(assetIndex, assetType));
}

bool Tags_HasTags(int32_t assetIndex, int32_t assetType, const char* const* texts, int32_t count, bool all) {
  const TagList* list = FindList(Tags_AssetKey(assetIndex, assetType));
  if (!list) return false;
  int32_t known = 0;
  const char** canonical = KnownTags(texts, count, &known);
  bool result;
  if (all && known < count) {
    result = false;
  } else if (known == 0) {
    result = all;
  } else if (all) {
    result = true;
    for (int32_t i = 0; i < known && result; ++i) result = Holds(list, canonical[i]);
  } else {
    result = ListHoldsAny(list, canonical, known);
  }
  VN_FREE(canonical);
  return result;
}

const char** Tags_GetAssetsWithTags(const char* const* texts, int32_t count, int32_t* outCount) {
  *outCount = 0;
  int32_t known = 0;
  const char** canonical = KnownTags(texts, count, &known);
  if (known == 0 || !s_Assets) {
    VN_FREE(canonical);
    return nullptr;
  }
  const char** names = nullptr;
  int32_t capacity = 0;
  for (int32_t s = 0; s < s_Assets->capacity; ++s) {
    const IntHashSlot& slot = s_Assets->slots[s];
    if (slot.hash <= 0) continue;
    const auto* list = static_cast<const TagList*>(slot.value);
    if (!list || !ListHoldsAny(list, canonical, known)) continue;
    const int32_t type = static_cast<int32_t>(static_cast<uint32_t>(slot.key) >> 24);
    const char* name = g_TagsAssetName ? g_TagsAssetName(type, slot.key & 0xFFFFFF) : nullptr;
    if (!name) continue;
    if (!Append(&names, outCount, &capacity, name)) break;
  }
  VN_FREE(canonical);
  return names;
}

int32_t* Tags_GetAssetIdsWithTags(const char* const* texts, int32_t assetType, int32_t count, int32_t* outCount) {
  *outCount = 0;
  int32_t known = 0;
  const char** canonical = KnownTags(texts, count, &known);
  if (known == 0 || !s_Assets) {
    VN_FREE(canonical);
    return nullptr;
  }
  int32_t* ids = nullptr;
  int32_t capacity = 0;
  for (int32_t s = 0; s < s_Assets->capacity; ++s) {
    const IntHashSlot& slot = s_Assets->slots[s];
    if (slot.hash <= 0) continue;
    const auto* list = static_cast<const TagList*>(slot.value);
    const int32_t type = static_cast<int32_t>(static_cast<uint32_t>(slot.key) >> 24);
    if (assetType != -1 && type != assetType) continue;
    if (!list || !ListHoldsAny(list, canonical, known)) continue;
    if (!Append(&ids, outCount, &capacity, slot.key & 0xFFFFFF)) break;
  }
  VN_FREE(canonical);
  return ids;
}
