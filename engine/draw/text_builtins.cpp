// Bindings of the text built-ins: arguments read here, the layout and drawing done by text.cpp.
#include "engine/draw/text_builtins.h"

#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"
#include "engine/draw/text.h"

namespace {

#define TEXT_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

// The printed form of any value; the block is freed however the call ends.
class ArgText {
 public:
  ArgText(const RValue* args, int argc, int n) {
    if (n < argc) RValueAppendText(&write_, &start_, &capacity_, &args[n]);
  }
  ~ArgText() { VN_FREE(start_); }
  ArgText(const ArgText&) = delete;
  ArgText& operator=(const ArgText&) = delete;
  const char* c_str() const { return start_ ? start_ : ""; }

 private:
  char* write_ = nullptr;
  char* start_ = nullptr;
  int32_t capacity_ = 0;
};

float F(const RValue* args, int argc, int n) { return n < argc ? Arg_GetFloat(args, n) : 0.0f; }
int32_t I(const RValue* args, int argc, int n) { return n < argc ? Arg_GetInt32(args, n) : 0; }
uint32_t C(const RValue* args, int argc, int n) { return static_cast<uint32_t>(I(args, argc, n)); }

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

TEXT_FN(DrawText) {
  (void)result;
  const ArgText text(args, argc, 2);
  GR_Text_Draw(F(args, argc, 0), F(args, argc, 1), text.c_str(), -1, -1);
}
TEXT_FN(DrawTextExt) {
  (void)result;
  const ArgText text(args, argc, 2);
  GR_Text_Draw(F(args, argc, 0), F(args, argc, 1), text.c_str(), I(args, argc, 3), I(args, argc, 4));
}
TEXT_FN(DrawTextColour) {
  (void)result;
  const ArgText text(args, argc, 2);
  GR_Text_DrawColour(F(args, argc, 0), F(args, argc, 1), text.c_str(), -1, -1, C(args, argc, 3), C(args, argc, 4),
                     C(args, argc, 5), C(args, argc, 6), F(args, argc, 7));
}
TEXT_FN(DrawTextExtColour) {
  (void)result;
  const ArgText text(args, argc, 2);
  GR_Text_DrawColour(F(args, argc, 0), F(args, argc, 1), text.c_str(), I(args, argc, 3), I(args, argc, 4),
                     C(args, argc, 5), C(args, argc, 6), C(args, argc, 7), C(args, argc, 8), F(args, argc, 9));
}
TEXT_FN(DrawTextTransformed) {
  (void)result;
  const ArgText text(args, argc, 2);
  GR_Text_DrawTransformed(F(args, argc, 0), F(args, argc, 1), text.c_str(), -1, -1, F(args, argc, 3),
                          F(args, argc, 4), F(args, argc, 5));
}
TEXT_FN(DrawTextExtTransformed) {
  (void)result;
  const ArgText text(args, argc, 2);
  GR_Text_DrawTransformed(F(args, argc, 0), F(args, argc, 1), text.c_str(), I(args, argc, 3), I(args, argc, 4),
                          F(args, argc, 5), F(args, argc, 6), F(args, argc, 7));
}
TEXT_FN(DrawTextTransformedColour) {
  (void)result;
  const ArgText text(args, argc, 2);
  GR_Text_DrawTransformedColour(F(args, argc, 0), F(args, argc, 1), text.c_str(), -1, -1, F(args, argc, 3),
                                F(args, argc, 4), F(args, argc, 5), C(args, argc, 6), C(args, argc, 7),
                                C(args, argc, 8), C(args, argc, 9), F(args, argc, 10));
}
TEXT_FN(DrawTextExtTransformedColour) {
  (void)result;
  const ArgText text(args, argc, 2);
  GR_Text_DrawTransformedColour(F(args, argc, 0), F(args, argc, 1), text.c_str(), I(args, argc, 3),
                                I(args, argc, 4), F(args, argc, 5), F(args, argc, 6), F(args, argc, 7),
                                C(args, argc, 8), C(args, argc, 9), C(args, argc, 10), C(args, argc, 11),
                                F(args, argc, 12));
}

TEXT_FN(StringWidth) {
  const ArgText text(args, argc, 0);
  SetNumber(result, GR_Text_Width(text.c_str(), -1, -1));
}
TEXT_FN(StringHeight) {
  const ArgText text(args, argc, 0);
  SetNumber(result, GR_Text_Height(text.c_str(), -1, -1));
}
TEXT_FN(StringWidthExt) {
  const ArgText text(args, argc, 0);
  SetNumber(result, GR_Text_Width(text.c_str(), I(args, argc, 1), I(args, argc, 2)));
}
TEXT_FN(StringHeightExt) {
  const ArgText text(args, argc, 0);
  SetNumber(result, GR_Text_Height(text.c_str(), I(args, argc, 1), I(args, argc, 2)));
}

TEXT_FN(SetFont) {
  (void)result;
  GR_Draw_SetFont(I(args, argc, 0));
}
TEXT_FN(GetFont) {
  (void)args;
  (void)argc;
  SetNumber(result, GR_Text_GetFont());
}
TEXT_FN(SetHAlign) {
  (void)result;
  GR_Draw_SetHAlign(I(args, argc, 0));
}
TEXT_FN(GetHAlign) {
  (void)args;
  (void)argc;
  SetNumber(result, GR_Text_GetHAlign());
}
TEXT_FN(SetVAlign) {
  (void)result;
  GR_Draw_SetVAlign(I(args, argc, 0));
}
TEXT_FN(GetVAlign) {
  (void)args;
  (void)argc;
  SetNumber(result, GR_Text_GetVAlign());
}

void AddBoth(const char* colour, const char* color, TSLBuiltinFn fn, int32_t count) {
  Function_Add(colour, fn, count);
  Function_Add(color, fn, count);
}

}  // namespace

void GR_Draw_SetFont(int32_t font) { GR_Text_SetFont(font); }
void GR_Draw_SetHAlign(int32_t value) { GR_Text_SetHAlign(value); }
void GR_Draw_SetVAlign(int32_t value) { GR_Text_SetVAlign(value); }

void TextBuiltins_Register() {
  Function_Add("draw_text", DrawText, 3);
  Function_Add("draw_text_ext", DrawTextExt, 5);
  AddBoth("draw_text_colour", "draw_text_color", DrawTextColour, 8);
  AddBoth("draw_text_ext_colour", "draw_text_ext_color", DrawTextExtColour, 10);
  Function_Add("draw_text_transformed", DrawTextTransformed, 6);
  Function_Add("draw_text_ext_transformed", DrawTextExtTransformed, 8);
  AddBoth("draw_text_transformed_colour", "draw_text_transformed_color", DrawTextTransformedColour, 11);
  AddBoth("draw_text_ext_transformed_colour", "draw_text_ext_transformed_color", DrawTextExtTransformedColour, 13);
  Function_Add("string_width", StringWidth, 1);
  Function_Add("string_height", StringHeight, 1);
  Function_Add("string_width_ext", StringWidthExt, 3);
  Function_Add("string_height_ext", StringHeightExt, 3);
  Function_Add("draw_set_font", SetFont, 1);
  Function_Add("draw_get_font", GetFont, 0);
  Function_Add("draw_set_halign", SetHAlign, 1);
  Function_Add("draw_get_halign", GetHAlign, 0);
  Function_Add("draw_set_valign", SetVAlign, 1);
  Function_Add("draw_get_valign", GetVAlign, 0);
}
