// External library calls against a real library built beside this program: marshalling,
// definitions, name variants, the "-ext" skip, frees, the load explanation, and the rule that
// only the program folder is ever loaded from.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/directories.h"
#include "engine/platform/console_capture.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/extensions/dll_calls.h"
#include "engine/runner/extensions/extension_builtins.h"
#include "engine/runner/extensions/runner_interface.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLibrary = "libvnext_test.so";

std::string ProgramFolder() { return fs::canonical("/proc/self/exe").parent_path().string(); }

std::string Cwd() {
  char text[4096];
  return getcwd(text, sizeof text) ? text : "";
}

// What the test library noted, read through a handle of the test's own.
template <typename Fn>
Fn Note(const char* name) {
  static void* handle = dlopen((ProgramFolder() + "/" + kLibrary).c_str(), RTLD_NOW);
  return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}
int Calls() { return Note<int (*)()>("ext_note_calls")(); }

// Script values that free themselves.
struct Values {
  std::vector<RValue> v;
  Values& Real(double d) {
    RValue r{};
    RValueFromReal(&r, d);
    v.push_back(r);
    return *this;
  }
  Values& Text(const char* t) {
    RValue r{};
    RValueInitString(&r, t);
    v.push_back(r);
    return *this;
  }
  ~Values() {
    for (RValue& r : v) RValueDestroy(&r);
  }
};

struct Result {
  RValue r{};
  Result() { RValueFromReal(&r, -99); }
  ~Result() { RValueDestroy(&r); }
};

// Every open the layer asks for, and the working directory at the time.
struct Opens {
  static inline std::vector<std::string> paths, cwds;
  static void* Open(const char* path) {
    paths.push_back(path);
    cwds.push_back(Cwd());
    return g_DefaultSystem->open(path);
  }
  static inline const DllSystem* g_DefaultSystem = nullptr;
};

class ExternalCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = ProgramFolder();
    save_ = ::testing::TempDir() + "vn_dll_save_" + std::to_string(getpid());
    fs::create_directories(save_);
    Directories_Use(nullptr, nullptr, program_.c_str(), save_.c_str());
    DLL_Reset();
    g_RunnerOptions.externalFlag = false;
    Opens::g_DefaultSystem = g_DllSystem;
    Opens::paths.clear();
    Opens::cwds.clear();
    watched_ = *g_DllSystem;
    watched_.open = Opens::Open;
    g_DllSystem = &watched_;
  }
  void TearDown() override {
    g_DllSystem = Opens::g_DefaultSystem;
    DLL_Reset();
    g_RunnerOptions.externalFlag = false;
    Directories_Clear();
    fs::remove_all(save_);
  }

  int32_t Define(const char* name, std::vector<int32_t> types, bool text = false, const char* dll = kLibrary) {
    return DLL_Define(dll, name, 0, static_cast<int32_t>(types.size()), types.data(), text);
  }
  void Call(int32_t index, Values& args, Result& out) {
    DLL_Call(nullptr, nullptr, index, static_cast<int>(args.v.size()), args.v.data(), &out.r);
  }
  std::string Lines(const ConsoleCapture& c) {
    std::string all;
    for (const std::string& l : c.lines()) all += l;
    return all;
  }

  std::string program_, save_;
  DllSystem watched_{};
  ConsoleCapture release_{&g_ReleaseConsole}, debug_{&g_DebugConsole};
};

TEST_F(ExternalCalls, TextThenRealReceivesEachArgumentByItsKind) {
  const int32_t f = Define("ext_text_real", {1, 0});
  ASSERT_GE(f, 0) << Lines(release_);
  {
    Values args;
    args.Text("abc").Real(2.5);
    Result out;
    Call(f, args, out);
    EXPECT_EQ(RValueKindOf(&out.r), RVK_NUMBER);
    EXPECT_DOUBLE_EQ(out.r.val, 302.5);
    EXPECT_FALSE(Note<bool (*)()>("ext_note_text_was_null")());
    EXPECT_STREQ(Note<const char* (*)()>("ext_note_text")(), "abc");
  }
  {  // the wrong kinds: a number where a text goes is a null pointer, a text where a real goes 0.0
    Values args;
    args.Real(7).Text("x");
    Result out;
    Call(f, args, out);
    EXPECT_TRUE(Note<bool (*)()>("ext_note_text_was_null")());
    EXPECT_DOUBLE_EQ(Note<double (*)()>("ext_note_real")(), 0.0);
    EXPECT_DOUBLE_EQ(out.r.val, 0.0);
  }
}

TEST_F(ExternalCalls, EverySignatureFamilyLandsItsArgumentsInPlace) {
  const int32_t mixed = Define("ext_mixed4", {0, 1, 0, 1});
  const int32_t sum16 = Define("ext_sum16", std::vector<int32_t>(16, 0));
  const int32_t textResult = Define("ext_text_result", {1, 0}, true);
  const int32_t nullText = Define("ext_null_text", {}, true);
  ASSERT_TRUE(mixed >= 0 && sum16 >= 0 && textResult >= 0 && nullText >= 0) << Lines(release_);
  Values m;
  m.Real(1).Text("ab").Real(3).Text("abcd");
  Result mOut;
  Call(mixed, m, mOut);
  EXPECT_DOUBLE_EQ(mOut.r.val, 1000 + 30 + 2 + 2);
  Values s;
  for (int i = 1; i <= 16; ++i) s.Real(i);
  Result sOut;
  Call(sum16, s, sOut);
  EXPECT_DOUBLE_EQ(sOut.r.val, 1496) << "sum of k * k for k = 1..16: every real in its place";
  Values t;
  t.Text("hi").Real(2);
  Result tOut;
  Call(textResult, t, tOut);
  ASSERT_EQ(RValueKindOf(&tOut.r), RVK_STRING);
  EXPECT_STREQ(tOut.r.pRefString->text, "hi:2");
  Values none;
  Result nOut;
  Call(nullText, none, nOut);
  EXPECT_EQ(RValueKindOf(&nOut.r), RVK_STRING) << "a null text is a string without text";
  EXPECT_TRUE(!nOut.r.pRefString || !nOut.r.pRefString->text || !*nOut.r.pRefString->text);
}

TEST_F(ExternalCalls, DefiningAgainGivesTheSameIndexWithTheNewSignature) {
  const int32_t first = Define("ext_text_real", {0, 0});
  const int32_t again = Define("ext_text_real", {1, 0});
  ASSERT_GE(first, 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(DLL_FunctionCount(), 1);
  EXPECT_EQ(DLL_GetFunction(again)->argTypes[0], 1);
  Values args;
  args.Text("abc").Real(4);
  Result out;
  Call(again, args, out);
  EXPECT_STREQ(Note<const char* (*)()>("ext_note_text")(), "abc") << "the first argument is a text now";
  EXPECT_DOUBLE_EQ(out.r.val, 304);
}

TEST_F(ExternalCalls, TheTableGrowsByFive) {
  const char* names[] = {"ext_text_real", "ext_text_result", "ext_mixed4", "ext_sum16", "ext_null_text", "ext_builtin"};
  for (const char* n : names) ASSERT_GE(Define(n, {}), 0) << n;
  EXPECT_EQ(DLL_FunctionCount(), 6);
  EXPECT_EQ(DLL_FunctionCapacity(), 10);
}

TEST_F(ExternalCalls, AFailedLoadTriesTheSevenVariantsInTheSameFolderWithoutChangingDirectory) {
  const std::string before = Cwd();
  EXPECT_EQ(Define("f", {}, false, "tool.dll"), -1);
  const std::vector<std::string> expected = {
      program_ + "/tool.dll",       program_ + "/libtool.so",   program_ + "/tool_x64.so",
      program_ + "/libtool_x64.so", program_ + "/tool_arm.so",  program_ + "/libtool_arm.so",
      program_ + "/tool_arm64.so",  program_ + "/libtool_arm64.so"};
  EXPECT_EQ(Opens::paths, expected);
  for (const std::string& c : Opens::cwds) EXPECT_EQ(c, before);
  EXPECT_EQ(Cwd(), before);
  const std::string log = Lines(release_);
  EXPECT_NE(log.find("LoadLibraryW(\"" + program_ + "/tool.dll\") for function \"f\" failed with error code"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(". File doesn't exist.\n"), std::string::npos) << log;
}

TEST_F(ExternalCalls, AVariantIsFoundAndTheRecordKeepsTheNameAsResolved) {
  const int32_t f = Define("ext_sum16", std::vector<int32_t>(16, 0), false, "vnext_test.dll");
  ASSERT_GE(f, 0) << Lines(release_);
  EXPECT_EQ(Opens::paths.back(), program_ + "/libvnext_test.so");
  EXPECT_EQ(std::string(DLL_GetFunction(f)->path), program_ + "/vnext_test.dll");
}

TEST_F(ExternalCalls, AWrongArgumentCountGivesZeroWithoutACall) {
  const int32_t f = Define("ext_text_real", {1, 0});
  ASSERT_GE(f, 0);
  const int before = Calls();
  Values args;
  args.Text("abc");
  Result out;
  Call(f, args, out);
  EXPECT_EQ(RValueKindOf(&out.r), RVK_NUMBER);
  EXPECT_EQ(out.r.val, 0.0);
  EXPECT_EQ(Calls(), before);
}

TEST_F(ExternalCalls, ExtSkipsPlainFunctionsButStillCallsTheBuiltinSignature) {
  const int32_t plain = Define("ext_text_real", {1, 0});
  const int32_t builtin = Define("ext_builtin", {0, 0, 0});
  ASSERT_GE(plain, 0);
  ASSERT_GE(builtin, 0);
  EXPECT_EQ(DLL_GetFunction(plain)->binding, DLL_BINDING_PLAIN);
  EXPECT_EQ(DLL_GetFunction(builtin)->binding, DLL_BINDING_BUILTIN) << "found under its mangled name";
  g_RunnerOptions.externalFlag = true;
  const int before = Calls();
  Values p;
  p.Text("abc").Real(1);
  Result pOut;
  Call(plain, p, pOut);
  EXPECT_EQ(pOut.r.val, 0.0);
  EXPECT_EQ(Calls(), before);
  Values b;
  b.Real(1).Real(2);  // the built-in signature takes any count
  Result bOut;
  Call(builtin, b, bOut);
  EXPECT_EQ(Calls(), before + 1);
  EXPECT_DOUBLE_EQ(bOut.r.val, 2000);  // the entry point never ran here: argReal is null in its table
}

TEST_F(ExternalCalls, ExternalFreeOfABareNameFreesNothingAndOfTheResolvedPathFreesTheLibrary) {
  const int32_t f = Define("ext_text_real", {0, 0});
  ASSERT_GE(f, 0);
  Values bare;
  bare.Text(kLibrary);
  Result ignored;
  F_ExternalFree(ignored.r, nullptr, nullptr, 1, bare.v.data());
  EXPECT_NE(DLL_GetFunction(f)->module, nullptr);
  Values full;
  full.Text((program_ + "/" + kLibrary).c_str());
  F_ExternalFree(ignored.r, nullptr, nullptr, 1, full.v.data());
  EXPECT_EQ(DLL_GetFunction(f)->module, nullptr);
  const int before = Calls();
  Values args;
  args.Real(1).Real(2);
  Result out;
  Call(f, args, out);
  EXPECT_EQ(out.r.val, 0.0);
  EXPECT_EQ(Calls(), before);
}

TEST_F(ExternalCalls, TheBuiltinsRaiseWhatTheyRefuse) {
  g_ErrorRaiseMode = ERROR_RAISE_TEXT;
  struct Case {
    std::vector<double> numbers;  // after the dll and function names
    const char* message;
  };
  const Case cases[] = {
      {{0, 0, 1}, "Wrong number of arguments to external_define()"},
      {{0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "DLL functions can have at most 16 arguments"},
      {{0, 0, 5, 0, 0, 1, 0, 0}, "DLL functions with more than 4 arguments cannot have string arguments"},
      {{0, 0, 0}, "Error defining an external function."},  // no such export
  };
  for (const Case& c : cases) {
    Values args;
    args.Text(kLibrary).Text("no_such_export");
    for (double n : c.numbers) args.Real(n);
    Result out;
    try {
      F_ExternalDefine(out.r, nullptr, nullptr, static_cast<int>(args.v.size()), args.v.data());
      ADD_FAILURE() << "no raise for " << c.message;
    } catch (const KXTSLException& e) {
      EXPECT_STREQ(e.Message(), c.message);
    }
    EXPECT_EQ(out.r.val, -1.0);
  }
  Values negative;
  negative.Real(-3);
  Result out;
  F_ExternalCall(out.r, nullptr, nullptr, 1, negative.v.data());
  EXPECT_EQ(out.r.val, -1.0);
}

TEST_F(ExternalCalls, RegisterCallbacksGetsTheFourOperationsAtOnce) {
  const int before = Note<int (*)()>("ext_note_callback_calls")();
  ASSERT_GE(Define("ext_RegisterCallbacks", {}), 0);
  EXPECT_EQ(Note<int (*)()>("ext_note_callback_calls")(), before + 1);
  void* expected[4];
  RunnerInterface_FillCallbacks(expected);
  KXRunnerInterface table;
  RunnerInterface_Fill(&table);
  EXPECT_EQ(expected[0], reinterpret_cast<void*>(table.asyncEvent));
  EXPECT_EQ(expected[1], reinterpret_cast<void*>(table.mapCreate));
  EXPECT_EQ(expected[2], reinterpret_cast<void*>(table.mapAddReal));
  EXPECT_EQ(expected[3], reinterpret_cast<void*>(table.mapAddText));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Note<void* (*)(int)>("ext_note_callback")(i), expected[i]);
}

TEST_F(ExternalCalls, PreGraphicsInitialisationCallsTheFirstLibraryFound) {
  EXPECT_EQ(DLL_PreGraphicsInit("missing.so||libvnext_test.so", "PreGraphicsInitialisation", "go"), 0);
  EXPECT_STREQ(Note<const char* (*)()>("ext_note_text")(), "pre:go");
  EXPECT_EQ(DLL_PreGraphicsInit("missing.so|other.so", "PreGraphicsInitialisation", ""), -1);
  EXPECT_NE(Lines(debug_).find("Failed to initialized extension, tried files: missing.so|other.so.\n"),
            std::string::npos);
}

// Libraries where scripts and downloads write, or on the system's search path, never load.
TEST_F(ExternalCalls, OnlyTheProgramFolderIsEverLoadedFrom) {
  const std::string empty = save_ + "/program";
  fs::create_directories(empty);
  fs::copy_file(program_ + "/" + kLibrary, save_ + "/" + kLibrary);
  Directories_Use(nullptr, nullptr, empty.c_str(), save_.c_str());
  const std::string before = Cwd();
  ASSERT_EQ(chdir(save_.c_str()), 0);  // a relative name must not find it through the working directory either
  const char* names[] = {kLibrary, "libm.so.6", "../libvnext_test.so"};
  for (const char* name : names) EXPECT_EQ(Define("ext_text_real", {0, 0}, false, name), -1) << name;
  EXPECT_EQ(Define("ext_text_real", {0, 0}, false, (save_ + "/" + kLibrary).c_str()), -1);
  EXPECT_EQ(chdir(before.c_str()), 0);
  for (const std::string& p : Opens::paths) EXPECT_EQ(p.rfind(empty + "/", 0), 0u) << p << " lies outside " << empty;
  EXPECT_EQ(DLL_FunctionCount(), 0);
}

TEST_F(ExternalCalls, AFileThatCannotLoadIsExplained) {
  const std::string dir = save_ + "/program";
  fs::create_directories(dir);
  Directories_Use(nullptr, nullptr, dir.c_str(), save_.c_str());
  std::vector<uint8_t> elf32(100, 0);
  const uint8_t head[] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
  std::copy(std::begin(head), std::end(head), elf32.begin());
  elf32[16] = 3;   // ET_DYN
  elf32[18] = 3;   // EM_386
  std::vector<uint8_t> pe(100, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    const char* ending;
  };
  const Case cases[] = {
      {"a32.so", elf32, ". Machine type mismatch - DLL is type 3 (x86/I386), game is type 62 (x64/AMD64).\n"},
      {"win.so", pe, "(expected a 0x464c457f signature, got 0x00005a4d). Looks like a Windows binary (PE).\n"},
      {"empty.so", {}, ". The file is empty.\n"},
      {"tiny.so", std::vector<uint8_t>(10, 1), ". The file is too small to be a valid DLL.\n"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir + "/" + c.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    release_.console.lines.clear();
    EXPECT_EQ(Define("f", {}, false, c.file), -1);
    const std::string log = Lines(release_);
    const std::string ending = c.ending;
    EXPECT_TRUE(log.size() >= ending.size() && log.compare(log.size() - ending.size(), ending.size(), ending) == 0)
        << c.file << ": " << log;
  }
}

}  // namespace
