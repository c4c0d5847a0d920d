// Extension packages in whole harness runs: a writer-built EXTN binding the test library beside
// this program, its entry point, calls by id, the option built-ins, start and end functions,
// events from an extension's thread, and a broken chunk refused by the loader.
#include <dlfcn.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/vm.h"
#include "engine/io/async_requests.h"
#include "engine/lib/ds_map.h"
#include "engine/runner/extensions/extension_builtins.h"
#include "engine/runner/extensions/extension_package.h"
#include "tests/runner/extensions/extn_image.h"
#include "tools/harness/harness.h"

namespace {

namespace fs = std::filesystem;

std::string ProgramFolder() { return fs::canonical("/proc/self/exe").parent_path().string(); }

template <typename Fn>
Fn Note(const char* name) {
  static void* handle = dlopen((ProgramFolder() + "/libvnext_test.so").c_str(), RTLD_NOW);
  return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

std::string Reals(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i ? ", 2" : "2";
  return s;
}

std::string Game(const std::string& vnextInit) {
  return R"({
  "header": {"bytecode_version": 17, "name": "exttest", "room_order": ["room_a"]},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}],
  "variables": {"list": []}, "functions": [],
  "scripts": [{"name": "tsl_Script_wux_start", "code": 64}, {"name": "tsl_Script_wux_end", "code": 65}],
  "objects": [{"name": "obj_a", "events": [{"type": "create", "code": "c0"}, {"type": "step", "subtype": 0, "code": "c1"},
                                           {"type": "other", "subtype": 70, "code": "c2"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 0, "y": 0, "id": 100001}]}],
  "extensions": [
    {"name": "VnExt", "folder": "VnExt",
     "files": [{"file": "libvnext_test.so", "init": ")" + vnextInit + R"(", "functions": [
                  {"name": "ext_text_real", "id": 1, "return": 2, "args": [1, 2]},
                  {"name": "ext_text_result", "id": 2, "return": 1, "args": [1, 2]},
                  {"name": "ext_sum16", "id": 3, "args": [)" + Reals(16) + R"(]},
                  {"name": "ext_builtin", "id": 4, "args": []},
                  {"name": "ext_event_from_thread", "id": 5, "args": [2]},
                  {"name": "ext_wide", "external": "ext_sum16", "id": 6, "args": [)" + Reals(20) + R"(]}]},
               {"file": "helpers.tsl", "functions": [{"name": "tsl_fn", "id": 7}]},
               {"file": "helpers.tslx", "functions": [{"name": "tslx_fn", "id": 8}]}],
     "options": [{"name": "greeting", "value": "hello", "kind": 2}, {"name": "volume", "value": "0.75", "kind": 1},
                 {"name": "loud", "value": "true", "kind": 0}, {"name": "quiet", "value": "True", "kind": 0}]},
    {"name": "Wuxo", "folder": "WuxoGames",
     "files": [{"file": "libwuxo.so", "init": "wux_start", "final": "wux_end",
                "functions": [{"name": "wux_fn", "id": 40, "args": []}]}],
     "options": [{"name": "mode", "value": "on", "kind": 2}]},
    {"name": "Empty", "folder": "Empty"}
  ]
})";
}

struct Value {
  RValue r{};
  Value() { r.kind = RVK_UNDEFINED; }
  explicit Value(double d) { RValueFromReal(&r, d); }
  explicit Value(const char* t) { RValueInitString(&r, t); }
  ~Value() { RValueDestroy(&r); }
  Value(const Value&) = delete;
  std::string Text() const { return r.pRefString && r.pRefString->text ? r.pRefString->text : ""; }
};

// A call of an extension function as compiled and interpreted code make it: by name, then by id.
void CallByName(const char* name, std::vector<RValue> args, RValue* out) {
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName(name, &id)) << name;
  ASSERT_GE(id, FUNCTION_ID_EXTENSION_BASE) << name;
  ASSERT_TRUE(g_VMCallExtension(id - FUNCTION_ID_EXTENSION_BASE, nullptr, nullptr, static_cast<int>(args.size()),
                                args.data(), out))
      << name;
}

using Builtin = void (*)(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*);
void Option(Builtin f, std::vector<const char*> texts, Value* out) {
  std::vector<RValue> raw(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) RValueInitString(&raw[i], texts[i]);
  f(out->r, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
  for (RValue& r : raw) RValueDestroy(&r);
}

class ExtensionGame : public ::testing::Test {
 protected:
  void SetUp() override { h.dataDir = ProgramFolder(); }
  void TearDown() override { Extension_Clear(); }
  vnharness::Harness h;
};

TEST_F(ExtensionGame, ALibraryBesideTheGameIsBoundAndCalledFromARun) {
  std::string error;
  ASSERT_TRUE(h.Build(Game(""), &error)) << error;
  const int entriesBefore = Note<int (*)()>("ext_note_entry_calls")();
  std::vector<int32_t> scripts;
  h.script = [&](int32_t slot, KXObjectBase*, RValue*, int, RValue**) { scripts.push_back(slot); };
  struct {
    double textReal = 0, sum = 0, builtin = 0, wide = -1;
    std::string text;
    bool wuxoBound = true;
    int32_t asyncSeen = 0, asyncFrame = -1;
    std::string asyncSource;
    double asyncValue = 0;
    int64_t threadFrame = -1;
    int32_t maxId = -1;
  } got;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 0) {
      Value a("abc"), b(2.5), out;
      CallByName("ext_text_real", {a.r, b.r}, &out.r);
      got.textReal = out.r.val;
      Value t("hi"), n(3), text;
      CallByName("ext_text_result", {t.r, n.r}, &text.r);
      got.text = text.Text();
      std::vector<RValue> raw(16);
      for (int i = 0; i < 16; ++i) RValueFromReal(&raw[i], i + 1);
      Value sum;
      CallByName("ext_sum16", raw, &sum.r);
      got.sum = sum.r.val;
      Value builtin;
      CallByName("ext_builtin", {raw[0], raw[1], raw[2]}, &builtin.r);
      got.builtin = builtin.r.val;
      Value wide;
      wide.r.kind = RVK_UNDEFINED;
      CallByName("ext_wide", raw, &wide.r);
      got.wide = RValueKindOf(&wide.r) == RVK_NUMBER ? wide.r.val : -2;
      got.maxId = Extension_MaxFunctionId();
      Value unbound;
      got.wuxoBound = Extension_CallFunction(nullptr, nullptr, 40, 0, nullptr, &unbound.r);
    } else if (code == 1 && got.threadFrame < 0) {
      Value subtype(70), ignored;
      CallByName("ext_event_from_thread", {subtype.r}, &ignored.r);
      got.threadFrame = h.frame;
    } else if (code == 2) {
      ++got.asyncSeen;
      got.asyncFrame = static_cast<int32_t>(h.frame);
      if (CDS_Map* map = DsMap_Get(g_AsyncLoad)) {
        Value source("source"), value("value");
        if (DsMapEntry* e = map->FindEntry(&source.r)) got.asyncSource = e->value.pRefString->text;
        if (DsMapEntry* e = map->FindEntry(&value.r)) got.asyncValue = e->value.val;
      }
    }
  };
  EXPECT_EQ(h.RunGame(4), 0);

  EXPECT_DOUBLE_EQ(got.textReal, 302.5);
  EXPECT_EQ(got.text, "hi:3");
  EXPECT_DOUBLE_EQ(got.sum, 1496);
  EXPECT_DOUBLE_EQ(got.builtin, 3006) << "the built-in signature reads its arguments through the table";
  EXPECT_EQ(got.wide, 0.0) << "20 argument types: refused at definition, the call gives 0";
  EXPECT_FALSE(got.wuxoBound);
  EXPECT_TRUE(h.debug.Has("ERROR :: DLL_Define :: function ext_sum16 has too many parameters (limit 16) - has 20\n"));

  // The entry point ran once, for the one library of a bound package, with the whole table.
  EXPECT_EQ(Note<int (*)()>("ext_note_entry_calls")(), entriesBefore + 1);
  EXPECT_EQ(Note<size_t (*)()>("ext_note_table_size")(), 792u);
  EXPECT_TRUE(Note<bool (*)()>("ext_note_slot31_null")());
  EXPECT_STREQ(Note<const char* (*)()>("ext_note_greeting")(), "hello");
  EXPECT_DOUBLE_EQ(Note<double (*)()>("ext_note_volume")(), 0.75);

  // Script files never reach the library layer; WuxoGames neither binds nor raises the ids.
  for (const auto& l : h.release.Lines()) {
    EXPECT_EQ(l.find("helpers.tsl"), std::string::npos) << l;
    EXPECT_EQ(l.find("libwuxo.so"), std::string::npos) << l;
  }
  EXPECT_EQ(got.maxId, 8);
  EXPECT_EQ(scripts, (std::vector<int32_t>{0, 1})) << "WuxoGames' start and end functions still run";

  // The thread's event arrives in the next request pass (after the step, in the same tick), with its map.
  EXPECT_EQ(got.asyncSeen, 1);
  EXPECT_EQ(got.asyncFrame, got.threadFrame);
  EXPECT_EQ(got.asyncSource, "worker");
  EXPECT_EQ(got.asyncValue, 42.0);
}

TEST_F(ExtensionGame, OptionBuiltinsReadTheConvertedValues) {
  std::string error;
  ASSERT_TRUE(h.Build(Game(""), &error)) << error;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    struct Case {
      const char* package;
      const char* option;
      uint32_t kind;
      double real;
      const char* text;
    };
    const Case cases[] = {
        {"VnExt", "greeting", RVK_STRING, 0, "hello"}, {"VnExt", "volume", RVK_NUMBER, 0.75, nullptr},
        {"VnExt", "loud", RVK_BOOL, 0, nullptr},       {"VnExt", "quiet", RVK_BOOL, 1, nullptr},
        {"Wuxo", "mode", RVK_STRING, 0, "on"},         {"VnExt", "missing", RVK_UNDEFINED, 0, nullptr},
        {"Nope", "greeting", RVK_UNDEFINED, 0, nullptr},
    };
    for (const Case& c : cases) {
      Value out;
      Option(F_ExtensionGetOptionValue, {c.package, c.option}, &out);
      EXPECT_EQ(RValueKindOf(&out.r), c.kind) << c.option;
      if (c.text) {
        EXPECT_EQ(out.Text(), c.text);
      }
      if (c.kind == RVK_NUMBER || c.kind == RVK_BOOL) {
        EXPECT_EQ(out.r.val, c.real) << c.option;
      }
    }
    Value count, empty, none, exists, names, all;
    Option(F_ExtensionGetOptionCount, {"VnExt"}, &count);
    Option(F_ExtensionGetOptionCount, {"Empty"}, &empty);
    Option(F_ExtensionGetOptionCount, {"Nope"}, &none);
    EXPECT_EQ(RValueKindOf(&count.r), RVK_INT64);
    EXPECT_EQ(count.r.v64, 4);
    EXPECT_EQ(RValueKindOf(&empty.r), RVK_INT64);
    EXPECT_EQ(empty.r.v64, 0);
    EXPECT_EQ(RValueKindOf(&none.r), RVK_UNDEFINED);
    Option(F_ExtensionExists, {"Empty"}, &exists);
    EXPECT_EQ(exists.r.val, 1.0);
    Option(F_ExtensionGetOptionNames, {"VnExt"}, &names);
    ASSERT_EQ(RValueKindOf(&names.r), RVK_ARRAY);
    EXPECT_EQ(names.r.pArray->length, 4);
    Option(F_ExtensionGetOptions, {"VnExt"}, &all);
    ASSERT_EQ(RValueKindOf(&all.r), RVK_STRUCT);
    RValue* volume = Variable_GetByName(all.r.pObj, "volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->val, 0.75);
  };
  EXPECT_EQ(h.RunGame(2), 0);
}

// The raised error ends the game through the unhandled-error path, so this runs in a child.
[[noreturn]] void RunWithMissingStartFunction() {
  vnharness::Harness h;
  h.dataDir = ProgramFolder();
  std::string error;
  if (!h.Build(Game("nowhere"), &error)) {
    std::fprintf(stderr, "build failed: %s\n", error.c_str());
    std::exit(100);
  }
  h.behaviour = [](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 0) std::_Exit(77);  // an instance was created: the start went on
  };
  const int32_t code = h.RunGame(3);
  std::fprintf(stderr, "started: %s\n", h.release.Has("Done Extension_Initialize\n") ? "yes" : "no");
  std::exit(code);
}

TEST(ExtensionGameDeathTest, AMissingStartFunctionStopsTheGameStart) {
  EXPECT_EXIT(RunWithMissingStartFunction(), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 77 && WEXITSTATUS(status) != 100; },
              "Could not locate initialization function nowhere");
}

TEST_F(ExtensionGame, AFileRecordClaimingMoreFunctionsThanItsChunkHoldsFailsTheLoad) {
  extntest::Image image;
  std::string error;
  ASSERT_TRUE(extntest::Build(Game(""), &image, &error)) << error;
  image.Put(image.File() + 16, 0x01000000);
  ASSERT_TRUE(h.Build(Game(""), &error)) << error;
  std::ofstream(h.DataPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  bool ran = false;
  h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) { ran = true; };
  EXPECT_NE(h.RunGame(2), 0);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(h.error.Has("Broken data file: chunk EXTN: a file record claims more functions than its chunk holds\n"));
}

}  // namespace
