// Fonts in a game the harness runs: the FONT chunk read while the game loads, the font built-ins
// in the built-in table, and run-time fonts numbered after the data file's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtin_variables.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/draw/font.h"
#include "engine/draw/font_table.h"
#include "engine/gpu/texture_table.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

std::string Game() {
  std::string fonts;
  for (int i = 0; i < 7; ++i) {
    if (i) fonts += ",";
    fonts += R"({"name": "fnt_)" + std::to_string(i) + R"(", "face": "Face", "size": -16, "page_entry": 0,
      "glyphs": [{"char": 65, "x": 1, "y": 2, "w": 8, "h": 14, "shift": 9},
                 {"char": 233, "x": 10, "y": 2, "w": 8, "h": 15, "shift": 9, "kerning": [[65, -2]]}]})";
  }
  return R"({
  "header": {"bytecode_version": 17, "name": "fonts", "display_name": "F", "room_order": ["room0"]},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "texture_pages": [{"raw": {"width": 32, "height": 32, "texels": []}}],
  "page_entries": [{"x": 4, "y": 6, "w": 20, "h": 20, "page": 0}],
  "fonts": [)" + fonts + R"(],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";
}

RValue Call(const char* name, std::vector<RValue> args, std::string* raised = nullptr) {
  RValue result;
  RValueFromReal(&result, -12345);
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  if (index >= 0) {
    const char* found = nullptr;
    TSLBuiltinFn fn = nullptr;
    int32_t count = 0;
    Function_Get(index, &found, &fn, &count);
    RValueFree(&result);
    RValueInitUnset(&result);
    result.kind = RVK_UNDEFINED;
    try {
      fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    } catch (const KXTSLException& e) {
      if (raised) *raised = e.Message() ? e.Message() : "";
      else ADD_FAILURE() << name << " raised " << (e.Message() ? e.Message() : "");
    }
  }
  for (RValue& a : args) RValueFree(&a);
  return result;
}

RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

TEST(FontGame, DataFileFontsLoadAndRunTimeFontsFollowThem) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || ran) return;
    ran = true;
    ASSERT_EQ(Font_Count(), 7);
    EXPECT_STREQ(Font_GetName(6), "fnt_6");
    EXPECT_EQ(Font_Get(0)->size, 16.0);

    RValue info = Call("font_get_info", {Num(0)});
    ASSERT_EQ(RValueKindOf(&info), RVK_STRUCT);
    RValue* glyphs = Variable_GetOrAddByName(info.pObj, "glyphs");
    ASSERT_NE(glyphs, nullptr);
    RValue* eacute = Variable_GetOrAddByName(glyphs->pObj, "\xC3\xA9");  // the key is the character's UTF-8
    ASSERT_NE(eacute, nullptr);
    EXPECT_TRUE(glyphs->pObj->HasMember("\xC3\xA9"));
    EXPECT_TRUE(eacute->pObj->HasMember("char"));
    RValue* x = Variable_GetOrAddByName(eacute->pObj, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->val, 10 + 4);  // page position: glyph x plus the entry's source x
    EXPECT_TRUE(eacute->pObj->HasMember("kerning"));
    EXPECT_FALSE(Variable_GetOrAddByName(glyphs->pObj, "A")->pObj->HasMember("kerning"));
    RValueFree(&info);
    RValue none = Call("font_get_info", {Num(40)});
    EXPECT_EQ(RValueKindOf(&none), RVK_UNDEFINED);

    std::string raised;
    Call("font_enable_sdf", {Num(0), Num(1)}, &raised);
    EXPECT_NE(raised.find("font_enable_sdf() - SDF rendering can only be enabled for freetype fonts"),
              std::string::npos);

    const int32_t added = Font_Add("DejaVuSans.ttf", 14, false, false, 32, 127);
    EXPECT_EQ(added, 7);
    EXPECT_STREQ(Font_GetName(7), "__newfont7");
    Call("font_sdf_spread", {Num(7), Num(33)});
    RValue spread = Call("font_get_sdf_spread", {Num(7)});
    EXPECT_NE(spread.val, 33);
    Call("font_sdf_spread", {Num(7), Num(32)});
    spread = Call("font_get_sdf_spread", {Num(7)});
    EXPECT_EQ(spread.val, 32);
    // A script's font_texture_page_size write reaches the next font added.
    const int32_t pageVar = Variable_FindBuiltIn("font_texture_page_size");
    ASSERT_GE(pageVar, 0);
    RValue page = Num(128);
    EXPECT_TRUE(Variable_SetBuiltIn(nullptr, pageVar, 0, &page));
    const int32_t smaller = Font_Add("DejaVuSans.ttf", 14, false, false, 32, 127);
    ASSERT_EQ(smaller, 8);
    EXPECT_EQ(Font_Get(smaller)->pageWidth, 128);
    EXPECT_EQ(Font_Get(7)->pageWidth, 1024);
    RValue glyph = Call("font_cache_glyph", {Num(7), Num('A')});
    ASSERT_EQ(RValueKindOf(&glyph), RVK_STRUCT);
    EXPECT_GE(Variable_GetOrAddByName(glyph.pObj, "x")->val, 0);
    RValueFree(&glyph);
  };
  EXPECT_EQ(h.RunGame(2), 0);
  GR_Texture_FreeAll();  // the graphics layer's table: without that layer nothing else frees it
  EXPECT_TRUE(ran);
  if (!ran) {
    for (const std::string& line : h.error.Lines()) ADD_FAILURE() << line;
  }
}

}  // namespace
