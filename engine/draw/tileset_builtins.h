// The tileset query built-ins: the texture reference and texture coordinates of a tileset's
// image. The layer and tilemap family registers them with its own built-ins.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"

class KXObjectBase;
struct TPageEntry;

void F_TilesetGetUvs(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
void F_TilesetGetTexture(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
// Adds both to the built-in table (one argument each).
void Tileset_RegisterBuiltins();

// The eight texture coordinates and offsets of a page entry: left, top, right and bottom in the
// texture (single precision), target x and y, and the source-to-untrimmed size ratios; the
// default [0, 0, 1, 1, 0, 0, 1, 1] without an entry or a texture.
void PageEntry_Uvs(const TPageEntry* entry, double out[8]);
