// tileset_get_uvs and tileset_get_texture.
#include "engine/draw/tileset_builtins.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/draw/background.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_table.h"
#include "engine/lib/array_support.h"

namespace {

constexpr char kNoBackground[] = "Trying to get texture from non-existing background.";

// The tileset the first argument names; raises the message when there is none.
CBackground* Tileset(int argc, RValue* args) {
  const int32_t index = argc > 0 ? Arg_GetInt32(args, 0) : -1;
  if (!Background_Exists(index)) {
    Error_Raise(kNoBackground);
    return nullptr;
  }
  return Background_Get(index);
}

}  // namespace

void PageEntry_Uvs(const TPageEntry* entry, double out[8]) {
  const double defaults[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  std::memcpy(out, defaults, sizeof defaults);
  if (!entry) return;
  TPageEntry e;
  std::memcpy(&e, entry, sizeof e);
  const CTexture* t = GR_Texture_Get(e.tp);
  if (!t || t->physicalWidth <= 0 || t->physicalHeight <= 0) return;
  const float pw = t->physicalWidth, ph = t->physicalHeight;
  out[0] = static_cast<float>(e.x) / pw;
  out[1] = static_cast<float>(e.y) / ph;
  out[2] = static_cast<float>(e.x + e.cropWidth) / pw;
  out[3] = static_cast<float>(e.y + e.cropHeight) / ph;
  out[4] = e.xOffset;
  out[5] = e.yOffset;
  out[6] = e.originalWidth ? static_cast<double>(e.w) / e.originalWidth : 1;
  out[7] = e.originalHeight ? static_cast<double>(e.h) / e.originalHeight : 1;
}

void F_TilesetGetUvs(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  CBackground* b = Tileset(argc, args);
  if (!b) return;
  double uv[8];
  PageEntry_Uvs(b->pageEntry, uv);
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!Array_SetLength(a, 8)) return;
  for (int32_t i = 0; i < 8; ++i) RValueFromReal(&a->items[i], uv[i]);
}

void F_TilesetGetTexture(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  CBackground* b = Tileset(argc, args);
  if (!b) return;
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_PTR;
  result.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(TextureHandle_FromEntry(b->pageEntry)));
}

// Whoever registers the layer family calls this too; the names go in once.
void Tileset_RegisterBuiltins() {
  if (Function_FindBuiltIn("tileset_get_uvs") < 0) Function_Add("tileset_get_uvs", F_TilesetGetUvs, 1);
  if (Function_FindBuiltIn("tileset_get_texture") < 0) Function_Add("tileset_get_texture", F_TilesetGetTexture, 1);
}
