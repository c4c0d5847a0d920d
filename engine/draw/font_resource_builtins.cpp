// The font family of the resource built-ins: fonts added from files and sprite frames,
// replaced and deleted, and the getters of their names, size, style and character range.
#include "engine/draw/font_resource_builtins.h"

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/draw/font.h"
#include "engine/draw/font_cache.h"
#include "engine/draw/font_seams.h"
#include "engine/draw/font_table.h"

namespace {

#define FONT_FN(name) \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self, [[maybe_unused]] KXObjectBase* other, \
            [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

int32_t I(const RValue* args, int argc, int n) { return n < argc ? Arg_GetInt32(args, n) : 0; }
bool B(const RValue* args, int argc, int n) { return n < argc && Arg_GetBool(args, n); }
const char* S(const RValue* args, int argc, int n) { return n < argc ? Arg_GetString(args, n) : ""; }

void SetNumber(RValue& result, double v) {
  RValueDestroy(&result);
  RValueFromReal(&result, v);
}

void SetText(RValue& result, const char* text) {
  RValueDestroy(&result);
  RValueSetString(&result, text ? text : "");
}

bool SpriteExists(int32_t sprite) {
  FontSpriteInfo info{};
  return g_FontSpriteSeam.describe && g_FontSpriteSeam.describe(sprite, &info);
}

FONT_FN(F_FontExists) { SetNumber(result, Font_Exists(I(args, argc, 0)) ? 1 : 0); }
FONT_FN(F_FontGetName) { SetText(result, Font_GetName(I(args, argc, 0))); }

FONT_FN(F_FontGetFontName) {
  const CFontTW* f = Font_Get(I(args, argc, 0));
  SetText(result, f ? f->name : "");
}

FONT_FN(F_FontGetSize) {
  const CFontTW* f = Font_Get(I(args, argc, 0));
  SetNumber(result, f ? f->size : 0.0);
}

FONT_FN(F_FontGetBold) {
  const CFontTW* f = Font_Get(I(args, argc, 0));
  SetNumber(result, f && f->bold ? 1 : 0);
}

FONT_FN(F_FontGetItalic) {
  const CFontTW* f = Font_Get(I(args, argc, 0));
  SetNumber(result, f && f->italic ? 1 : 0);
}

FONT_FN(F_FontGetFirst) {
  const CFontTW* f = Font_Get(I(args, argc, 0));
  SetNumber(result, f ? f->first : -1);
}

FONT_FN(F_FontGetLast) {
  const CFontTW* f = Font_Get(I(args, argc, 0));
  SetNumber(result, f ? f->last : -1);
}

FONT_FN(F_FontAddEnableAA) {
  if (argc >= 1) g_FontAntialiasEnabled = Arg_GetBool(args, 0);
}

FONT_FN(F_FontAddGetEnableAA) { SetNumber(result, g_FontAntialiasEnabled ? 1 : 0); }

FONT_FN(F_FontAdd) {
  SetNumber(result, -1);
  SetNumber(result, Font_Add(S(args, argc, 0), argc > 1 ? Arg_GetFloat(args, 1) : 0.0f, B(args, argc, 2),
                             B(args, argc, 3), I(args, argc, 4), I(args, argc, 5)));
}

FONT_FN(F_FontAddSprite) {
  SetNumber(result, -1);
  const int32_t sprite = I(args, argc, 0);
  if (!SpriteExists(sprite)) {
    Error_Raise("Trying to create font from non-existing sprite.");
    return;
  }
  SetNumber(result, Font_AddSprite(sprite, I(args, argc, 1), B(args, argc, 2), I(args, argc, 3)));
}

FONT_FN(F_FontAddSpriteExt) {
  SetNumber(result, -1);
  const int32_t sprite = I(args, argc, 0);
  if (!SpriteExists(sprite)) {
    Error_Raise("Trying to create font from non-existing sprite.");
    return;
  }
  const int32_t separation = I(args, argc, 3);
  const bool proportional = B(args, argc, 2);
  SetNumber(result, Font_AddSpriteExt(sprite, S(args, argc, 1), proportional, separation));
}

// The shared steps of the two replacers: the font report goes on when errors are collected.
bool ReplaceChecks(const RValue* args, int argc) {
  if (!Font_Exists(I(args, argc, 0))) Error_Raise("Trying to replace non-existing font.");
  if (!SpriteExists(I(args, argc, 1))) {
    Error_Raise("Trying to replace font from non-existing sprite.");
    return false;
  }
  return true;
}

FONT_FN(F_FontReplaceSprite) {
  SetNumber(result, 0);
  if (!ReplaceChecks(args, argc)) return;
  const bool ok = Font_ReplaceSprite(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2), B(args, argc, 3),
                                     I(args, argc, 4));
  SetNumber(result, ok ? 1 : 0);
}

FONT_FN(F_FontReplaceSpriteExt) {
  SetNumber(result, 0);
  if (!ReplaceChecks(args, argc)) return;
  const bool ok = Font_ReplaceSpriteExt(I(args, argc, 0), I(args, argc, 1), S(args, argc, 2), B(args, argc, 3),
                                        I(args, argc, 4));
  SetNumber(result, ok ? 1 : 0);
}

FONT_FN(F_FontDelete) {
  SetNumber(result, 0);
  if (!Font_Delete(I(args, argc, 0))) {
    Error_Raise("Trying to delete non-existing font.");
    return;
  }
  SetNumber(result, 1);
}

}  // namespace

void FontResource_ReplaceEntries() {
  struct Body {
    const char* name;
    TSLBuiltinFn fn;
  };
  const Body bodies[] = {
      {"font_exists", F_FontExists},
      {"font_get_name", F_FontGetName},
      {"font_get_fontname", F_FontGetFontName},
      {"font_get_size", F_FontGetSize},
      {"font_get_bold", F_FontGetBold},
      {"font_get_italic", F_FontGetItalic},
      {"font_get_first", F_FontGetFirst},
      {"font_get_last", F_FontGetLast},
      {"font_add_enable_aa", F_FontAddEnableAA},
      {"font_add_get_enable_aa", F_FontAddGetEnableAA},
      {"font_add", F_FontAdd},
      {"font_add_sprite", F_FontAddSprite},
      {"font_add_sprite_ext", F_FontAddSpriteExt},
      {"font_replace_sprite", F_FontReplaceSprite},
      {"font_replace_sprite_ext", F_FontReplaceSpriteExt},
      {"font_delete", F_FontDelete},
  };
  for (const Body& b : bodies)
    if (Function_FindBuiltIn(b.name) >= 0) Function_ReplaceByName(b.name, b.fn);
}
