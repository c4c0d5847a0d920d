// A written game saves with the text-file built-ins in one run and reads every value back in a
// second run of the same game: the road of the game's save files. The save area lies inside the
// current directory here, so a path mapped twice would land in the wrong place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/directories.h"
#include "tools/harness/harness.h"

namespace {

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "vn_save_game", "room_order": ["room_a"]},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a", "events": [{"type": "create", "code": "c0"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 1, "y": 1, "id": 100001}]}]
})";

// A built-in called as compiled code calls it; the result as text, or the number printed.
struct Call {
  RValue result;
  Call(const char* name, std::vector<RValue> args) {
    RValueInitUnset(&result);
    result.kind = RVK_UNDEFINED;
    const int32_t index = Function_FindBuiltIn(name);
    if (index >= 0) Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    for (RValue& a : args) RValueDestroy(&a);
  }
  ~Call() { RValueDestroy(&result); }
  double Real() const { return RValueKindOf(&result) == RVK_NUMBER ? result.val : -999; }
  std::string Text() const {
    return RValueKindOf(&result) == RVK_STRING && result.pRefString ? result.pRefString->text : "<not a text>";
  }
};

RValue Str(const char* text) {
  RValue v;
  RValueInitString(&v, text);
  return v;
}
RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

class FileSaveGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vn_save_game_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    const char* old = getenv("XDG_DATA_HOME");
    hadXdg = old != nullptr;
    if (old) oldXdg = old;
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    Directories_Clear();
  }
  void TearDown() override {
    if (hadXdg) setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    Directories_Clear();
    std::filesystem::remove_all(root);
  }
  std::string root, oldXdg;
  bool hadXdg = false;
};

TEST_F(FileSaveGameTest, ASaveWrittenInOneRunIsReadWholeInTheNext) {
  vnharness::Harness writer;
  std::string error;
  ASSERT_TRUE(writer.Build(kGame, &error)) << error;
  writer.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    const double f = Call("file_text_open_write", {Str("saves/slot1.txt")}).Real();
    Call("file_text_write_string", {Num(f), Str("hero name")});
    Call("file_text_writeln", {Num(f)});
    Call("file_text_write_real", {Num(f), Num(42.5)});
    Call("file_text_write_real", {Num(f), Num(-3)});
    Call("file_text_writeln", {Num(f)});
    Call("file_text_write_string", {Num(f), Str("last line")});
    Call("file_text_close", {Num(f)});
  };
  EXPECT_EQ(writer.RunGame(3), 0);
  const std::string path = root + "/vn_save_game/saves/slot1.txt";
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "hero name\r\n42.5 -3 \r\nlast line");

  vnharness::Harness reader;
  ASSERT_TRUE(reader.Build(kGame, &error)) << error;
  std::vector<std::string> read;
  reader.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    const double f = Call("file_text_open_read", {Str("saves/slot1.txt")}).Real();
    read.push_back(std::to_string(f >= 1));
    read.push_back(Call("file_text_read_string", {Num(f)}).Text());
    Call("file_text_readln", {Num(f)});
    read.push_back(std::to_string(Call("file_text_read_real", {Num(f)}).Real()));
    read.push_back(std::to_string(Call("file_text_read_real", {Num(f)}).Real()));
    Call("file_text_readln", {Num(f)});
    read.push_back(Call("file_text_readln", {Num(f)}).Text());
    read.push_back(std::to_string(Call("file_text_eof", {Num(f)}).Real()));
    Call("file_text_close", {Num(f)});
  };
  EXPECT_EQ(reader.RunGame(3), 0);
  EXPECT_EQ(read, (std::vector<std::string>{"1", "hero name", "42.500000", "-3.000000", "last line", "1.000000"}));
}

}  // namespace
