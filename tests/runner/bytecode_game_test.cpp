// A written game whose code is bytecode runs in the interpreter on the real runner: an object's
// create event, the room's creation code with a with-block over three instances, a try/catch
// around a throw, a call of a bytecode script with two arguments, and a method that keeps the
// scope of the script that made it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/global_variables.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/core/variables.h"
#include "engine/platform/error_dialog.h"
#include "engine/runner/instances/instance.h"
#include "tests/core/vm_asm.h"
#include "tools/harness/harness.h"

namespace {

using vmasm::Asm;

std::string Words(const Asm& a) {
  std::string out = "[";
  for (size_t i = 0; i + 4 <= a.bytes.size(); i += 4) {
    const uint32_t w = a.bytes[i] | a.bytes[i + 1] << 8 | a.bytes[i + 2] << 16 | static_cast<uint32_t>(a.bytes[i + 3]) << 24;
    out += (i ? ", " : "") + std::to_string(w);
  }
  return out + "]";
}

struct Site {
  const char* code;
  uint32_t at;
};

std::string Occurrences(const std::vector<Site>& sites) {
  std::string out = "[";
  for (size_t i = 0; i < sites.size(); ++i)
    out += (i ? ", " : "") + std::string("{\"code\": \"") + sites[i].code + "\", \"at\": " + std::to_string(sites[i].at) + "}";
  return out + "]";
}

double Number(KXObjectBase* o, const char* name, bool global) {
  RValue v;
  v.flags = 0;
  v.kind = RVK_UNSET;
  v.v64 = 0;
  const int32_t id = global ? VarName_FindOrAddGlobal(name) : VarName_Find(name);
  if (id < 0 || !Variable_GetSelf(o, id, ARRAY_INDEX_WHOLE, &v, false, false) || RValueKindOf(&v) != RVK_NUMBER)
    return -999;
  return v.val;
}

TEST(BytecodeGame, EventsRoomCodeWithTryAndScriptsRunInTheInterpreter) {
  std::vector<Site> hits, caught, total, tryHook, tryUnhook, throwCall, finishCatch, sum;
  // The counter's create event: hits = 0.
  Asm create;
  create.PushI(0); create.Conv(2, 5);
  hits.push_back({"counter_create", create.Here()});
  create.PopVar(-1, 0);
  create.Exit();

  // scr_sum(a, b) = a + b, its arguments read as arguments of the running function
  Asm script;
  script.PushVar(-13, 0);
  script.PushVar(-13, 1);
  script.Bin(0x0C, 5, 5);
  script.Ret();

  // The room's code.
  Asm room;
  room.PushI(0);  // obj_counter
  const uint32_t enter = room.Here();
  room.Branch(0xBA, 0);
  const uint32_t body = room.Here();
  hits.push_back({"room_code", room.Here()});
  room.PushVar(-1, 0);
  room.PushI(1);
  room.Bin(0x0C, 5, 2);
  hits.push_back({"room_code", room.Here()});
  room.PopVar(-1, 0);
  const uint32_t leave = room.Here();
  room.Branch(0xBB, body);
  room.Patch(enter, leave);
  // try { throw 5 } catch (e) { global.caught = e }
  room.PushI(-1);
  room.PushI(0);
  const uint32_t catchOperand = room.Here() - 4;
  tryHook.push_back({"room_code", room.Here()});
  room.Call(0, 2); room.Popz(5);
  room.PushI(5); room.Conv(2, 5);
  throwCall.push_back({"room_code", room.Here()});
  room.Call(0, 1); room.Popz(5);
  tryUnhook.push_back({"room_code", room.Here()});
  room.Call(0, 0); room.Popz(5);
  const uint32_t skip = room.Here();
  room.Branch(0xB6, 0);
  const int32_t catchAt = static_cast<int32_t>(room.Here());
  std::memcpy(room.bytes.data() + catchOperand, &catchAt, 4);
  caught.push_back({"room_code", room.Here()});
  room.PopVar(-5, 0);
  finishCatch.push_back({"room_code", room.Here()});
  room.Call(0, 0); room.Popz(5);
  tryUnhook.push_back({"room_code", room.Here()});
  room.Call(0, 0); room.Popz(5);
  room.Patch(skip, room.Here());
  // global.total = scr_sum(3, 4)
  room.PushI(4); room.Conv(2, 5);
  room.PushI(3); room.Conv(2, 5);
  sum.push_back({"room_code", room.Here()});
  room.Call(0, 2);
  total.push_back({"room_code", room.Here()});
  room.PopVar(-5, 0);
  room.Exit();

  const std::string game = R"({
  "header": {"bytecode_version": 17, "name": "vn_bytecode", "room_order": ["room_a"]},
  "code": [
    {"name": "counter_create", "bytecode": )" + Words(create) + R"(},
    {"name": "tsl_Script_scr_sum", "bytecode": )" + Words(script) + R"(, "arguments": 2},
    {"name": "room_code", "bytecode": )" + Words(room) + R"(}
  ],
  "scripts": [{"name": "scr_sum", "code": "tsl_Script_scr_sum"}],
  "functions": [
    {"name": "@@try_hook@@", "occurrences": )" + Occurrences(tryHook) + R"(},
    {"name": "@@try_unhook@@", "occurrences": )" + Occurrences(tryUnhook) + R"(},
    {"name": "@@throw@@", "occurrences": )" + Occurrences(throwCall) + R"(},
    {"name": "@@finish_catch@@", "occurrences": )" + Occurrences(finishCatch) + R"(},
    {"name": "scr_sum", "occurrences": )" + Occurrences(sum) + R"(}
  ],
  "variables": {"list": [
    {"name": "hits", "kind": -1, "occurrences": )" + Occurrences(hits) + R"(},
    {"name": "caught", "kind": -5, "occurrences": )" + Occurrences(caught) + R"(},
    {"name": "total", "kind": -5, "occurrences": )" + Occurrences(total) + R"(}
  ]},
  "objects": [{"name": "obj_counter", "events": [{"type": "create", "code": "counter_create"}]}],
  "rooms": [{"name": "room_a", "creation_code": "room_code", "instances": [
    {"object": "obj_counter", "x": 1, "y": 1, "id": 100001},
    {"object": "obj_counter", "x": 2, "y": 1, "id": 100002},
    {"object": "obj_counter", "x": 3, "y": 1, "id": 100003}]}]
})";
  vnharness::Harness h;
  h.bytecode = true;
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  std::vector<double> counts;
  double caughtValue = -1, totalValue = -1;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    for (CInstance* inst : vnharness::Harness::Instances()) counts.push_back(Number(inst, "hits", false));
    caughtValue = Number(g_GlobalObject, "caught", true);
    totalValue = Number(g_GlobalObject, "total", true);
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_EQ(counts, (std::vector<double>{1, 1, 1})) << "the with-block visits each counter once";
  EXPECT_EQ(caughtValue, 5) << "the catch stores the thrown value";
  EXPECT_EQ(totalValue, 7);
  for (const auto& line : h.error.Lines()) ADD_FAILURE() << line;
}

// A method that a bytecode script makes with `method` keeps that script's scope: called after
// the script has returned, its code reads the script's arguments one scope up.
TEST(BytecodeGame, AMethodReadsTheArgumentsOfTheScriptThatMadeIt) {
  std::vector<Site> methodCall, makeCall, got;
  Asm make;  // scr_make(a, b) = method(undefined, scr_get)
  make.PushValue(100001);  // scr_get, the second script
  make.PushValue(-16);
  methodCall.push_back({"tsl_Script_scr_make", make.Here()});
  make.Call(0, 2);
  make.Ret();
  Asm get;  // scr_get() = a * 10 + b of the enclosing scr_make
  get.PushVar(-13, 0x0100);
  get.PushValue(10);
  get.Bin(0x08, 5, 5);
  get.PushVar(-13, 0x0101);
  get.Bin(0x0C, 5, 5);
  get.Ret();
  Asm room;  // global.got = scr_make(3, 4)()
  room.PushValue(-1);  // self for the call of the method
  room.PushValue(4);
  room.PushValue(3);
  makeCall.push_back({"room_code", room.Here()});
  room.Call(0, 2);
  room.CallV(0);
  got.push_back({"room_code", room.Here()});
  room.PopVar(-5, 0);
  room.Exit();
  const std::string game = R"({
  "header": {"bytecode_version": 17, "name": "vn_scope", "room_order": ["room_a"]},
  "code": [
    {"name": "tsl_Script_scr_make", "bytecode": )" + Words(make) + R"(, "arguments": 2},
    {"name": "tsl_Script_scr_get", "bytecode": )" + Words(get) + R"(},
    {"name": "room_code", "bytecode": )" + Words(room) + R"(}
  ],
  "scripts": [{"name": "scr_make", "code": "tsl_Script_scr_make"}, {"name": "scr_get", "code": "tsl_Script_scr_get"}],
  "functions": [
    {"name": "method", "occurrences": )" + Occurrences(methodCall) + R"(},
    {"name": "scr_make", "occurrences": )" + Occurrences(makeCall) + R"(}
  ],
  "variables": {"list": [{"name": "got", "kind": -5, "occurrences": )" + Occurrences(got) + R"(}]},
  "rooms": [{"name": "room_a", "creation_code": "room_code"}]
})";
  vnharness::Harness h;
  h.bytecode = true;
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  double gotValue = -1;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) gotValue = Number(g_GlobalObject, "got", true);
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_EQ(gotValue, 34);
  for (const auto& line : h.error.Lines()) ADD_FAILURE() << line;
}

// The report of an error in bytecode names the code and its source line, read from the debug
// companion file the writer put beside the data file.
TEST(BytecodeGame, AnErrorReportShowsTheSourceLineOfTheCompanionFile) {
  Asm room;
  room.PushI(1); room.Popz(2);  // line 1
  room.PushI(2); room.Popz(2);  // line 2
  const uint32_t read = room.Here();
  room.PushVar(-1, 0);  // line 3: never set
  room.Popz(5);
  room.Exit();
  const std::string game = R"({
  "header": {"bytecode_version": 17, "name": "vn_bytecode_lines", "room_order": ["room_a"]},
  "code": [{"name": "room_code", "bytecode": )" + Words(room) + R"(}],
  "variables": {"list": [{"name": "missing", "kind": -1, "occurrences": [{"code": "room_code", "at": )" +
                           std::to_string(read) + R"(}]}]},
  "functions": [],
  "rooms": [{"name": "room_a", "creation_code": "room_code"}],
  "debug": {"entries": [{"code": "room_code", "source": "a = 1;\nb = 2;\nc = missing;",
                         "positions": [[0, 0], [8, 7], [16, 14]]}]}
})";
  vnharness::Harness h;
  h.bytecode = true;
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  static std::string shown;
  shown.clear();
  const ErrorDialogProviderFn saved = g_ErrorDialogProvider;
  g_ErrorDialogProvider = [](ErrorForm* form) {
    shown += form && form->text ? form->text : "";
    return ERROR_DIALOG_ABORT;
  };
  h.RunGame(2);
  g_ErrorDialogProvider = saved;
  EXPECT_NE(shown.find(".missing(100000, -1) not set before reading it."), std::string::npos) << shown;
  EXPECT_NE(shown.find(" at room_code (line 3) - c = missing;"), std::string::npos) << shown;
}

}  // namespace
