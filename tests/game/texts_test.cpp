// Texts in the player's language on the game's generated data file: the four text tables and
// their lookups, the menu label map and the localised fonts with scaled text drawing. The boot
// fills the tables as in every run; the other areas' scripts it calls are doubles. A probe
// instance runs the scripts under test from its step event, as the game's objects do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room_list.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using vnharness::Play;

// ---- Script values made and read by the tests ----

struct Arg {
  enum Kind { kNumber, kText, kNone } kind;
  double number = 0;
  std::string text;
};
Arg N(double x) { return {Arg::kNumber, x, ""}; }
Arg T(const std::string& s) { return {Arg::kText, 0, s}; }

RValue Make(const Arg& a) {
  RValue v{};
  v.flags = 0;
  if (a.kind == Arg::kText) {
    RValueInitString(&v, a.text.c_str());
  } else {
    v.kind = RVK_NUMBER;
    v.val = a.number;
  }
  return v;
}

// The other areas' scripts the boot and the drawing scripts call.
const char* const kDoubled[] = {
    "init_levelselect_data", "init_default_controls", "load_version_number", "load_current_speedrun",
    "load_game",             "load_speedrun_options", "load_options",        "load_controls",
    "load_achievements",     "save_version_number",
};

// A draw call as the drawing built-ins and scripts received it.
std::vector<std::string> s_Draws;

std::string Describe(const char* name, int argc, const RValue* args) {
  std::string out = name;
  out += "(";
  for (int i = 0; i < argc; ++i) {
    if (i) out += ", ";
    if (RValueKindOf(&args[i]) == RVK_NUMBER) {
      char number[32];
      std::snprintf(number, sizeof number, "%.10g", args[i].val);
      out += number;
    } else {
      out += RValueKindOf(&args[i]) == RVK_STRING ? "\"" + Play::Text(args[i]) + "\"" : Play::Text(args[i]);
    }
  }
  return out + ")";
}

template <int N>
struct DrawBuiltin {
  static inline const char* name = nullptr;
  static inline TSLBuiltinFn original = nullptr;
  static void Call(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
    s_Draws.push_back(Describe(name, argc, args));
    original(result, self, other, argc, args);
  }
};

// Records the call and passes it on, so the engine still draws.
template <int N>
void Record(const char* builtin) {
  DrawBuiltin<N>::name = builtin;
  const int32_t index = Function_FindBuiltIn(builtin);
  ASSERT_GE(index, 0) << builtin;
  const char* name = nullptr;
  int32_t count = 0;
  Function_Get(index, &name, &DrawBuiltin<N>::original, &count);
  Function_ReplaceByName(builtin, DrawBuiltin<N>::Call);
}

template <int N>
RValue* DrawScript(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  std::vector<RValue> copy;
  for (int i = 0; i < argc; ++i) copy.push_back(*args[i]);
  s_Draws.push_back(Describe(N == 0 ? "draw_text_outline_ext" : "draw_text_glow_ext", argc, copy.data()));
  return result;
}

RValue* Nothing(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

// file_text_load as the save scripts have it: -1 for a missing file.
RValue* FileTextLoad(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc, RValue** args) {
  RValue arg = argc > 0 ? *args[0] : RValue{};
  Function_CallByIndex(Function_FindBuiltIn("file_text_open_read"), *result, self, other, 1, &arg);
  return result;
}

void WindowGetFullscreen(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { RValueFromBool(&result, false); }
void WindowSetFullscreen(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

void PatchScript(const std::string& name, TSLScriptFn fn) {
  const int32_t i = GameTable_Find(("tsl_Script_" + name).c_str());
  ASSERT_GE(i, 0) << name;
  g_GameFunctionTable[i].function.script = fn;
}

void PrepareRun() {
  static bool done = false;
  if (done) return;
  done = true;
  vnharness::SharedPlay::Options().recordDraws = true;
  for (const char* s : kDoubled) PatchScript(s, Nothing);
  PatchScript("file_text_load", FileTextLoad);
  PatchScript("draw_text_outline_ext", DrawScript<0>);
  PatchScript("draw_text_glow_ext", DrawScript<1>);
  CompiledFunction f{};
  f.event = [](KXObjectBase*, KXObjectBase*) {};
  const int32_t fill = GameTable_Find("tsl_Object_obj_backgroundFill_Draw_0");
  ASSERT_GE(fill, 0);
  g_GameFunctionTable[fill].function = f;
  Function_Add("window_get_fullscreen", WindowGetFullscreen, 0);
  Function_Add("window_set_fullscreen", WindowSetFullscreen, 1);
}

// What the probe does in its step event.
std::function<void(KXObjectBase* self)> s_Probe;
constexpr const char* kProbe = "obj_testtube_what";

class Texts : public vnharness::PlayTest {
 protected:
  void SetUp() override {
    PrepareRun();
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    static bool recording = false;
    if (!recording) {
      recording = true;
      Record<0>("draw_text_transformed");
      Record<1>("draw_text_transformed_color");
      Record<2>("draw_text_ext_transformed");
    }
    PlayTest::SetUp();
    s_Probe = nullptr;
    s_Draws.clear();
  }
  void TearDown() override { s_Probe = nullptr; }

  // A booted game in room 1 with one probe.
  void Boot() {
    Enter("");
    play().Step(1);
    ASSERT_EQ(Play::RoomName(), Room_GetName(1)) << play().lastError;
    CompiledFunction quiet{};
    quiet.event = [](KXObjectBase*, KXObjectBase*) {};
    play().Swap((std::string("tsl_Object_") + kProbe + "_Create_0").c_str(), quiet);
    play().Swap((std::string("tsl_Object_") + kProbe + "_Draw_0").c_str(), quiet);
    CompiledFunction step{};
    step.event = [](KXObjectBase* self, KXObjectBase*) {
      if (s_Probe) s_Probe(self);
    };
    play().Swap((std::string("tsl_Object_") + kProbe + "_Step_0").c_str(), step);
    ASSERT_NE(play().Place(kProbe, 0, 0), nullptr) << play().lastError;
  }
  // Runs fn in the probe's next step; the error that ended the game, if one did.
  std::string InStep(const std::function<void(KXObjectBase*)>& fn) {
    s_Probe = fn;
    play().Step(1);
    s_Probe = nullptr;
    return play().ended >= 0 ? play().lastError : "";
  }

  static RValue Call(KXObjectBase* self, const std::string& script, const std::vector<Arg>& args) {
    const int32_t i = GameTable_Find(("tsl_Script_" + script).c_str());
    EXPECT_GE(i, 0) << script;
    // Released however the call ends, a script error included.
    struct Values {
      std::vector<RValue> v;
      ~Values() {
        for (RValue& x : v) RValueDestroy(&x);
      }
    } values;
    for (const Arg& a : args) values.v.push_back(Make(a));
    std::vector<RValue*> pointers;
    for (RValue& v : values.v) pointers.push_back(&v);
    RValue result{};
    result.kind = RVK_UNDEFINED;
    g_GameFunctionTable[i].function.script(self, self, &result, static_cast<int>(pointers.size()), pointers.data());
    return result;
  }
  static std::string CallText(KXObjectBase* self, const std::string& script, const std::vector<Arg>& args) {
    RValue r = Call(self, script, args);
    std::string out = RValueKindOf(&r) == RVK_STRING ? Play::Text(r) : "<not a text: " + Play::Text(r) + ">";
    RValueDestroy(&r);
    return out;
  }
  static double CallReal(KXObjectBase* self, const std::string& script, const std::vector<Arg>& args) {
    RValue r = Call(self, script, args);
    const double out = RValueKindOf(&r) == RVK_NUMBER ? r.val : NAN;
    RValueDestroy(&r);
    return out;
  }
  static void Language(double l) { Play::SetGlobalReal("game_language", l); }
};

// ---- The text tables ----

TEST_F(Texts, TheBootFillsFourTablesOfEightRowsWithEveryCellWritten) {
  Boot();
  struct Shape {
    const char* table;
    int32_t length;
    bool numbers;
  };
  for (const Shape& s : {Shape{"translation_line_array", 1303, false},
                         Shape{"translation_line_textbox_width_array", 1303, true},
                         Shape{"translation_choice_array", 1219, false}, Shape{"translation_misc_array", 287, false}}) {
    RValue t;
    ASSERT_TRUE(Play::Global(s.table, &t)) << s.table;
    ASSERT_EQ(RValueKindOf(&t), RVK_ARRAY) << s.table;
    ASSERT_EQ(t.pArray->length, 8) << s.table;
    for (int32_t lang = 0; lang < 8; ++lang) {
      const RValue& row = t.pArray->items[lang];
      ASSERT_EQ(RValueKindOf(&row), RVK_ARRAY) << s.table << " " << lang;
      ASSERT_EQ(row.pArray->length, s.length) << s.table << " " << lang;
      for (int32_t id = 0; id < s.length; ++id) {
        const RValue& cell = row.pArray->items[id];
        ASSERT_EQ(RValueKindOf(&cell), s.numbers ? RVK_NUMBER : RVK_STRING) << s.table << "[" << lang << "][" << id << "]";
        if (s.numbers) {
          EXPECT_EQ(std::fmod(cell.val, 5.0), 0.0) << s.table << "[" << lang << "][" << id << "]";
          EXPECT_TRUE(cell.val >= 0 && cell.val <= 600) << s.table << "[" << lang << "][" << id << "]";
        } else if (lang == 0) {
          EXPECT_NE(Play::Text(cell), "") << s.table << "[0][" << id << "]";
        }
      }
    }
    RValueDestroy(&t);
  }
  // Filling again gives the same tables.
  std::string error = InStep([](KXObjectBase* self) {
    RValue r = Call(self, "init_lines", {});
    RValueDestroy(&r);
    r = Call(self, "init_misc_text", {});
    RValueDestroy(&r);
  });
  EXPECT_EQ(error, "");
  RValue lines;
  ASSERT_TRUE(Play::Global("translation_line_array", &lines));
  EXPECT_EQ(lines.pArray->length, 8);
  EXPECT_EQ(lines.pArray->items[7].pArray->length, 1303);
  EXPECT_EQ(Play::Text(lines.pArray->items[0].pArray->items[0]), "[r>^*-]Evil spirits[/] have invaded the city.");
  RValueDestroy(&lines);
}

// One row per lookup: script, id, language, what it answers.
TEST_F(Texts, LookupsAnswerTheEntryOfTheCurrentLanguage) {
  Boot();
  struct Row {
    const char* script;
    Arg id;
    double language;
    std::string text;  // for the text lookups
    double width;      // for get_line_textbox_width
  };
  const Row rows[] = {
      {"get_line_text", N(0), 0, "[r>^*-]Evil spirits[/] have invaded the city.", 0},
      {"get_line_textbox_width", N(0), 0, "", 260},
      {"get_line_text", N(0.9), 0, "[r>^*-]Evil spirits[/] have invaded the city.", 0},
      {"get_line_text", T("0"), 0, "[r>^*-]Evil spirits[/] have invaded the city.", 0},
      {"get_misc_text", N(89), 0, "RESPOND", 0},
      {"get_misc_text", N(89.7), 0, "RESPOND", 0},
      {"get_misc_text", N(89), 1, "応答", 0},
      {"get_misc_text", N(89), 2, "응답", 0},
      {"get_misc_text", N(89), 3, "REAGIEREN", 0},
      {"get_misc_text", N(89), 4, "RÉPONDRE", 0},
      {"get_misc_text", N(89), 5, "RESPONDE", 0},
      {"get_misc_text", N(89), 6, "RESPONDA", 0},
      {"get_misc_text", N(89.2), 7, "ОТВЕЧАЙТЕ", 0},
      {"get_misc_text", N(88), 0, "WAIT", 0},
      {"get_misc_text", N(280), 4, "", 0},   // the last eleven are English only
      {"get_misc_text", N(111), 3, "", 0},
      {"get_choice_text", N(5), 3, "", 0},   // dialogue is English only
      {"get_line_text", N(40), 7, "", 0},
      {"get_line_text", N(212), 1, "320", 0},
      {"get_line_text", N(981), 5, "375", 0},
      {"get_line_textbox_width", N(212), 1, "", 100},
      {"get_line_textbox_width", N(212), 6, "", 500},
      // The two Chinese languages have no rows: untranslated entries, row 0's width.
      {"get_misc_text", N(89), 8, "", 0},
      {"get_line_text", N(0), 9, "", 0},
      {"get_choice_text", N(1218), 9, "", 0},
      {"get_line_textbox_width", N(0), 8, "", 260},
      {"get_misc_text", N(89), 10, "", 0},
  };
  for (const Row& r : rows) {
    Language(r.language);
    const bool width = std::string(r.script) == "get_line_textbox_width";
    std::string text;
    double w = 0;
    const std::string error = InStep([&](KXObjectBase* self) {
      if (width) {
        w = CallReal(self, r.script, {r.id});
      } else {
        text = CallText(self, r.script, {r.id});
      }
    });
    ASSERT_EQ(error, "") << r.script << " language " << r.language;
    if (width) {
      EXPECT_EQ(w, r.width) << r.script << " language " << r.language;
    } else {
      EXPECT_EQ(text, r.text) << r.script << " language " << r.language;
    }
  }
}

TEST_F(Texts, EachCallReadsTheLanguageOfTheMoment) {
  Boot();
  std::vector<std::string> seen;
  const std::string error = InStep([&](KXObjectBase* self) {
    for (double l : {0.0, 3.0, 0.0, 7.0}) {
      Language(l);
      seen.push_back(CallText(self, "get_misc_text", {N(89)}));
    }
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(seen, (std::vector<std::string>{"RESPOND", "REAGIEREN", "RESPOND", "ОТВЕЧАЙТЕ"}));
}

// Ids outside a row, bad ids and tables not filled report the runtime's error and end the game.
TEST_F(Texts, BadIdsAndUnfilledTablesReportTheRuntimesErrors) {
  struct Row {
    const char* script;
    std::vector<Arg> args;
    double language;
    const char* error;
  };
  const Row rows[] = {
      {"get_line_text", {N(1303)}, 0, "index out of bounds request 1303 maximum size is 1303"},
      {"get_line_textbox_width", {N(1303)}, 2, "index out of bounds request 1303 maximum size is 1303"},
      {"get_choice_text", {N(1219)}, 0, "index out of bounds request 1219 maximum size is 1219"},
      {"get_misc_text", {N(-1)}, 0, "index out of bounds request -1 maximum size is 287"},
      {"get_misc_text", {N(287)}, 9, "index out of bounds request 287 maximum size is 287"},
      {"get_line_textbox_width", {N(5000)}, 8, "index out of bounds request 5000 maximum size is 1303"},
      {"get_misc_text", {}, 0, "I32 argument is undefined"},
      {"get_misc_text", {T("abc")}, 0, "unable to convert string \"abc\" to integer"},
      {"get_misc_text", {N(89)}, -1000, nullptr},  // no row either: untranslated, not an error
  };
  for (const Row& r : rows) {
    Boot();
    Language(r.language);
    std::string text = "<none>";
    const std::string error = InStep([&](KXObjectBase* self) { text = CallText(self, r.script, r.args); });
    if (r.error) {
      EXPECT_NE(error.find(r.error), std::string::npos) << r.script << ": " << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(text, "");
    }
  }
  // Before the tables are filled.
  Boot();
  Play::SetGlobalReal("translation_misc_array", 0);
  const std::string error = InStep([](KXObjectBase* self) { CallText(self, "get_misc_text", {N(1)}); });
  EXPECT_NE(error.find("trying to index variable that is not an array"), std::string::npos) << error;
}

// A Chinese locale: the game's objects look texts up every step, and the game goes on.
TEST_F(Texts, AChineseLanguageLooksUpEmptyTextsForAMinuteWithoutEnding) {
  Boot();
  for (int i = 0; i < 3; ++i) ASSERT_NE(play().Place(kProbe, 10.0f * i, 0), nullptr) << play().lastError;
  Language(9);
  int lookups = 0, nonEmpty = 0;
  std::string resume;
  s_Probe = [&](KXObjectBase* self) {
    for (double id : {0.0, 89.0, 286.0}) {
      ++lookups;
      if (!CallText(self, "get_misc_text", {N(id)}).empty()) ++nonEmpty;
    }
    resume = CallText(self, "translate_option", {T("RESUME")});
  };
  play().Step(60);
  s_Probe = nullptr;
  EXPECT_EQ(play().ended, -1) << play().lastError;
  EXPECT_EQ(lookups, 60 * 4 * 3);
  EXPECT_EQ(nonEmpty, 0);
  EXPECT_EQ(resume, "繼續");
}

// ---- Menu labels ----

TEST_F(Texts, MenuLabelsReadInTheirLanguageAndUnknownLabelsReadQuestionMarks) {
  Boot();
  struct Row {
    Arg label;
    double language;
    const char* text;
  };
  const Row rows[] = {
      {T("RESUME"), 0, "RESUME"},       {T("RESUME"), 1, "再開"},         {T("RESUME"), 9, "繼續"},
      {T("RESUME"), 8, "继续"},         {T("PLAYSTATION"), 8, "PS"},     {T("PLAYSTATION"), 9, "PS"},
      {T("PLAYSTATION"), 3, "PLAYSTATION"}, {T("BACK"), 1, "もどる"},    {T("XBOX"), 7, "XBOX"},
      {T("OFF"), 4, "NON"},             {T("ON"), 5, "SÍ"},              {T("RESUME"), 10, "end"},
      {T("VASHEN NULL"), 4, "Vashen Null"},
  };
  for (const Row& r : rows) {
    Language(r.language);
    std::string text;
    ASSERT_EQ(InStep([&](KXObjectBase* self) { text = CallText(self, "translate_option", {r.label}); }), "");
    EXPECT_EQ(text, r.text) << r.label.text << " language " << r.language;
  }
  // No row: "???" in every language, even one past the rows, and no error.
  for (double l : {0.0, 1.0, 9.0, 11.0}) {
    Language(l);
    for (const Arg& a : {T("LANGUAGE"), T("resume"), T(""), N(3)}) {
      std::string text;
      ASSERT_EQ(InStep([&](KXObjectBase* self) { text = CallText(self, "translate_option", {a}); }), "");
      EXPECT_EQ(text, "???") << "'" << a.text << "' language " << l;
    }
    std::string text;
    ASSERT_EQ(InStep([&](KXObjectBase* self) { text = CallText(self, "translate_option", {}); }), "");
    EXPECT_EQ(text, "???");
  }
  // 98 rows, "BACK" twice: 97 labels.
  double size = 0;
  ASSERT_EQ(InStep([&](KXObjectBase* self) {
              RValue map;
              Play::Global("options_translation_map", &map);
              RValue result{};
              Function_CallByIndex(Function_FindBuiltIn("ds_map_size"), result, self, self, 1, &map);
              size = result.val;
            }),
            "");
  EXPECT_EQ(size, 97);
  // A known label in a language past the rows is the runtime's error.
  Language(11);
  const std::string error = InStep([](KXObjectBase* self) { CallText(self, "translate_option", {T("RESUME")}); });
  EXPECT_NE(error.find("index out of bounds request 11 maximum size is 11"), std::string::npos) << error;
}

// ---- Fonts ----

TEST_F(Texts, EachLanguageSwapsTheFontWithItsFactorAndShift) {
  Boot();
  auto g = [](const char* name) { return Play::GlobalReal(name, -1); };
  const double textbox = g("font_textbox"), big = g("font_big"), vhs = g("font_vhs"), timer = g("font_timer"),
               xirod = g("font_xirod_rus"), vcr = g("font_vcr"), vcr_small = g("font_vcr_small"),
               cyrillic = g("font_cyrillic"), money = g("font_casino_money"), chinese = g("font_chinese");
  ASSERT_EQ(chinese, FNT_chinese);
  struct Row {
    double language;
    double font;
    double selected, scale, yoffset;
  };
  const Row rows[] = {
      {0, 2, 2, 1, -2},
      {0, 3, 3, 1, 0},
      {0, big, big, 1, -3},
      {0, textbox, textbox, 1, 0},
      {1, big, FNT_japanese, 4, 1},
      {1, textbox, FNT_japanese, 1, 1},
      {1, vhs, FNT_japanese, 0.8, 3},
      {1, timer, FNT_japanese, 1, 0},
      {2, 6, FNT_korean, 2, 0},
      {2, 7, FNT_korean, 2.5, -1},
      {2, 0, FNT_korean, 2, -2},
      {3, 5, textbox, 1.2, 0},
      {3, 0, 0, 1, 1},
      {4, 1, textbox, 0.64, 0},
      {6, 4, textbox, 0.8, 0},
      {7, 0, xirod, 1, -1},
      {7, 4, textbox, 1, 0},
      {7, 2, vcr, 1, -2},
      {7, 3, vcr_small, 1.5, 0},
      {7, 7, vcr_small, 1.4, 0},
      {8, timer, chinese, 1, -1},
      {9, chinese, chinese, 1, -1},
      {9, textbox, chinese, 1, 0},
      {8, 5, chinese, 1.3, -2},
      {9, big, chinese, 4, 0},
      {1, cyrillic, cyrillic, 1, 0},
      {9, money, money, 1, 0},
      {7, cyrillic, cyrillic, 1, 0},
      {10, big, big, 1, 0},
      {10, 5, 5, 1, 0},
      {-1, textbox, textbox, 1, 0},
  };
  for (const Row& r : rows) {
    Language(r.language);
    double font = -2;
    ASSERT_EQ(InStep([&](KXObjectBase* self) {
                RValue ignored = Call(self, "draw_set_font_localized", {N(r.font)});
                RValueDestroy(&ignored);
                RValue f{};
                Function_CallByIndex(Function_FindBuiltIn("draw_get_font"), f, self, self, 0, nullptr);
                font = f.val;
              }),
              "");
    const std::string where = "language " + std::to_string(r.language) + " font " + std::to_string(r.font);
    EXPECT_EQ(font, r.selected) << where;
    EXPECT_DOUBLE_EQ(g("font_scale"), r.scale) << where;
    EXPECT_DOUBLE_EQ(g("font_yoffset"), r.yoffset) << where;
  }
  // The override keeps the font as it is, unscaled.
  Language(1);
  double font = -2;
  ASSERT_EQ(InStep([&](KXObjectBase* self) {
              RValue ignored = Call(self, "draw_set_font_localized", {N(big)});
              RValueDestroy(&ignored);
              ignored = Call(self, "draw_set_font_override", {N(2)});
              RValueDestroy(&ignored);
              RValue f{};
              Function_CallByIndex(Function_FindBuiltIn("draw_get_font"), f, self, self, 0, nullptr);
              font = f.val;
            }),
            "");
  EXPECT_EQ(font, 2);
  EXPECT_EQ(g("font_scale"), 1);
  EXPECT_EQ(g("font_yoffset"), 0);
}

// What each drawing script hands on, with the factor and shift of the font selected last.
TEST_F(Texts, TheScaledDrawingScriptsApplyTheFactorAndShift) {
  Boot();
  Language(1);
  const double big = Play::GlobalReal("font_big");
  ASSERT_EQ(InStep([&](KXObjectBase* self) {
              RValue r = Call(self, "draw_set_font_localized", {N(big)});
              RValueDestroy(&r);
              r = Call(self, "draw_text_scaled", {N(10), N(20), T("s")});
              RValueDestroy(&r);
            }),
            "");
  EXPECT_EQ(s_Draws, (std::vector<std::string>{"draw_text_transformed(10, 24, \"s\", 4, 4, 0)"}));

  struct Row {
    double scale, yoffset;
    const char* script;
    std::vector<Arg> args;
    const char* draws;
  };
  const Row rows[] = {
      {2.5, 2, "draw_text_scaled_transformed", {N(7), N(9), T("s"), N(2), N(3), N(90)},
       "draw_text_transformed(7, 24, \"s\", 5, 7.5, 90)"},
      {0.64, 0, "draw_text_scaled_outline_ext", {N(1), N(2), T("s"), N(2), N(255), N(65535)},
       "draw_text_outline_ext(1, 2, \"s\", 1.28, 255, 65535)"},
      {2, -1, "draw_text_scaled_glow_ext", {N(1), N(10), T("s"), N(3), N(2), N(255), N(0.5)},
       "draw_text_glow_ext(1, 6, \"s\", 3, 4, 255, 0.5)"},
      {2, 3, "draw_text_scaled_ext_transformed", {N(1), N(10), T("s"), N(20), N(300), N(1), N(0.5), N(45)},
       "draw_text_ext_transformed(1, 13, \"s\", 20, 300, 2, 1, 45)"},
      {2, 3, "draw_text_scaled_color", {N(1), N(10), T("s"), N(1), N(2), N(3), N(4), N(0.5)},
       "draw_text_transformed_color(1, 16, \"s\", 2, 2, 0, 1, 2, 3, 4, 0.5)"},
      {2, 3, "draw_text_scaled_colour", {N(1), N(10), T("s"), N(1), N(2), N(3), N(4), N(0.5)},
       "draw_text_transformed_color(1, 16, \"s\", 2, 2, 0, 1, 2, 3, 4, 0.5)"},
      {2, 3, "draw_text_scaled_transformed_colour",
       {N(1), N(10), T("s"), N(1), N(2), N(30), N(1), N(2), N(3), N(4), N(0.5)},
       "draw_text_transformed_color(1, 22, \"s\", 2, 4, 30, 1, 2, 3, 4, 0.5)"},
      {2, 3, "draw_text_scaled_transformed_color",
       {N(1), N(10), T("s"), N(1), N(2), N(30), N(1), N(2), N(3), N(4), N(0.5)},
       "draw_text_transformed_color(1, 22, \"s\", 2, 4, 30, 1, 2, 3, 4, 0.5)"},
      {1, 0, "draw_text_scaled", {N(5), N(6), T("s")}, "draw_text_transformed(5, 6, \"s\", 1, 1, 0)"},
  };
  for (const Row& r : rows) {
    s_Draws.clear();
    Play::SetGlobalReal("font_scale", r.scale);
    Play::SetGlobalReal("font_yoffset", r.yoffset);
    ASSERT_EQ(InStep([&](KXObjectBase* self) {
                RValue out = Call(self, r.script, r.args);
                RValueDestroy(&out);
              }),
              "")
        << r.script;
    EXPECT_EQ(s_Draws, (std::vector<std::string>{r.draws})) << r.script;
  }
}

}  // namespace
