// The font built-ins over the font table and the font objects.
#include "engine/draw/font_builtins.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/utf8.h"
#include "engine/core/vm_call.h"
#include "engine/draw/font.h"
#include "engine/draw/font_table.h"
#include "engine/gpu/texture_table.h"
#include "engine/lib/array_support.h"
#include "engine/platform/console.h"

namespace {

#define FONT_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

constexpr int32_t kMinSpread = 2;
constexpr int32_t kMaxSpread = 32;

// The font of argument 0, or null with the message raised.
CFontTW* FontArg(RValue* args, const char* missing) {
  CFontTW* font = Font_Get(Arg_GetInt32(args, 0));
  if (!font) Error_Raise("%s", missing);
  return font;
}

void PageOffset(const CFontTW* font, double* x, double* y) {
  *x = font->pageEntry ? font->pageEntry->x : 0;
  *y = font->pageEntry ? font->pageEntry->y : 0;
}

FONT_FN(F_FontGetInfo) {
  (void)argc;
  CFontTW* font = Font_Get(Arg_GetInt32(args, 0));
  if (!font) return;
  double ox, oy;
  PageOffset(font, &ox, &oy);
  RValue info;
  RValueNewStruct(&info);
  KXObjectBase* o = info.pObj;
  o->AddInt("ascenderOffset", font->ascenderOffset, 0);
  o->AddInt("ascender", font->ascender, 0);
  o->AddReal("size", font->size, 0);
  o->AddInt("spriteIndex", font->spriteIndex, 0);
  o->AddInt("texture", font->TextureId(), 0);
  o->AddString("name", font->name ? font->name : "", 0);
  o->AddBool("bold", font->bold, 0);
  o->AddBool("italic", font->italic, 0);
  RValue glyphs;
  RValueNewStruct(&glyphs);
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    const FontGlyph* g = font->Glyph(i);
    char key[5] = {};
    char* w = key;
    UTF8_PutChar(&w, FontGlyph_Char(g));
    RValue entry;
    RValueNewStruct(&entry);
    KXObjectBase* e = entry.pObj;
    if (font->spriteIndex < 0) {
      e->AddInt("char", FontGlyph_Char(g), 0);
      e->AddReal("x", g->x + ox, 0);
      e->AddReal("y", g->y + oy, 0);
      e->AddInt("w", g->w, 0);
      e->AddInt("h", g->h, 0);
      e->AddInt("shift", g->shift, 0);
      e->AddInt("offset", g->offset, 0);
      if (g->kerningCount > 0) {
        RValue kerning;
        RefDynamicArrayOfRValue* a = Array_CreateEmpty();
        kerning.pArray = a;
        kerning.flags = 0;
        kerning.kind = RVK_ARRAY;
        if (Array_SetLength(a, g->kerningCount * 2)) {
          const int16_t* pairs = FontGlyph_Pairs(g);
          for (int32_t k = 0; k < g->kerningCount * 2; ++k) RValueFromReal(&a->items[k], pairs[k]);
        }
        e->AddRValue("kerning", &kerning, 0);
        RValueDestroy(&kerning);
      }
    } else {
      e->AddInt("char", g->w, 0);  // a sprite font's glyph is a frame
    }
    glyphs.pObj->AddRValue(key, &entry, 0);
    RValueDestroy(&entry);
  }
  o->AddRValue("glyphs", &glyphs, 0);
  RValueDestroy(&glyphs);
  RValueDestroy(&result);
  result = info;
}

FONT_FN(F_FontGetUvs) {
  (void)argc;
  CFontTW* font = FontArg(args, "trying to get texture from non-existing font");
  if (!font) return;
  double uvs[4] = {0, 0, 1, 1};
  const TPageEntry* e = font->pageEntry;
  if (const CTexture* t = e ? GR_Texture_Get(e->tp) : nullptr) {
    const float pw = t->physicalWidth, ph = t->physicalHeight;
    if (pw > 0 && ph > 0) {
      uvs[0] = static_cast<float>(e->x) / pw;
      uvs[1] = static_cast<float>(e->y) / ph;
      uvs[2] = static_cast<float>(e->x + e->cropWidth) / pw;
      uvs[3] = static_cast<float>(e->y + e->cropHeight) / ph;
    }
  }
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!Array_SetLength(a, 4)) return;
  for (int32_t i = 0; i < 4; ++i) RValueFromReal(&a->items[i], uvs[i]);
}

FONT_FN(F_FontGetTexture) {
  (void)argc;
  CFontTW* font = FontArg(args, "trying to get texture from non-existing font");
  if (!font) return;
  RValueDestroy(&result);
  if (font->pageEntry) {
    result.v64 = 0;
    result.flags = 0;
    result.kind = RVK_PTR;
    result.ptr = const_cast<TPageEntry*>(font->pageEntry);
  } else {
    RValueFromReal(&result, font->textureId);
  }
}

FONT_FN(F_FontCacheGlyph) {
  (void)argc;
  CFontTW* font = FontArg(args, "trying to get texture from non-existing font");
  if (!font) return;
  const FontGlyph* g = font->FindGlyph(static_cast<uint32_t>(Arg_GetInt32(args, 1)));
  if (!g) return;
  double ox, oy;
  PageOffset(font, &ox, &oy);
  RValue pos;
  RValueNewStruct(&pos);
  pos.pObj->AddReal("x", g->x + ox, 0);
  pos.pObj->AddReal("y", g->y + oy, 0);
  RValueDestroy(&result);
  result = pos;
}

FONT_FN(F_FontEnableSdf) {
  (void)result;
  (void)argc;
  CFontTW* font = FontArg(args, "font_enable_sdf() - font not found");
  if (!font) return;
  if (!font->IsFreeType()) {
    Error_Raise("font_enable_sdf() - SDF rendering can only be enabled for freetype fonts");
    return;
  }
  font->SetSDFEnabled(Arg_GetBool(args, 1));
}

FONT_FN(F_FontGetSdfEnabled) {
  (void)argc;
  CFontTW* font = FontArg(args, "font_get_sdf_enabled() - font not found");
  if (!font) return;
  RValueAssignReal(&result, font->sdfEnabled ? 1.0 : 0.0);
}

FONT_FN(F_FontSdfSpread) {
  (void)result;
  (void)argc;
  CFontTW* font = FontArg(args, "font_sdf_spread() - font not found");
  if (!font) return;
  if (!font->IsFreeType()) {
    Error_Raise("font_sdf_spread() - SDF spread value can only be changed for freetype fonts");
    return;
  }
  const int32_t spread = Arg_GetInt32(args, 1);
  if (spread < kMinSpread || spread > kMaxSpread) {
    g_DebugConsole->Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)",
                           spread, kMinSpread, kMaxSpread);
    return;
  }
  font->SetSDFSpread(spread);
}

FONT_FN(F_FontGetSdfSpread) {
  (void)argc;
  CFontTW* font = FontArg(args, "font_get_sdf_spread() - font not found");
  if (!font) return;
  RValueAssignReal(&result, font->sdfSpread);
}

}  // namespace

void Font_RegisterBuiltins() {
  Function_Add("font_get_info", F_FontGetInfo, 1);
  Function_Add("font_get_uvs", F_FontGetUvs, 2);
  Function_Add("font_get_texture", F_FontGetTexture, 1);
  Function_Add("font_cache_glyph", F_FontCacheGlyph, 2);
  Function_Add("font_enable_sdf", F_FontEnableSdf, 2);
  Function_Add("font_get_sdf_enabled", F_FontGetSdfEnabled, 1);
  Function_Add("font_sdf_spread", F_FontSdfSpread, 2);
  Function_Add("font_get_sdf_spread", F_FontGetSdfSpread, 1);
}
