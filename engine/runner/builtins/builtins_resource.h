// The resource built-ins: asset lookup by name and kind, script calls by number, and the
// object, room, path, timeline and tag families.
#pragma once
#include <cstdint>

// Asset-kind codes, as asset_get_type answers them and the tag built-ins take them.
enum AssetKind : int32_t {
  ASSET_NONE = -1,
  ASSET_OBJECT = 0,
  ASSET_SPRITE = 1,
  ASSET_SOUND = 2,
  ASSET_ROOM = 3,
  ASSET_BACKGROUND = 4,  // data of the older format
  ASSET_PATH = 5,
  ASSET_SCRIPT = 6,
  ASSET_FONT = 7,
  ASSET_TIMELINE = 8,
  ASSET_TILESET = 9,  // the background table, in data of the newer format
  ASSET_SHADER = 10,
  ASSET_SEQUENCE = 11,
  ASSET_ANIMCURVE = 12,
  ASSET_PARTICLE_SYSTEM = 13,
  ASSET_KIND_COUNT = 14,
};

// The lookups of a table that lives above the runner (sprites, sounds, backgrounds, fonts,
// shaders, sequences, curves, particle systems): its subsystem fills its entry. find answers
// the index of a name or -1; name answers an index's name or null.
struct AssetNameSeam {
  int32_t (*find)(const char* name);
  const char* (*name)(int32_t index);
};
extern AssetNameSeam g_AssetNameSeams[ASSET_KIND_COUNT];

// The first asset of that exact name, in the fixed table order; its kind into *kind. -1 (kind
// untouched) when no table has the name. A script answers 100000 + its index.
int32_t Asset_FindByName(const char* name, int32_t* kind);
// The name of asset index of that kind; null when there is none.
const char* Asset_GetNameByType(int32_t index, int32_t kind);

// Registers the family in its fixed order; the names marked newer-format only when the data
// file is of that format.
void InitResourceFunctions();
// The sprite layer's own entries of the family, put in place once the family is registered.
extern void (*g_ResourceSpriteFunctions)();
// The sequence and curve entries of the family, put in place the same way.
extern void (*g_ResourceSequenceFunctions)();
int32_t ResourceFunctions_Count();
int32_t ResourceFunctions_GatedCount();
const char* ResourceFunctions_Name(int32_t i);
bool ResourceFunctions_Gated(int32_t i);
