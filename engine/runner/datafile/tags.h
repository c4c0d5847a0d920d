// Asset tags: the tag texts of every asset, kept once each and compared by their canonical text.
#pragma once
#include <cstdint>

// (asset type << 24) | (asset index & 0xFFFFFF)
inline int32_t Tags_AssetKey(int32_t assetIndex, int32_t assetType) {
  return static_cast<int32_t>((static_cast<uint32_t>(assetType) << 24) | (static_cast<uint32_t>(assetIndex) & 0xFFFFFFu));
}

struct TagList {
  int32_t count;
  int32_t capacity;
  const char** items;  // canonical texts, no duplicates
};

constexpr uint32_t TAGS_VERSION = 1;

// Builds both maps from the TAGS payload at payloadOffset of the image (followed by a NUL byte, as
// Data_Image is). False for an unknown
// version and for offsets or counts outside the image; both leave the maps empty. Every text
// an asset record names is entered as its canonical text, so lookups find it by identity.
bool Tags_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize);
// Drops every tag and list (at shutdown, and before another load).
void Tags_Free();

// Replaces each text by its canonical text, compacting the array; the new count. Unknown texts
// are dropped, or with create set (and non-empty) copied and added.
int32_t Tags_Canonicalise(const char** texts, int32_t count, bool create);

bool Tags_AddTags(int32_t assetIndex, int32_t assetType, const char* const* texts, int32_t count);
bool Tags_RemoveTags(int32_t assetIndex, int32_t assetType, const char* const* texts, int32_t count);
bool Tags_ClearTags(int32_t assetIndex, int32_t assetType);
const TagList* Tags_GetTags(int32_t assetIndex, int32_t assetType);  // null: no list
bool Tags_HasTags(int32_t assetIndex, int32_t assetType, const char* const* texts, int32_t count, bool all);

// The name of an asset as the asset built-ins give it; null when it has none.
using TagsAssetNameFn = const char* (*)(int32_t assetType, int32_t assetIndex);
extern TagsAssetNameFn g_TagsAssetName;
// Names (through g_TagsAssetName) or indices of the assets carrying any of the tags, each once,
// in map order; assetType -1 takes every type. Null with count 0 when no tag is known; the
// caller frees the array with VN_FREE.
const char** Tags_GetAssetsWithTags(const char* const* texts, int32_t count, int32_t* outCount);
int32_t* Tags_GetAssetIdsWithTags(const char* const* texts, int32_t assetType, int32_t count, int32_t* outCount);
