// Text and high scores in a game the harness runs: the text built-ins in the built-in table,
// the text state put back when the game restarts, and "hiscore.dat" written into the game's
// save area at shutdown and read back by the next run's start-up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Num;
using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "vn_text_game", "display_name": "T", "room_order": ["room0"]},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "texture_pages": [{"raw": {"width": 8, "height": 8, "texels": []}}],
  "page_entries": [{"x": 0, "y": 0, "w": 8, "h": 8, "page": 0}],
  "fonts": [{"name": "fnt_a", "face": "A", "size": 2, "page_entry": 0,
             "glyphs": [{"char": 97, "x": 1, "y": 1, "w": 2, "h": 5, "shift": 3}]}],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

RValue Text(const char* s) {
  RValue v;
  RValueInitString(&v, s);
  return v;
}

// Calls a built-in and frees its arguments.
RValue Call(const char* name, std::vector<RValue> args = {}) {
  RValue r = drawtest::Call(name, args);
  for (RValue& a : args) RValueFree(&a);
  return r;
}

int CallInt(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
  return static_cast<int>(r.val);
}

std::string NameAt(int place) {
  RValue r = Call("highscore_name", {Num(place)});
  std::string s = RValueKindOf(&r) == RVK_STRING && r.pRefString && r.pRefString->text ? r.pRefString->text : "?";
  RValueFree(&r);
  return s;
}

class TextGame : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vn_text_game_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    const char* old = getenv("XDG_DATA_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(root_);
  }
  std::string root_, old_;
  bool hadOld_ = false;
};

TEST_F(TextGame, TextStateResetsOnRestartAndHighScoresOutliveTheRun) {
  std::vector<std::string> seen;
  {
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    int64_t frame = 0;
    h.afterFrame = [&](int64_t f) { frame = f; };
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      if (code != 0) return;
      if (frame == 0) {
        seen.push_back(NameAt(1));
        Call("draw_set_font", {Num(0)});
        seen.push_back(std::to_string(CallInt("string_width", {Text("aa\na")})) + " " +
                       std::to_string(CallInt("string_height", {Text("aa\na")})));
        Call("draw_set_halign", {Num(2)});
        Call("draw_set_valign", {Num(1)});
        Call("highscore_add", {Text("ann"), Num(5)});
        Call("game_restart");
      } else if (frame == 2) {
        seen.push_back(std::to_string(CallInt("draw_get_font")) + " " +
                       std::to_string(CallInt("draw_get_halign")) + " " +
                       std::to_string(CallInt("draw_get_valign")));
      }
    };
    EXPECT_EQ(h.RunGame(3), 0);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"<nobody>", "6 10", "-1 0 0"}));
  const std::string file = root_ + "/vn_text_game/hiscore.dat";
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str().substr(0, 4), "HISC");

  // The next run's start-up reads the table back.
  std::string first;
  Harness again;
  std::string error;
  ASSERT_TRUE(again.Build(kGame, &error)) << error;
  again.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 0 && first.empty()) first = NameAt(1);
  };
  EXPECT_EQ(again.RunGame(1), 0);
  EXPECT_EQ(first, "ann");
}

}  // namespace
