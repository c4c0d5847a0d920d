// INI text: the parser's quirks, look-ups, changes and the text written back.
#include "engine/io/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/memory_manager.h"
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

}  // namespace
