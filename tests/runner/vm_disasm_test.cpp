// Bytecode listings at a fixed base, and source lines through a companion file's tables.
#include "engine/runner/debug/vm_disasm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script.h"
#include "engine/core/vm.h"
#include "engine/runner/datafile/debug_info.h"
#include "tests/core/vm_asm.h"
#include "tests/runner/data_bytes.h"

namespace {

using vmasm::Asm;

void Noop(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

const char* Strings(uint32_t index, bool* exists) {
  *exists = index == 0;
  return *exists ? "hello" : nullptr;
}

std::vector<std::string> Listing(const Asm& a) {
  std::vector<std::string> lines;
  for (uint32_t at = 0; at < a.bytes.size();) {
    uint32_t next = 0;
    lines.push_back(VM_DisassembleLine(a.bytes.data(), static_cast<uint32_t>(a.bytes.size()), at, 0x1000, &next));
    at = next;
  }
  return lines;
}

TEST(VmDisasm, ListsEveryOperandFormAtAFixedBase) {
  Function_Free();
  Function_Add("vm_first", Noop, 0);
  Function_Add("show_message", Noop, 1);
  g_VMString = Strings;
  Asm a;
  a.PushE(-3);                        // push.i
  a.PushI(258);                       // push.i with an operand word
  a.PushD(1.5);
  a.Op(0xC0, 4); a.Word(1);           // bool
  a.PushS(0);
  a.Op(0xC0, 5, 0, 0xFFFF); a.Word(0x80000000u | 100005);  // variable without a fixed kind
  a.Bin(0x0C, 2, 0);                  // add.d.i
  a.Branch(0xB6, 0);                  // back to the start
  a.Call(1, 1);
  a.Op(0xFF, 15, 0, 0xFFFF);          // chkindex
  a.Ret(5);
  a.Op(0xC0, 7); a.Word(0);           // a type-7 operand is one word long
  const std::vector<std::string> want = {
      "[00001000] 00000000 : fdff0f84                 push.i.e  -3\n",
      "[00001004] 00000004 : 000002c002010000         push.i    258\n",
      "[0000100c] 0000000c : 000000c0000000000000f83f push.d    1.500000\n",
      "[00001018] 00000018 : 000004c001000000         push.b    true\n",
      "[00001020] 00000020 : 000006c000000000         push.s    \"hello\"\n",
      "[00001028] 00000028 : ffff05c0a5860180         push.v    $unknown$\n",
      "[00001030] 00000030 : 0000200c                 add.d.i\n",
      "[00001034] 00000034 : f3ff7fb6                 b         0x00000000\n",
      "[00001038] 00000038 : 010002d901000000         call.i    show_message\n",
      "[00001040] 00000040 : ffff0fff                 chkindex\n",
      "[00001044] 00000044 : 0000059c                 ret.v\n",
      "[00001048] 00000048 : 000007c000000000         push.ds    \"hello\"\n",
  };
  const std::vector<std::string> got = Listing(a);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;
  g_VMString = nullptr;
  Function_Free();
}

TEST(VmDisasm, TruncatedAndUnknownCodeStillLists) {
  const uint8_t bytes[] = {0x00, 0x00, 0x02, 0xC0, 0x01};  // push.i whose operand is cut
  uint32_t next = 0;
  const std::string line = VM_DisassembleLine(bytes, sizeof bytes, 0, 0, &next);
  EXPECT_NE(line.find("operand runs past"), std::string::npos) << line;
  EXPECT_EQ(next, sizeof bytes);
  const uint8_t unknown[] = {0, 0, 0, 0x01};
  EXPECT_NE(VM_DisassembleLine(unknown, 4, 0, 0, &next).find("unknown"), std::string::npos);
}

// Companion file: code 0 has a position table into its source text.
TEST(VmDisasm, SourceLinesComeFromTheCompanionTables) {
  using databytes::Bytes;
  Bytes f;
  const uint32_t form = f.Begin("FORM");
  const uint32_t blob = f.Begin("BLOB");
  const uint32_t text = f.Text("a = 1;\nb = 2;\n#line script_b 100\nc = 3;\nd = 4;");
  f.Zeros(3);
  const uint32_t table = f.Size();
  f.U32(8);  // four pairs
  f.I32(0); f.I32(0);
  f.I32(8); f.I32(9);    // inside "b = 2;"
  f.I32(16); f.I32(36);  // inside "c = 3;", the line after the directive
  f.I32(24); f.I32(42);  // inside "d = 4;"
  const uint32_t record = f.Size();
  f.U32(text);
  f.End(blob);
  const uint32_t dbgi = f.Begin("DBGI");
  f.U32(1); f.I32(0); f.U32(1); f.U32(table);
  f.End(dbgi);
  const uint32_t scpt = f.Begin("SCPT");
  f.U32(record);
  f.End(scpt);
  f.End(form);
  ASSERT_TRUE(DebugInfo_Load(f.b.data(), f.Size()));
  const uint8_t* positions = DebugInfo_GetEntry(0);
  const char* source = DebugInfo_SourceText(0);
  ASSERT_NE(positions, nullptr);
  ASSERT_NE(source, nullptr);
  struct Case {
    int32_t offset;
    int32_t line;
    const char* file;
    const char* text;
  } cases[] = {{0, 1, "", "a = 1;"},
               {12, 2, "", "b = 2;"},
               {16, 100, "script_b", "c = 3;"},
               {400, 101, "script_b", "d = 4;"}};
  for (const Case& c : cases) {
    VMPositionPair pair{};
    ASSERT_TRUE(VM_FindPosition(positions, 4 + 4 * 8, c.offset, &pair));
    std::string file;
    EXPECT_EQ(VM_SourceLineNumber(&pair, source, &file), c.line) << c.offset;
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(VM_SourceLineText(&pair, source), c.text);
  }
  VMPositionPair far{0, 1000};  // past the end of the text: the last line
  EXPECT_EQ(VM_SourceLineNumber(&far, source, nullptr), 101);
  EXPECT_EQ(VM_SourceLineText(&far, source), "d = 4;");
  EXPECT_EQ(VM_SourceLineNumber(nullptr, source, nullptr), -1);
  EXPECT_EQ(VM_SourceLineText(nullptr, source), "<unknown source line>");
  VMPositionPair none{};
  EXPECT_FALSE(VM_FindPosition(nullptr, 0, 0, &none));
  VM_SourceLineCacheClear();
  DebugInfo_Free();
}

InterpretedFrameInfo g_Seen{};
bool g_SeenAnswer = false;
std::string g_SeenLine;

void Look(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {
  g_SeenAnswer = VM_InterpretedFrame(&g_Seen);
  g_SeenLine = g_Seen.sourceLine ? g_Seen.sourceLine : "<none>";
}

VMBuffer* g_Code0 = nullptr;
VMBuffer* CodeBuffer(CCode* code) { return code->index == 0 ? g_Code0 : nullptr; }

// The error report's frame question answers the running script, its line and line text.
TEST(VmDisasm, TheRunningFrameReportsItsSourceLine) {
  using databytes::Bytes;
  Bytes f;
  const uint32_t form = f.Begin("FORM");
  const uint32_t blob = f.Begin("BLOB");
  const uint32_t text = f.Text("var a = 1;\nlook();");
  f.Zeros(3);
  const uint32_t table = f.Size();
  f.U32(4);
  f.I32(0); f.I32(0);
  f.I32(8); f.I32(12);  // the call is on line 2
  const uint32_t record = f.Size();
  f.U32(text);
  f.End(blob);
  const uint32_t dbgi = f.Begin("DBGI");
  f.U32(1); f.I32(0); f.U32(1); f.U32(table);
  f.End(dbgi);
  const uint32_t scpt = f.Begin("SCPT");
  f.U32(record);
  f.End(scpt);
  f.End(form);
  ASSERT_TRUE(DebugInfo_Load(f.b.data(), f.Size()));

  Function_Free();
  const int32_t look = Function_Add("look", Look, 0);
  Asm a;
  a.PushI(1);   // offsets 0-7: line 1
  a.Popz(2);
  a.Call(look, 0);  // offset 12: line 2
  a.Ret();
  VMBuffer buffer(a.bytes.data(), static_cast<uint32_t>(a.bytes.size()), true);
  g_Code0 = &buffer;
  g_VMCodeBuffer = CodeBuffer;
  CCode* code = new CCode(0, 0);
  code->name = "tsl_Script_look_test";
  RValue r;
  r.flags = 0;
  r.kind = RVK_UNDEFINED;
  r.v64 = 0;
  VM_ExecuteCode(code, nullptr, nullptr, &r, 0, nullptr);
  EXPECT_TRUE(g_SeenAnswer);
  EXPECT_STREQ(g_Seen.codeName, "tsl_Script_look_test");
  EXPECT_EQ(g_Seen.line, 2);
  EXPECT_EQ(g_SeenLine, "look();");
  InterpretedFrameInfo after{};
  EXPECT_FALSE(VM_InterpretedFrame(&after));  // nothing runs now
  RValueDestroy(&r);
  delete code;
  g_VMCodeBuffer = nullptr;
  g_Code0 = nullptr;
  Function_Free();
  VM_SourceLineCacheClear();
  DebugInfo_Free();
}

}  // namespace
