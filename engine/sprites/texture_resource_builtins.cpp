// The texture and texture-group family of the resource built-ins: readiness, prefetch and
// flush of textures and groups, the group lists, group loads, the loader's mode and the
// texture debug level.
#include "engine/sprites/sprite_resource_builtins.h"

#include <vector>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/texture_groups.h"
#include "engine/gpu/texture_load_manager.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/lib/array_support.h"
#include "engine/platform/console.h"
#include "engine/sprites/sprite_table.h"

namespace {

#define TEXTURE_FN(name) \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self, [[maybe_unused]] KXObjectBase* other, \
            [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void SetNumber(RValue& result, double v) {
  RValueDestroy(&result);
  RValueFromReal(&result, v);
}

bool IsText(const RValue* args, int argc, int n) { return n < argc && RValueKindOf(&args[n]) == RVK_STRING; }

// The group a text argument names (its index into *index), with fn's message when none does.
TextureGroupRecord* GroupArg(const char* fn, const RValue* args, int32_t* index, const char* message) {
  const char* name = Arg_GetString(args, 0);
  TextureGroupRecord* g = TextureGroup_FindByName(name, index);
  if (!g) g_DebugConsole->Output(message, fn, name ? name : "");
  return g;
}

bool Ready(int32_t id) {
  const CTexture* t = GR_Texture_GetRecord(id);
  return t && t->inUse && !t->loadFailed && t->device && !t->borrowed && Texture_IsResident(t->device);
}

TEXTURE_FN(F_TextureIsReady) {
  SetNumber(result, 0);
  if (argc < 1) return;
  if (IsText(args, argc, 0)) {
    int32_t index = -1;
    const TextureGroupRecord* g = GroupArg("texture_is_ready", args, &index, "%s(): Texture group %s not found\n");
    if (!g) return;
    bool all = true;
    for (int32_t id : g->textures) all = all && Ready(id);
    SetNumber(result, all ? 1 : 0);
    return;
  }
  SetNumber(result, Ready(Arg_GetInt32(args, 0)) ? 1 : 0);
}

void PrefetchOne(int32_t id) {
  CTexture* t = GR_Texture_Get(id);
  if (!t || t->loadFailed) return;
  GR_D3D_PrefetchTexture(t->device);
  TextureGroup_UpdateStatus(t->group);
}

TEXTURE_FN(F_TexturePrefetch) {
  SetNumber(result, -1);
  if (argc < 1) return;
  if (IsText(args, argc, 0)) {
    int32_t index = -1;
    const TextureGroupRecord* g = GroupArg("texture_prefetch", args, &index, "%s(): Texture group %s not found\n");
    if (!g) return;
    for (int32_t id : g->textures)
      if (CTexture* t = GR_Texture_Get(id); t && !t->loadFailed) GR_D3D_PrefetchTexture(t->device);
    TextureGroup_UpdateStatus(index);
    return;
  }
  PrefetchOne(Arg_GetInt32(args, 0));
}

void FlushOne(int32_t id) {
  CTexture* t = GR_Texture_GetRecord(id);
  if (t && t->inUse && t->device && !t->borrowed) GR_D3D_ReleaseTexture(t->device);
  if (t) TextureGroup_UpdateStatus(t->group);
}

TEXTURE_FN(F_TextureFlush) {
  SetNumber(result, -1);
  if (argc < 1) return;
  VertexBuilder_Flush();  // no queued draw may name a released texture
  if (IsText(args, argc, 0)) {
    int32_t index = -1;
    const TextureGroupRecord* g = GroupArg("texture_flush", args, &index, "%s(): Texture group %s not found\n");
    if (!g) return;
    for (int32_t id : g->textures) FlushOne(id);
    return;
  }
  FlushOne(Arg_GetInt32(args, 0));
}

using ListOf = const std::vector<int32_t>& (*)(const TextureGroupRecord&);

template <ListOf list>
void GroupList(RValue& result, const RValue* args, int argc, const char* fn) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (argc < 1 || !IsText(args, argc, 0)) {
    Error_Raise("%s() - needs the name of the texture group", fn);
    return;
  }
  const TextureGroupRecord* g = TextureGroup_FindByName(Arg_GetString(args, 0), nullptr);
  if (!g) return;
  const std::vector<int32_t>& items = list(*g);
  if (items.empty() || !array_support::SetLengthChecked(a, static_cast<int64_t>(items.size()))) return;
  for (size_t i = 0; i < items.size(); ++i) RValueFromReal(&a->items[i], items[i]);
}

const std::vector<int32_t>& Textures(const TextureGroupRecord& g) { return g.textures; }
const std::vector<int32_t>& Sprites(const TextureGroupRecord& g) { return g.sprites; }
const std::vector<int32_t>& Fonts(const TextureGroupRecord& g) { return g.fonts; }
const std::vector<int32_t>& Tilesets(const TextureGroupRecord& g) { return g.tilesets; }

TEXTURE_FN(F_TextureGroupGetTextures) { GroupList<Textures>(result, args, argc, "texturegroup_get_textures"); }
TEXTURE_FN(F_TextureGroupGetSprites) { GroupList<Sprites>(result, args, argc, "texturegroup_get_sprites"); }
TEXTURE_FN(F_TextureGroupGetFonts) { GroupList<Fonts>(result, args, argc, "texturegroup_get_fonts"); }
TEXTURE_FN(F_TextureGroupGetTilesets) { GroupList<Tilesets>(result, args, argc, "texturegroup_get_tilesets"); }

TEXTURE_FN(F_TextureGroupLoad) {
  SetNumber(result, -1);
  if (!IsText(args, argc, 0)) return;
  int32_t index = -1;
  if (!GroupArg("texturegroup_load", args, &index, "%s(): Texture group %s not found\n")) return;
  const bool prefetch = argc < 2 || Arg_GetBool(args, 1);
  if (TextureLoadManager_LoadGroup(index, prefetch, g_TextureLoadSettings.asynchronous)) SetNumber(result, 0);
}

TEXTURE_FN(F_TextureGroupUnload) {
  SetNumber(result, -1);
  if (!IsText(args, argc, 0)) return;
  int32_t index = -1;
  if (!GroupArg("texturegroup_unload", args, &index, "%s(): Texture group %s not found\n")) return;
  if (TextureLoadManager_UnloadGroup(index)) SetNumber(result, 0);
}

TEXTURE_FN(F_TextureGroupGetStatus) {
  SetNumber(result, -1);
  if (!IsText(args, argc, 0)) return;
  int32_t index = -1;
  const char* name = Arg_GetString(args, 0);
  if (!GroupArg("texturegroup_get_status", args, &index, "%s(): Texture group %s not found\n")) return;
  const int32_t status = TextureGroup_GetStatus(index);
  if (status < 0) {
    g_DebugConsole->Output("texturegroup_get_status(): Texture group %s status can't be determined\n", name);
    return;
  }
  SetNumber(result, status);
}

TEXTURE_FN(F_TextureGroupSetMode) {
  SetNumber(result, -1);
  TextureLoadSettings& s = g_TextureLoadSettings;
  if (argc >= 1) s.implicitLoading = !Arg_GetBool(args, 0);
  if (argc >= 2) {
    s.debug = Arg_GetBool(args, 1);
    s.debugDisplay = s.debug ? 128 : 0;
  }
  if (argc >= 3) {
    const int32_t sprite = Arg_GetInt32(args, 2);
    if (Sprite_Exists(sprite)) {
      s.defaultSprite = sprite;
    } else {
      g_DebugConsole->Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                             sprite);
      s.defaultSprite = -1;
    }
  }
}

TEXTURE_FN(F_TextureDebugMessages) {
  SetNumber(result, -1);
  if (argc >= 1) g_TextureDebugLevel = Arg_GetInt32(args, 0);
}

}  // namespace

void TextureResource_ReplaceEntries() {
  struct Body {
    const char* name;
    TSLBuiltinFn fn;
  };
  const Body bodies[] = {
      {"texture_is_ready", F_TextureIsReady},
      {"texture_prefetch", F_TexturePrefetch},
      {"texture_flush", F_TextureFlush},
      {"texturegroup_get_textures", F_TextureGroupGetTextures},
      {"texturegroup_get_sprites", F_TextureGroupGetSprites},
      {"texturegroup_get_fonts", F_TextureGroupGetFonts},
      {"texturegroup_get_tilesets", F_TextureGroupGetTilesets},
      {"texturegroup_load", F_TextureGroupLoad},
      {"texturegroup_unload", F_TextureGroupUnload},
      {"texturegroup_get_status", F_TextureGroupGetStatus},
      {"texturegroup_set_mode", F_TextureGroupSetMode},
      {"texture_debug_messages", F_TextureDebugMessages},
  };
  for (const Body& b : bodies)
    if (Function_FindBuiltIn(b.name) >= 0) Function_ReplaceByName(b.name, b.fn);
}
