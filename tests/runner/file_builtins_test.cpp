// File built-ins through the built-in table on real files in a temporary save area and bundle.
#include "engine/runner/builtins/file_builtins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/io/file_system.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_table.h"
#include "engine/runner/command_line.h"
#include "tests/core/test_values.h"
#include "tests/io/file_roots.h"
#include "tests/io/zip_maker.h"

namespace {

using testvalues::Make;
using testvalues::Num;

// An argument: a number, or a text held for the call.
struct Arg {
  Arg(double d) : value(Num(d)) {}
  Arg(int d) : value(Num(d)) {}
  Arg(const char* text) : value(Make(RVK_UNDEFINED)) { RValueSetString(&value, text); }
  Arg(const std::string& text) : Arg(text.c_str()) {}
  Arg(const Arg& o) : value(Make(RVK_UNDEFINED)) { RValueAssign(&value, &o.value); }
  ~Arg() { RValueDestroy(&value); }
  RValue value;
};

RValue CallRaw(const char* name, std::vector<Arg> args) {
  static const bool registered = (File_RegisterBuiltins(), true);
  (void)registered;
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  std::vector<RValue> raw;
  for (const Arg& a : args) raw.push_back(a.value);
  RValue result = Make(RVK_UNDEFINED);
  try {
    if (index >= 0)
      Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
  } catch (...) {
    RValueDestroy(&result);
    throw;
  }
  return result;
}

double Real(const char* name, std::vector<Arg> args = {}) {
  RValue r = CallRaw(name, std::move(args));
  const double d = RValueKindOf(&r) == RVK_NUMBER ? r.val : NAN;
  RValueDestroy(&r);
  return d;
}

std::string Text(const char* name, std::vector<Arg> args = {}) {
  RValue r = CallRaw(name, std::move(args));
  std::string s = RValueKindOf(&r) == RVK_STRING && r.pRefString && r.pRefString->text ? r.pRefString->text
                                                                                      : "<not a text>";
  RValueDestroy(&r);
  return s;
}

std::string Raised(const char* name, std::vector<Arg> args) {
  return testvalues::Raised([&] {
    RValue r = CallRaw(name, args);
    RValueDestroy(&r);
  });
}

class FileBuiltinsTest : public FileRootsTest {
 protected:
  void TearDown() override {
    File_CloseAll();
    g_FileWriteTestHook = nullptr;
    FileRootsTest::TearDown();
  }
  std::string Logged() const {
    std::string all;
    for (const std::string& line : debug.lines()) all += line;
    return all;
  }
};

TEST_F(FileBuiltinsTest, TextReadingWalksNumbersStringsAndLineEnds) {
  WriteFile(save + "n.txt", "12.5\nabc");
  for (bool fromString : {false, true}) {
    SCOPED_TRACE(fromString ? "from string" : "from file");
    const double f = fromString ? Real("file_text_open_from_string", {"12.5\nabc"})
                                : Real("file_text_open_read", {"n.txt"});
    ASSERT_GE(f, 1);
    EXPECT_EQ(Real("file_text_read_real", {f}), 12.5);
    EXPECT_EQ(Real("file_text_eoln", {f}), 1);
    EXPECT_EQ(Text("file_text_read_string", {f}), "");
    EXPECT_EQ(Text("file_text_readln", {f}), "\n");
    EXPECT_EQ(Real("file_text_eof", {f}), 0);
    EXPECT_EQ(Text("file_text_read_string", {f}), "abc");
    EXPECT_EQ(Real("file_text_eof", {f}), 1);
    Real("file_text_close", {f});
  }
  WriteFile(program + "last.txt", "\xEF\xBB\xBFone\r\nlast");  // bundle only, with a byte-order mark
  const double f = Real("file_text_open_read", {"last.txt"});
  EXPECT_EQ(Text("file_text_readln", {f}), "one\r\n");
  EXPECT_EQ(Text("file_text_readln", {f}), "last");
  EXPECT_EQ(Text("file_text_readln", {f}), "");
  Real("file_text_close", {f});
  EXPECT_EQ(Raised("file_text_readln", {f}), "File is not opened for reading.");
  const double ff = Real("file_text_open_from_string", {"a\xFF" "b\rc"});
  EXPECT_EQ(Text("file_text_read_string", {ff}), "ab") << "0xFF never enters a read string";
  EXPECT_EQ(Real("file_text_eoln", {ff}), 1);
  Real("file_text_close", {ff});
  EXPECT_EQ(Real("file_text_open_from_string", {3}), -1);
  EXPECT_NE(Logged().find("ERROR!!! :: wrong type for filename"), std::string::npos);
  EXPECT_EQ(Real("file_text_open_read", {"missing.txt"}), -1);
  EXPECT_NE(Logged().find("ERROR!!! :: Failed to open file: missing.txt"), std::string::npos);
}

TEST_F(FileBuiltinsTest, ThirtyOneSlotsOfEachKindThenTheMaximumIsRaised) {
  for (int i = 1; i <= 31; ++i) ASSERT_EQ(Real("file_text_open_from_string", {"x"}), i);
  EXPECT_EQ(Raised("file_text_open_from_string", {"x"}), "Cannot open another file (maximum exceeded).");
  EXPECT_EQ(Raised("file_text_open_write", {"w.txt"}), "Cannot open another file (maximum exceeded).");
  for (int i = 1; i <= 31; ++i) ASSERT_EQ(Real("file_bin_open", {"b" + std::to_string(i), 1}), i);
  EXPECT_EQ(Raised("file_bin_open", {"b", 1}), "Cannot open another file (maximum exceeded).");
  Real("file_text_close", {7});
  EXPECT_EQ(Real("file_text_open_from_string", {"x"}), 7) << "the lowest free slot is reused";
  Real("file_bin_close", {3});
  EXPECT_EQ(Raised("file_bin_close", {3}), "Trying to close unopened file.");
  EXPECT_EQ(Raised("file_text_close", {0}), "Trying to close text file that has not been opened.");
  EXPECT_EQ(Raised("file_text_close", {32}), "Trying to close text file that has not been opened.");
  EXPECT_EQ(Raised("file_text_write_string", {1, "a"}), "File not opened for writing.");
}

TEST_F(FileBuiltinsTest, BinaryFilesWriteOnCloseAndReadBack) {
  const double w = Real("file_bin_open", {"dir/data.bin", 1});
  for (int b : {1, 2, 255, 256 + 7}) Real("file_bin_write_byte", {w, b});
  EXPECT_EQ(Real("file_bin_size", {w}), 4);
  EXPECT_EQ(Raised("file_bin_read_byte", {w}), "Error reading byte.");
  Real("file_bin_close", {w});
  EXPECT_EQ(ReadFile(save + "dir/data.bin"), std::string("\x01\x02\xFF\x07", 4));
  const double r = Real("file_bin_open", {"dir/data.bin", 0});
  Real("file_bin_seek", {r, 2});
  EXPECT_EQ(Real("file_bin_read_byte", {r}), 255);
  Real("file_bin_write_byte", {r, 9});  // mode 0 writes nothing
  EXPECT_EQ(Real("file_bin_read_byte", {r}), 7);
  EXPECT_EQ(Raised("file_bin_read_byte", {r}), "Error reading byte.");
  const double rw = Real("file_bin_open", {"dir/data.bin", 2});
  Real("file_bin_write_byte", {rw, 65});
  Real("file_bin_rewrite", {rw});
  Real("file_bin_write_byte", {rw, 66});
  Real("file_bin_close", {rw});
  Real("file_bin_close", {r});
  EXPECT_EQ(ReadFile(save + "dir/data.bin"), "B");
  EXPECT_EQ(Raised("file_bin_position", {r}), "File is not opened.");
  // Read-write on a bundle-only file reads the bundle's bytes and saves into the save area.
  WriteFile(program + "b.bin", "xy");
  const double bw = Real("file_bin_open", {"b.bin", 2});
  Real("file_bin_seek", {bw, 2});
  Real("file_bin_write_byte", {bw, 'z'});
  Real("file_bin_close", {bw});
  EXPECT_EQ(ReadFile(save + "b.bin"), "xyz");
  EXPECT_EQ(ReadFile(program + "b.bin"), "xy");
  // A binary slot left open is written at shutdown as file_bin_close would.
  const double left = Real("file_bin_open", {"left.bin", 1});
  Real("file_bin_write_byte", {left, 0x41});
  File_CloseAll();
  EXPECT_EQ(ReadFile(save + "left.bin"), "A");
}

struct TextCase {
  const char* function;
  std::vector<Arg> args;
  std::string expected;
};

TEST_F(FileBuiltinsTest, NameAndFileOperations) {
  WriteFile(save + "a.sav", "x");
  WriteFile(program + "bundle.txt", "b");
  const TextCase cases[] = {
      {"filename_change_ext", {"a.txt", "dat"}, "adat"},
      {"filename_change_ext", {"a", "dat"}, "a.dat"},
      {"filename_change_ext", {"a", ".dat"}, "a.dat"},
      {"filename_change_ext", {"a", ""}, "a"},
      {"filename_ext", {"dir.d\\file"}, ".d\\file"},
      {"filename_ext", {"file"}, ""},
      {"filename_name", {"a/b\\c.txt"}, "c.txt"},
      {"filename_name", {"plain"}, "plain"},
      {"filename_path", {"a.sav"}, save},
      {"filename_path", {"bundle.txt"}, program},
      {"filename_path", {"x\\y\\z.txt"}, "x\\y\\"},
      {"filename_path", {"nowhere.txt"}, ""},
      {"filename_dir", {"a.sav"}, save.substr(0, save.size() - 1)},
      {"filename_dir", {"x/y/z.txt"}, "x/y"},
      {"filename_drive", {"/home/x"}, ""},
      {"filename_drive", {"C:\\x"}, "C:"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(Text(c.function, c.args), c.expected) << c.function;

  // write_real's format, through a file written on close.
  const double f = Real("file_text_open_write", {"real.txt"});
  Real("file_text_write_real", {f, 1.5});
  Real("file_text_write_real", {f, 1234567});
  Real("file_text_writeln", {f});
  Real("file_text_write_string", {f, "a\nb"});
  EXPECT_FALSE(std::filesystem::exists(save + "real.txt")) << "written only on close";
  Real("file_text_close", {f});
  EXPECT_EQ(ReadFile(save + "real.txt"), "1.5 1.23457e+06 \r\na\r\nb");
  const double a = Real("file_text_open_append", {"bundle.txt"});
  Real("file_text_write_string", {a, "c"});
  Real("file_text_close", {a});
  EXPECT_EQ(ReadFile(save + "bundle.txt"), "bc");
  EXPECT_EQ(ReadFile(program + "bundle.txt"), "b") << "the bundle is never written";
  std::filesystem::remove(save + "bundle.txt");

  EXPECT_EQ(Real("file_exists", {"bundle.txt"}), 1);
  EXPECT_EQ(Real("file_delete", {"bundle.txt"}), 0);
  EXPECT_TRUE(std::filesystem::exists(program + "bundle.txt"));
  EXPECT_EQ(Real("file_copy", {"bundle.txt", "copies/b2.txt"}), 0);
  EXPECT_EQ(ReadFile(save + "copies/b2.txt"), "b");
  EXPECT_EQ(Real("file_copy", {"none.txt", "c.txt"}), -1);
  EXPECT_NE(Logged().find("Unable to open source file none.txt"), std::string::npos);

  // file_rename never replaces an existing file.
  WriteFile(save + "b.sav", "keep");
  EXPECT_EQ(Real("file_rename", {"a.sav", "b.sav"}), 0);
  EXPECT_EQ(ReadFile(save + "a.sav"), "x");
  EXPECT_EQ(ReadFile(save + "b.sav"), "keep");
  EXPECT_EQ(Real("file_rename", {"a.sav", "c.sav"}), 1);
  EXPECT_EQ(ReadFile(save + "c.sav"), "x");
  EXPECT_EQ(Real("file_rename", {"bundle.txt", "d.sav"}), 0) << "only save-area files";
  EXPECT_EQ(Real("file_delete", {"c.sav"}), 1);
  EXPECT_FALSE(std::filesystem::exists(save + "c.sav"));
}

TEST_F(FileBuiltinsTest, AttributesAndListings) {
  WriteFile(save + "ro.txt", "r");
  chmod((save + "ro.txt").c_str(), 0444);
  WriteFile(save + "one.dat", "1");
  WriteFile(program + "one.dat", "1");
  WriteFile(program + "two.dat", "2");
  WriteFile(save + ".hidden.dat", "h");
  std::filesystem::create_directories(save + "sub.dat");
  EXPECT_EQ(Real("file_attributes", {"ro.txt", 1}), 1);
  EXPECT_EQ(Real("file_attributes", {"ro.txt", 2}), 0);
  EXPECT_EQ(Real("file_attributes", {"ro.txt", 0x37}), 33);
  EXPECT_EQ(Real("file_attributes", {"two.dat", 32}), 32);
  EXPECT_EQ(Real("file_attributes", {".hidden.dat", 2}), 2);
  EXPECT_EQ(Real("file_attributes", {"sub.dat", 0xFF}), 16);
  EXPECT_EQ(Real("file_attributes", {"gone", 0xFF}), 0);

  auto list = [&](const char* mask, int attr) {
    std::vector<std::string> names;
    for (std::string n = Text("file_find_first", {mask, attr}); !n.empty(); n = Text("file_find_next"))
      names.push_back(n);
    Real("file_find_close");
    std::sort(names.begin(), names.end());
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(list("*.dat", 0), (V{".hidden.dat", "one.dat", "two.dat"}));
  EXPECT_EQ(list("*.dat", 16), (V{".hidden.dat", "one.dat", "sub.dat", "two.dat"}));
  EXPECT_EQ(list("*.dat", 2), (V{".hidden.dat"}));
  EXPECT_EQ(list("*.none", 0), V{});
  EXPECT_EQ(Text("file_find_next"), "");
}

TEST_F(FileBuiltinsTest, DirectoryDestroyNeverRemovesTheSaveAreaItself) {
  WriteFile(save + "keep.sav", "k");
  for (const char* name : {".", "", "./", "a/..", "../save"}) {
    Real("directory_destroy", {name});
    EXPECT_TRUE(std::filesystem::exists(save + "keep.sav")) << "'" << name << "'";
  }
  WriteFile(root + "/target/t.txt", "t");
  WriteFile(save + "tree/inner/f.txt", "f");
  std::filesystem::create_directory_symlink(root + "/target", save + "tree/link");
  EXPECT_EQ(Real("directory_exists", {"tree/inner"}), 1);
  Real("directory_destroy", {"tree"});
  EXPECT_FALSE(std::filesystem::exists(save + "tree"));
  EXPECT_EQ(ReadFile(root + "/target/t.txt"), "t");
  EXPECT_EQ(Real("directory_create", {"new/deep"}), 1);
  EXPECT_TRUE(std::filesystem::is_directory(save + "new/deep"));
}

// Removes every file of the save area but the target, so the finished temporary file is gone
// when it is to be renamed over the target: the write fails after the data was complete.
std::string s_HookSave;
void LoseTemporaryFile(FileWriteStep step) {
  if (step != FileWriteStep::TempComplete) return;
  for (const auto& e : std::filesystem::directory_iterator(s_HookSave))
    if (e.path().filename() != "slot.sav") std::filesystem::remove(e.path());
}

TEST_F(FileBuiltinsTest, AFailedSaveOnCloseIsReportedAndKeepsTheOldFile) {
  WriteFile(save + "slot.sav", "old");
  s_HookSave = save;
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    debug.console.lines.clear();
    g_FileWriteTestHook = LoseTemporaryFile;
    if (binary) {
      const double f = Real("file_bin_open", {"slot.sav", 1});
      Real("file_bin_write_byte", {f, 65});
      Real("file_bin_close", {f});
    } else {
      const double f = Real("file_text_open_write", {"slot.sav"});
      Real("file_text_write_string", {f, "new"});
      Real("file_text_close", {f});
    }
    g_FileWriteTestHook = nullptr;
    EXPECT_EQ(ReadFile(save + "slot.sav"), "old");
    EXPECT_NE(Logged().find("Error saving file " + save + "slot.sav"), std::string::npos) << Logged();
  }
}

TEST_F(FileBuiltinsTest, CsvGridsKeepEveryFieldAsAString) {
  WriteFile(save + "t.csv", "a,b,c\r\n\r\n1,2\r\n\"x,y\",\"say \"\"hi\"\"\",3,4\r\nab\"c,d\"e\r\n\r\n");
  const double index = Real("load_csv", {"t.csv"});
  ASSERT_GE(index, 0);
  CDS_Grid* g = DsGrid_Find(static_cast<int32_t>(index));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->width, 3);
  ASSERT_EQ(g->height, 4);
  auto cell = [&](int x, int y) {
    const RValue* v = g->Cell(x, y);
    return RValueKindOf(v) == RVK_STRING ? std::string(v->pRefString->text) : "<real " + std::to_string(v->val) + ">";
  };
  const char* expected[4][3] = {{"a", "b", "c"}, {"1", "2", "<real 0.000000>"}, {"x,y", "say \"hi\"", "3"},
                                {"abc", "d\"e", "<real 0.000000>"}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(cell(x, y), expected[y][x]) << x << "," << y;
  DsTables_DestroyAll();
  WriteFile(save + "blank.csv", "\r\n\n\r");
  EXPECT_EQ(Real("load_csv", {"blank.csv"}), -1);
  EXPECT_EQ(Real("load_csv", {"missing.csv"}), -1);
  EXPECT_EQ(Raised("load_csv", {3}), "load_csv - parameter should be a filename");
}

TEST_F(FileBuiltinsTest, CommandLineEnvironmentAndHttpChecks) {
  CommandLine_Parse("game -x \"two words\"");
  const int32_t count = CommandLine_WordCount();
  ASSERT_GE(count, 3);
  EXPECT_EQ(Real("parameter_count"), count);
  EXPECT_EQ(Text("parameter_string", {count - 1}), "two words");
  EXPECT_EQ(Text("parameter_string", {count}), "");
  EXPECT_EQ(Text("parameter_string", {-1}), "");
  EXPECT_EQ(CommandLine_WordCopy(count), nullptr);
  char* word = CommandLine_WordCopy(count - 1);
  EXPECT_STREQ(word, "two words");
  MemoryManager_Free(word);
  setenv("VN_FILE_TEST_VAR", "v\xC3\xA9", 1);
  EXPECT_EQ(Text("environment_get_variable", {"VN_FILE_TEST_VAR"}), "v\xC3\xA9");
  unsetenv("VN_FILE_TEST_VAR");
  EXPECT_EQ(Text("environment_get_variable", {"VN_FILE_TEST_VAR"}), "");
  EXPECT_EQ(Real("http_get", {"HTTP://127.0.0.1/"}), -1);
  EXPECT_EQ(Text("http_get_request_crossorigin"), "");
}

// The archive is found in the save area first, then in the bundle; entries land in the save area.
TEST_F(FileBuiltinsTest, ZipUnzipUnpacksIntoTheSaveArea) {
  ASSERT_TRUE(MakeZip(program + "pack.zip",
                      "  z.writestr('f/', '')\n"
                      "  z.writestr('f/a.txt', 'bundle')\n"
                      "  z.writestr('b.txt', 'bee')\n"));
  EXPECT_EQ(Real("zip_unzip", {"pack.zip", "out"}), 3);
  EXPECT_EQ(ReadFile(save + "out/f/a.txt"), "bundle");
  EXPECT_EQ(ReadFile(save + "out/b.txt"), "bee");
  EXPECT_FALSE(std::filesystem::exists(program + "out"));
  ASSERT_TRUE(MakeZip(save + "pack.zip", "  z.writestr('s.txt', 'save')\n"));
  EXPECT_EQ(Real("zip_unzip", {"pack.zip", "out2"}), 1);
  EXPECT_EQ(ReadFile(save + "out2/s.txt"), "save");
  EXPECT_EQ(Real("zip_unzip", {"missing.zip", "out"}), 0);
}

TEST(FileRegistrationTest, TheFileCategoryRegistersInOneOrder) {
  static const bool registered = (File_RegisterBuiltins(), true);
  (void)registered;
  const char* order[] = {"file_bin_open", "load_csv", "ini_open", "ini_section_delete", "json_encode",
                         "zip_unzip", "http_get", "http_set_request_crossorigin"};
  int32_t last = -1;
  for (const char* name : order) {
    const int32_t index = Function_FindBuiltIn(name);
    EXPECT_GT(index, last) << name;
    last = index;
  }
  EXPECT_EQ(Function_FindBuiltIn("load_csv") - Function_FindBuiltIn("file_bin_open"), 41);
}

}  // namespace
