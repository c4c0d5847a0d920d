// INI text: the parser's quirks, look-ups, changes and the text written back.
#include "engine/io/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/ini_builtins.h"
#include "tests/io/file_roots.h"

namespace {

std::string Build(const IniFile& ini) {
  uint32_t length = 0;
  char* text = ini.BuildText(&length);
  std::string out(text, length);
  MemoryManager_Free(text);
  return out;
}

IniFile* Parse(const std::string& text) { return new IniFile(text.data(), static_cast<uint32_t>(text.size())); }

std::string Value(const IniFile& ini, const char* section, const char* key) {
  const char* v = ini.Read(section, key);
  return v ? v : "(none)";
}

TEST(IniFile, ParserQuirks) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"[a]\nx=1\n[b]\ny = \"two words\" ; note\n", "b", "y", "two words"},
      {"[a]\nx=1\n[b]\ny = \"two words\" ; note\n", "a", "x", "1"},
      {"[s]\nkey = value   ; comment\n", "s", "key", "value"},
      {"[s]\nkey=\n", "s", "key", "(none)"},
      {"[s]\nkey=   # only a comment\nnext=2\n", "s", "key", "(none)"},
      {"[s]\nk1=1\n; a comment line\nk2=2\n", "s", "k2", "2"},
      {"[s]\r\nk1=1\r\n# comment\r\nk2=2\r\n", "s", "k2", "2"},
      {"[s]\nquoted='single' rest ignored\n", "s", "quoted", "single"},
      {"[s]\nopen=\"no closing quote\nnext=3\n", "s", "open", "no closing quote"},
      {"[s]\nopen=\"no closing quote\nnext=3\n", "s", "next", "3"},
      {"early=1\n[s]\nk=v\n", "s", "early", "(none)"},
      {"[s]\nno equals here\nk=v\n", "s", "no equals here\nk", "v"},
      {"[s]\n=empty key\n", "s", "", "empty key"},
      {"[s]\nlast=", "s", "last", ""},
      {"[multi\nline]\nk=v\n", "multi\nline", "k", "v"},
      {"[ spaced ]\nk=v\n", " spaced ", "k", "v"},
      {"\xEF\xBB\xBF[bom]\nk=v\n", "bom", "k", "v"},
      {"[s]\nk=1\n[s]\nk=2\n", "s", "k", "2"},
      {"[s]\nk=1\nk=2\n", "s", "k", "2"},
      {"[s]\nk=v\n[unclosed\nx=1\n", "s", "k", "v"},
      {"[S]\nk=v\n", "s", "k", "(none)"},
      {"[s]\nk=trailing tabs\t\t\n", "s", "k", "trailing tabs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IniFile* ini = Parse(c.text);
    EXPECT_EQ(Value(*ini, c.section, c.key), c.value);
    delete ini;
  }
}

TEST(IniFile, BuildingListsNewestFirstWithQuotedValues) {
  IniFile* ini = Parse("[a]\nx=1\n[b]\ny = \"two words\" ; note\nz=3\n");
  EXPECT_EQ(Build(*ini), "[b]\r\nz=\"3\"\r\ny=\"two words\"\r\n[a]\r\nx=\"1\"\r\n");
  EXPECT_FALSE(ini->changed());
  delete ini;
}

TEST(IniFile, ChangesAndDeletes) {
  IniFile* ini = Parse("[s]\nk=1\n[s]\nk=2\n");
  EXPECT_TRUE(ini->DeleteSection("s"));
  EXPECT_EQ(Value(*ini, "s", "k"), "1") << "the earlier section is seen again";
  EXPECT_TRUE(ini->changed());
  ini->Set("new", "a", "b");
  ini->Set("new", "a", "c");
  EXPECT_EQ(Value(*ini, "new", "a"), "c");
  EXPECT_TRUE(ini->DeleteKey("new", "a"));
  EXPECT_FALSE(ini->DeleteKey("new", "a"));
  EXPECT_FALSE(ini->DeleteSection("missing"));
  ini->Set("SYSTEM_COMMAND", "other", "x");
  EXPECT_EQ(ini->FindSection("SYSTEM_COMMAND"), nullptr) << "that section stores nothing";
  delete ini;
}

TEST(IniFile, IntegerValues) {
  EXPECT_EQ(Ini_ReadInt("42abc"), 42);
  EXPECT_EQ(Ini_ReadInt("  -7"), -7);
  EXPECT_EQ(Ini_ReadInt("True"), 0);
  EXPECT_EQ(Ini_ReadInt(nullptr), 0);
}

using IniFiles = FileRootsTest;

TEST_F(IniFiles, FlushWritesTheSaveAreaOnlyWhenChanged) {
  WriteFile(program + "game.ini", "[a]\nx=1\n");
  {
    IniFile ini("game.ini");
    EXPECT_EQ(Value(ini, "a", "x"), "1") << "read from the bundle";
    ini.Flush();
    EXPECT_FALSE(std::filesystem::exists(save + "game.ini")) << "only read: nothing written";
    ini.Set("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_EQ(ReadFile(save + "game.ini"), "[a]\r\nx=\"1\"\r\n");
    EXPECT_FALSE(ini.changed());
  }
  WriteFile(save + "game.ini", "[a]\nx=2\n");
  IniFile fromSave("game.ini");
  EXPECT_EQ(Value(fromSave, "a", "x"), "2") << "the save area's copy comes first";
  IniFile missing("none.ini");
  EXPECT_EQ(missing.sections(), nullptr);
}

// The built-ins, called by index as compiled code calls them.
class IniBuiltins : public FileRootsTest {
 protected:
  void SetUp() override {
    FileRootsTest::SetUp();
    Ini_RegisterBuiltins();
  }
  void TearDown() override {
    Ini_CloseWithoutSaving();
    Function_Free();
    FileRootsTest::TearDown();
  }
  // Arguments are texts, or numbers when they parse as one; the result as text.
  std::string Call(const char* name, std::vector<std::string> in = {}) {
    // Released however the call ends: a raised error throws through it.
    struct Values {
      std::vector<RValue> v;
      ~Values() {
        for (RValue& x : v) RValueDestroy(&x);
      }
    } values{std::vector<RValue>(in.size() + 1)};
    std::vector<RValue>& args = values.v;
    for (size_t i = 0; i < in.size(); ++i) {
      char* end = nullptr;
      const double d = std::strtod(in[i].c_str(), &end);
      if (!in[i].empty() && end && *end == '\0') {
        RValueFromReal(&args[i], d);
      } else {
        args[i].v64 = 0;
        args[i].flags = 0;
        args[i].kind = RVK_UNDEFINED;
        RValueSetString(&args[i], in[i].c_str());
      }
    }
    RValue& result = args.back();
    result.kind = RVK_UNDEFINED;
    const int argc = static_cast<int>(in.size());
    Function_CallByIndex(Function_FindBuiltIn(name), result, nullptr, nullptr, argc, args.data());
    if (result.kind != RVK_STRING) return std::to_string(static_cast<long long>(result.val));
    return result.pRefString && result.pRefString->text ? result.pRefString->text : "";
  }
};

TEST_F(IniBuiltins, ReadWriteAndClose) {
  Call("ini_open", {"conf/game.ini"});
  EXPECT_EQ(Call("ini_read_string", {"s", "k", "fallback"}), "fallback");
  EXPECT_EQ(Call("ini_read_string", {"s", "k", "3"}), "3") << "a number default in its printed form";
  Call("ini_write_real", {"s", "speed", "2"});
  EXPECT_EQ(Call("ini_read_string", {"s", "speed", "x"}), "2.000000");
  EXPECT_EQ(Call("ini_read_real", {"s", "speed", "0"}), "2");
  Call("ini_write_string", {"s", "name", "blade"});
  EXPECT_EQ(Call("ini_key_exists", {"s", "name"}), "1");
  EXPECT_EQ(Call("ini_section_exists", {"s"}), "1");
  Call("ini_key_delete", {"s", "name"});
  EXPECT_EQ(Call("ini_key_exists", {"s", "name"}), "0");
  EXPECT_EQ(Call("ini_close"), "[s]\r\nspeed=\"2.000000\"\r\n");
  EXPECT_EQ(ReadFile(save + "conf/game.ini"), "[s]\r\nspeed=\"2.000000\"\r\n");
  EXPECT_EQ(Call("ini_close"), "") << "nothing open";
}

TEST_F(IniBuiltins, FromStringIsNeverWrittenAndReadOnlyIsNotWritten) {
  WriteFile(program + "ro.ini", "[a]\nx=1\n");
  Call("ini_open", {"ro.ini"});
  EXPECT_EQ(Call("ini_close"), "[a]\r\nx=\"1\"\r\n");
  EXPECT_FALSE(std::filesystem::exists(save + "ro.ini"));
  Call("ini_open_from_string", {"[a]\nx=5\n"});
  EXPECT_EQ(Call("ini_read_real", {"a", "x", "0"}), "5");
  Call("ini_write_string", {"a", "x", "6"});
  Call("ini_close");
  EXPECT_TRUE(std::filesystem::is_empty(save));
}

TEST_F(IniBuiltins, NoOpenIniRaises) {
  const ErrorRaiseMode saved = g_ErrorRaiseMode;
  g_ErrorRaiseMode = ERROR_RAISE_TEXT;
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"ini_read_string", {"a", "b", "c"}}, {"ini_write_real", {"a", "b", "1"}},
      {"ini_key_delete", {"a", "b"}},       {"ini_section_exists", {"a"}},
  };
  const char* expected[] = {"Trying to read from undefined INI file", "Trying to write to undefined INI file",
                            "Trying to change undefined INI file", "Trying to read from undefined INI file"};
  for (size_t i = 0; i < 4; ++i) {
    try {
      Call(cases[i].first, cases[i].second);
      ADD_FAILURE() << cases[i].first;
    } catch (const KXTSLException& e) {
      EXPECT_STREQ(e.Message(), expected[i]);
    }
  }
  g_ErrorRaiseMode = saved;
}

}  // namespace
