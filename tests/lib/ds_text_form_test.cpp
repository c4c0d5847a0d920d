// Container text form: the exact hex of known contents, round trips of all six kinds, the
// older layouts and the legacy value layout, the legacy map pair form, and refusal of
// hostile counts, sizes, nesting and queue positions.
#include "engine/lib/ds_text_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_priority.h"
#include "engine/lib/ds_stack_queue.h"
#include "engine/platform/console_capture.h"
#include "tests/lib/ds_call.h"

namespace {

using namespace dstest;
using testvalues::Bool;
using testvalues::I32;
using testvalues::I64;
using testvalues::Obj;

class DsTextForm : public DsFixture {
 protected:
  static void Do(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  }
  static std::string Text(const RValue& v) {
    return RValueKindOf(&v) == RVK_STRING && v.pRefString && v.pRefString->text ? v.pRefString->text : "<none>";
  }
  static std::string Write(const char* name, double index) {
    RValue r = Call(name, {Num(index)});
    std::string s = Text(r);
    RValueDestroy(&r);
    return s;
  }
  std::string Hex(const DsTextWriter& w) {
    char* text = w.ToHex();
    std::string s = text;
    VN_FREE(text);
    return s;
  }
  static CDS_List* ListAt(double i) { return DsList_Find(static_cast<int32_t>(i)); }
};

// Fields as the reader takes them, for texts the writers would never make.
std::string Fields(std::initializer_list<int32_t> words) {
  DsTextWriter w;
  for (int32_t v : words) w.WriteInt32(v);
  char* text = w.ToHex();
  std::string s = text;
  VN_FREE(text);
  return s;
}

TEST_F(DsTextForm, ListTextsAreTheKnownHex) {
  const double l = Real("ds_list_create", {});
  EXPECT_EQ(Write("ds_list_write", l), "2F01000000000000");
  Do("ds_list_add", {Num(l), Num(1), values.Str("ab")});
  EXPECT_EQ(Write("ds_list_write", l),
            "2F010000" "02000000" "00000000" "000000000000F03F" "01000000" "02000000" "6162");
}

TEST_F(DsTextForm, EveryKindReadsBackWhatItWrote) {
  struct Kind {
    const char* create;
    const char* add;
    const char* write;
    const char* read;
    std::vector<int> extraArgs;  // a priority per value
  };
  const Kind kinds[] = {
      {"ds_stack_create", "ds_stack_push", "ds_stack_write", "ds_stack_read", {}},
      {"ds_queue_create", "ds_queue_enqueue", "ds_queue_write", "ds_queue_read", {}},
      {"ds_list_create", "ds_list_add", "ds_list_write", "ds_list_read", {}},
      {"ds_priority_create", "ds_priority_add", "ds_priority_write", "ds_priority_read", {1}},
  };
  RValue arr = values.Array({Num(1), values.Str("in"), values.Array({I32(7)})});
  const std::vector<RValue> stored = {Num(2.5),   values.Str("text"), values.Str(""), I32(-4), I64(1LL << 40),
                                      Bool(1),    arr,                Make(RVK_UNDEFINED)};
  for (const Kind& k : kinds) {
    const double a = Real(k.create, {}), b = Real(k.create, {});
    int n = 0;
    for (const RValue& v : stored) {
      if (k.extraArgs.empty()) {
        Do(k.add, {Num(a), v});
      } else {
        Do(k.add, {Num(a), v, Num(n)});
      }
      ++n;
    }
    const std::string text = Write(k.write, a);
    Do(k.read, {Num(b), values.Str(text.c_str())});
    EXPECT_EQ(Write(k.write, b), text) << k.create;
  }
  // The array came back as a new array of the same shape.
  const double l = Real("ds_list_create", {});
  Do("ds_list_add", {Num(l), arr});
  const double m = Real("ds_list_create", {});
  Do("ds_list_read", {Num(m), values.Str(Write("ds_list_write", l).c_str())});
  const RValue* back = ListAt(m)->GetItem(0);
  ASSERT_EQ(RValueKindOf(back), RVK_ARRAY);
  EXPECT_NE(back->pArray, arr.pArray);
  ASSERT_EQ(back->pArray->length, 3);
  EXPECT_EQ(Text(back->pArray->items[1]), "in");
  EXPECT_EQ(back->pArray->items[2].pArray->items[0].kind, RVK_INT32);
}

TEST_F(DsTextForm, QueueTextKeepsDeadSlotsHeadAndTail) {
  const double q = Real("ds_queue_create", {});
  Do("ds_queue_enqueue", {Num(q), Num(1), Num(2), Num(3)});
  Do("ds_queue_dequeue", {Num(q)});
  const std::string text = Write("ds_queue_write", q);
  EXPECT_EQ(text.substr(0, 32), "CB000000" "03000000" "01000000" "10000000");
  const double r = Real("ds_queue_create", {});
  Do("ds_queue_read", {Num(r), values.Str(text.c_str())});
  EXPECT_EQ(Real("ds_queue_size", {Num(r)}), 2.0);
  EXPECT_EQ(Real("ds_queue_head", {Num(r)}), 2.0);
  EXPECT_EQ(Real("ds_queue_tail", {Num(r)}), 3.0);
}

TEST_F(DsTextForm, GridTextIsColumnByColumn) {
  const double g = Real("ds_grid_create", {Num(2), Num(2)});
  Do("ds_grid_set", {Num(g), Num(1), Num(0), Num(1)});
  EXPECT_EQ(Write("ds_grid_write", g),
            "5B020000" "02000000" "02000000" "00000000" "0000000000000000" "00000000" "0000000000000000"
            "00000000" "000000000000F03F" "00000000" "0000000000000000");
  const double h = Real("ds_grid_create", {Num(7), Num(7)});
  Do("ds_grid_read", {Num(h), values.Str(Write("ds_grid_write", g).c_str())});
  EXPECT_EQ(Real("ds_grid_width", {Num(h)}), 2.0);
  EXPECT_EQ(Real("ds_grid_get", {Num(h), Num(1), Num(0)}), 1.0);
  Do("ds_grid_read", {Num(h), values.Str(Fields({603, 0, 5}).c_str())});
  EXPECT_EQ(Real("ds_grid_width", {Num(h)}), 0.0);
  EXPECT_EQ(Real("ds_grid_height", {Num(h)}), 5.0);
  EXPECT_EQ(DsGrid_Find(static_cast<int32_t>(h))->cells, nullptr);
}

TEST_F(DsTextForm, MapsWriteNestedIndicesAsPlainNumbers) {
  const double m = Real("ds_map_create", {});
  const double l = Real("ds_list_create", {});
  Do("ds_map_add_list", {Num(m), values.Str("l"), Num(l)});
  const std::string text = Write("ds_map_write", m);
  EXPECT_EQ(text, "93010000" "01000000" "01000000" "01000000" "6C" "00000000" "0000000000000000");
  const double n = Real("ds_map_create", {});
  Do("ds_map_read", {Num(n), values.Str(text.c_str())});
  EXPECT_EQ(Real("ds_map_size", {Num(n)}), 1.0);
  EXPECT_EQ(Real("ds_map_find_value", {Num(n), values.Str("l")}), l);
  EXPECT_EQ(KindOf("ds_map_is_list", {Num(n), values.Str("l")}), RVK_BOOL);
  RValue isList = Call("ds_map_is_list", {Num(n), values.Str("l")});
  EXPECT_EQ(isList.val, 0.0);
}

TEST_F(DsTextForm, LegacyMapPairsRead) {
  const double m = Real("ds_map_create", {});
  Do("ds_map_add", {Num(m), Num(1), Num(1)});
  Do("ds_map_read", {Num(m), values.Str("1:6B:3FF0000000000000,3:6B:78,0:4000:C0")});
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 3.0) << "cleared first; a key given twice makes two entries";
  EXPECT_EQ(Real("ds_map_find_value", {Num(m), values.Str("k")}), 1.0) << "the first entry is found first";
  EXPECT_EQ(Real("ds_map_find_value", {Num(m), Num(2)}), -2.0) << "missing low bytes are 0";
  Do("ds_map_read", {Num(m), values.Str("")});
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 0.0);
  // Odd digits, lower case and junk stay inside the text.
  for (const char* odd : {"1:6:3", "2:F:", "3:zz:q,1", "1:", "0:123456789ABCDEF0123:1,", "9:00:00"})
    Do("ds_map_read", {Num(m), values.Str(odd)});
}

TEST_F(DsTextForm, UnsupportedKindsWriteOnlyTheirWordAndReadUndefined) {
  ConsoleCapture console(&g_DebugConsole);
  const double l = Real("ds_list_create", {});
  Do("ds_list_add", {Num(l), Obj(values.Object()), Num(3)});
  const std::string text = Write("ds_list_write", l);
  EXPECT_EQ(text, "2F010000" "02000000" "06000000" "00000000" "0000000000000840");
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_EQ(console.lines()[0], "Attempting to WriteValue for unsupported type 6\n");
  Do("ds_list_read", {Num(l), values.Str(text.c_str())});
  ASSERT_EQ(console.lines().size(), 2u);
  EXPECT_EQ(console.lines()[1], "Attempting to ReadValue for unsupported type 6\n");
  EXPECT_EQ(ListAt(l)->GetItem(0)->kind, RVK_UNDEFINED);
  EXPECT_EQ(ListAt(l)->GetItem(1)->val, 3.0);
}

TEST_F(DsTextForm, OlderLayoutsReadTheirArrays) {
  const double l = Real("ds_list_create", {});
  // Version 302: rows = 1 is a plain array; rows = 2 an array of two arrays.
  Do("ds_list_read", {Num(l), values.Str(Fields({302, 2, 2, 1, 2, 7, 5, 7, 6, 2, 2, 1, 7, 9, 0}).c_str())});
  ASSERT_EQ(ListAt(l)->count, 2);
  const RefDynamicArrayOfRValue* plain = ListAt(l)->GetItem(0)->pArray;
  ASSERT_EQ(plain->length, 2);
  EXPECT_EQ(plain->items[0].v32, 5);
  EXPECT_EQ(plain->items[1].v32, 6);
  const RefDynamicArrayOfRValue* rows = ListAt(l)->GetItem(1)->pArray;
  ASSERT_EQ(rows->length, 2);
  EXPECT_EQ(rows->items[0].pArray->items[0].v32, 9);
  EXPECT_EQ(rows->items[1].pArray->length, 0);
  // Version 301: an empty string has no text; any other kind keeps its word.
  Do("ds_list_read", {Num(l), values.Str(Fields({301, 3, 1, 0, 7, 10}).c_str())});
  ASSERT_EQ(ListAt(l)->count, 3);
  EXPECT_EQ(ListAt(l)->GetItem(0)->kind, RVK_STRING);
  EXPECT_EQ(ListAt(l)->GetItem(0)->pRefString->text, nullptr);
  EXPECT_EQ(ListAt(l)->GetItem(1)->kind, RVK_INT32);
  EXPECT_EQ(ListAt(l)->GetItem(2)->kind, RVK_INT64);
  // A struct word in the first layout has no reference to keep: undefined.
  Do("ds_list_read", {Num(l), values.Str(Fields({301, 1, 6}).c_str())});
  EXPECT_EQ(ListAt(l)->GetItem(0)->kind, RVK_UNDEFINED);
}

TEST_F(DsTextForm, LegacyFlagReadsEveryValueAsAString) {
  const double l = Real("ds_list_create", {});
  DsTextWriter w;
  w.WriteInt32(303);
  w.WriteInt32(2);
  for (const char* t : {"1", "2"}) {
    w.WriteInt32(0);
    w.WriteReal(9);
    w.WriteString(t);
  }
  Do("ds_list_read", {Num(l), values.Str(Hex(w).c_str()), Num(1)});
  ASSERT_EQ(ListAt(l)->count, 2);
  EXPECT_EQ(Text(*ListAt(l)->GetItem(1)), "2");
  // Real values written by the current writer: strings, the missing text cut at the end.
  const double r = Real("ds_list_create", {});
  Do("ds_list_add", {Num(r), Num(4)});
  Do("ds_list_read", {Num(l), values.Str(Write("ds_list_write", r).c_str()), Num(1)});
  ASSERT_EQ(ListAt(l)->count, 1);
  EXPECT_EQ(ListAt(l)->GetItem(0)->kind, RVK_STRING);
  Do("ds_list_read", {Num(l), values.Str(Write("ds_list_write", r).c_str()), Num(0)});
  EXPECT_EQ(ListAt(l)->GetItem(0)->kind, RVK_NUMBER) << "a flag of 0 is no legacy flag";
}

TEST_F(DsTextForm, CaseAndJunkInTheHex) {
  const double l = Real("ds_list_create", {});
  Do("ds_list_read", {Num(l), values.Str("2f0100000100000000000000000000000000f03f")});
  ASSERT_EQ(ListAt(l)->count, 1);
  EXPECT_EQ(ListAt(l)->GetItem(0)->val, 1.0);
  Do("ds_list_read", {Num(l), values.Str("x2F01000000000000")});
  EXPECT_EQ(ListAt(l)->count, 1) << "no data: the version reads 0 and nothing changes";
  // Data ends mid-value: the missing bytes read as 0.
  Do("ds_list_read", {Num(l), values.Str("2F01000001000000000000000000F0")});
  ASSERT_EQ(ListAt(l)->count, 1);
  EXPECT_EQ(ListAt(l)->GetItem(0)->kind, RVK_NUMBER);
  const double m = Real("ds_map_create", {});
  Do("ds_map_add", {Num(m), Num(1), Num(1)});
  Do("ds_map_read", {Num(m), values.Str("zz")});
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 0.0) << "a map is cleared first";
}

struct Hostile {
  const char* what;
  std::string text;
};

TEST_F(DsTextForm, HostileTextsAreRefusedAndLeaveTheContainerEmpty) {
  std::string deep = Fields({303, 1});
  for (int i = 0; i <= DS_TEXT_MAX_DEPTH; ++i) deep += Fields({2, 1});
  deep += Fields({0});
  const Hostile lists[] = {
      {"huge count", Fields({303, 0x7FFFFFFF, 0})},
      {"negative count", Fields({303, -1, 0})},
      {"huge array", Fields({303, 1, 2, 0x40000000})},
      {"negative array", Fields({303, 1, 2, -5})},
      {"second layout rows", Fields({302, 1, 2, 0x7FFFFFFF})},
      {"first layout rows", Fields({301, 1, 2, 1, -3})},
      {"nesting too deep", deep},
  };
  const double l = Real("ds_list_create", {});
  for (const Hostile& h : lists) {
    Do("ds_list_add", {Num(l), Num(1)});
    Do("ds_list_read", {Num(l), values.Str(h.text.c_str())});
    EXPECT_EQ(ListAt(l)->count, 0) << h.what;
  }
  const Hostile queues[] = {
      {"head past tail", Fields({203, 1, 2, 3, 0, 0, 0, 0, 0, 0})},
      {"tail past capacity", Fields({203, 4, 0, 3, 0, 0, 0, 0, 0, 0})},
      {"negative head", Fields({203, 1, -1, 2, 0, 0, 0, 0})},
      {"huge capacity", Fields({203, 0, 0, 0x7FFFFFFF})},
  };
  const double q = Real("ds_queue_create", {});
  for (const Hostile& h : queues) {
    Do("ds_queue_enqueue", {Num(q), Num(1)});
    Do("ds_queue_read", {Num(q), values.Str(h.text.c_str())});
    EXPECT_EQ(Real("ds_queue_size", {Num(q)}), 0.0) << h.what;
    EXPECT_EQ(KindOf("ds_queue_head", {Num(q)}), RVK_UNDEFINED) << h.what;
  }
  const double g = Real("ds_grid_create", {Num(2), Num(2)});
  Do("ds_grid_read", {Num(g), values.Str(Fields({603, 65536, 65536}).c_str())});
  EXPECT_EQ(Real("ds_grid_width", {Num(g)}), 0.0);
  Do("ds_grid_read", {Num(g), values.Str(Fields({603, -3, -4}).c_str())});
  EXPECT_EQ(Real("ds_grid_width", {Num(g)}), -3.0) << "sizes of zero or less are a grid without cells";
  EXPECT_EQ(DsGrid_Find(static_cast<int32_t>(g))->cells, nullptr);
  const double p = Real("ds_priority_create", {});
  Do("ds_priority_read", {Num(p), values.Str(Fields({503, 0x10000000, 0, 0, 0, 0}).c_str())});
  EXPECT_EQ(Real("ds_priority_size", {Num(p)}), 0.0);
  const double s = Real("ds_stack_create", {});
  Do("ds_stack_read", {Num(s), values.Str(Fields({103, -7}).c_str())});
  EXPECT_EQ(Real("ds_stack_size", {Num(s)}), 0.0);
  const double m = Real("ds_map_create", {});
  Do("ds_map_read", {Num(m), values.Str(Fields({403, 0x40000000, 0}).c_str())});
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 0.0);
  // A string count past the data is cut at the end.
  Do("ds_stack_read", {Num(s), values.Str((Fields({103, 1, 1, 0x7FFFFFFF}) + "6162").c_str())});
  ASSERT_EQ(Real("ds_stack_size", {Num(s)}), 1.0);
  RValue top = Call("ds_stack_top", {Num(s)});
  EXPECT_EQ(Text(top), "ab");
  RValueDestroy(&top);
}

// One element budget for the whole text: nested counts cannot each claim the whole text, while a
// text that simply ends early still reads its missing values as 0.
TEST_F(DsTextForm, CountsShareOneBudgetForTheWholeText) {
  const double l = Real("ds_list_create", {});
  Do("ds_list_read", {Num(l), values.Str(Fields({303, 1}).c_str())});
  ASSERT_EQ(ListAt(l)->count, 1) << "data ends after the count: one value read as 0";
  EXPECT_EQ(ListAt(l)->GetItem(0)->kind, RVK_NUMBER);
  EXPECT_EQ(ListAt(l)->GetItem(0)->val, 0.0);
  const double q = Real("ds_queue_create", {});
  Do("ds_queue_read", {Num(q), values.Str(Fields({203, 3, 0, 3}).c_str())});
  EXPECT_EQ(Real("ds_queue_size", {Num(q)}), 3.0);

  // Twenty arrays nested one in the next, each claiming 4000 elements, in a text of about
  // 4 KB: every count alone fits the text, together they describe 80000 elements.
  constexpr int32_t kCount = 4000;
  std::string nested = Fields({303, 1});
  for (int i = 0; i < 20; ++i) nested += Fields({2, kCount});
  nested += std::string(2 * kCount, '0');
  Do("ds_list_add", {Num(l), Num(5)});
  Do("ds_list_read", {Num(l), values.Str(nested.c_str())});
  EXPECT_EQ(ListAt(l)->count, 0) << "refused and left empty";
  // The same counts one level deep fit.
  std::string flat = Fields({303, 1, 2, kCount}) + std::string(2 * kCount, '0');
  Do("ds_list_read", {Num(l), values.Str(flat.c_str())});
  ASSERT_EQ(ListAt(l)->count, 1);
  EXPECT_EQ(ListAt(l)->GetItem(0)->pArray->length, kCount);
}

// A pointer never comes from a text: its payload is read past and the value is undefined.
TEST_F(DsTextForm, PointersInATextReadAsUndefined) {
  DsTextWriter w;
  w.WriteInt32(303);
  w.WriteInt32(3);
  w.WriteInt32(RVK_PTR);
  w.WriteInt64(0x4141414141414141);
  w.WriteInt32(RVK_ARRAY);  // an array holding a pointer
  w.WriteInt32(1);
  w.WriteInt32(RVK_PTR);
  w.WriteInt64(0x4141414141414141);
  w.WriteInt32(RVK_NUMBER);
  w.WriteReal(7);
  const double l = Real("ds_list_create", {});
  Do("ds_list_read", {Num(l), values.Str(Hex(w).c_str())});
  ASSERT_EQ(ListAt(l)->count, 3);
  EXPECT_EQ(ListAt(l)->GetItem(0)->kind, RVK_UNDEFINED);
  EXPECT_EQ(ListAt(l)->GetItem(1)->pArray->items[0].kind, RVK_UNDEFINED);
  EXPECT_EQ(ListAt(l)->GetItem(2)->val, 7.0) << "the rest of the text is kept";
  // The first layout keeps a bare kind word with a zero payload; a pointer becomes undefined.
  Do("ds_list_read", {Num(l), values.Str(Fields({301, 2, RVK_PTR, RVK_INT32}).c_str())});
  ASSERT_EQ(ListAt(l)->count, 2);
  EXPECT_EQ(ListAt(l)->GetItem(0)->kind, RVK_UNDEFINED);
  EXPECT_EQ(ListAt(l)->GetItem(1)->kind, RVK_INT32);
}

TEST_F(DsTextForm, ArraysThatContainThemselvesAreWrittenOnce) {
  ConsoleCapture console(&g_DebugConsole);
  RValue a = values.Array({Num(1), Num(2)});
  RValueCopy(&a.pArray->items[1], &a);
  a.pArray->items[1].kind = RVK_ARRAY;
  const double l = Real("ds_list_create", {});
  Do("ds_list_add", {Num(l), a});
  const std::string text = Write("ds_list_write", l);
  EXPECT_EQ(text, "2F010000" "01000000" "02000000" "02000000" "00000000" "000000000000F03F" "02000000" "00000000");
  EXPECT_EQ(console.lines().size(), 1u);
  const double m = Real("ds_list_create", {});
  Do("ds_list_read", {Num(m), values.Str(text.c_str())});
  EXPECT_EQ(ListAt(m)->GetItem(0)->pArray->items[1].pArray->length, 0);
}

}  // namespace
