// JSON built-ins: printing of doubles and the markers, the int64 marker both ways, saturated
// integers, self-containing structs, json_decode's wrapping, nulls, escapes and the map forms.
#include "engine/io/json.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/script_ref.h"
#include "engine/io/json_builtins.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_nested.h"
#include "tests/core/gc_world.h"
#include "tests/lib/ds_call.h"

namespace {

using dstest::Num;
using testvalues::I64;
using testvalues::Make;

class Json : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    static const bool registered = (Json_RegisterBuiltins(), true);
    (void)registered;
    DsTables_DestroyAll();
  }
  void TearDown() override {
    DsTables_DestroyAll();
    for (RValue& v : kept) RValueDestroy(&v);
    World::TearDown();
  }
  // Strings made here live to the end of the test.
  RValue Str(const char* text) {
    RValue v = testvalues::Make(RVK_UNDEFINED);
    RValueSetString(&v, text);
    kept.push_back(v);
    return v;
  }
  static std::string Text(const RValue& v) {
    return RValueKindOf(&v) == RVK_STRING && v.pRefString && v.pRefString->text ? v.pRefString->text : "<none>";
  }
  std::string Stringify(const RValue& v, bool pretty = false) {
    RValue r = dstest::Call("json_stringify", {v, Num(pretty ? 1 : 0)});
    std::string s = Text(r);
    RValueDestroy(&r);
    return s;
  }
  // The parse result, kept for the test.
  RValue Parse(const char* text) {
    RValue r = dstest::Call("json_parse", {Str(text)});
    kept.push_back(r);
    return r;
  }
  double Decode(const char* text) { return dstest::Real("json_decode", {Str(text)}); }
  static CDS_Map* MapAt(double i) { return DsMap_Get(static_cast<int32_t>(i)); }
  // A map's value under a text key; null when absent.
  RValue* ValueOf(double map, const char* key) {
    RValue k = Str(key);
    DsMapEntry* e = MapAt(map)->FindEntry(&k);
    return e ? &e->value : nullptr;
  }
  std::vector<RValue> kept;
};

TEST_F(Json, RealsPrintAsJsonCDoublesAndSpecialValuesAsMarkers) {
  EXPECT_EQ(Stringify(Num(3)), "3.0");
  EXPECT_EQ(Stringify(Num(0.1)), "0.10000000000000001");
  EXPECT_EQ(Stringify(Num(NAN)), "\"@@nan$$\"");
  EXPECT_EQ(Stringify(Num(INFINITY)), "\"@@infinity$$\"");
  EXPECT_EQ(Stringify(Num(-INFINITY)), "\"@@-infinity$$\"");
  EXPECT_TRUE(std::isnan(Parse("\"@@nan$$\"").val));
  EXPECT_EQ(Parse("\"@@-infinity$$\"").val, -INFINITY);
  EXPECT_EQ(Parse("3000000000").val, 2147483647.0) << "integers saturate at int32";
  EXPECT_EQ(Parse("-3000000000").val, -2147483648.0);
}

TEST_F(Json, Int64TravelsAsAMarkerOnlyWhenADoubleCannotHoldIt) {
  const int64_t big = (int64_t{1} << 53) + 1;
  const std::string marker = Stringify(I64(big));
  EXPECT_EQ(marker, "\"@i64@20000000000001$i64$\"");
  const RValue back = Parse(marker.c_str());
  EXPECT_EQ(back.kind, RVK_INT64);
  EXPECT_EQ(back.v64, big);
  EXPECT_EQ(Stringify(I64(int64_t{1} << 40)), "1099511627776.0");
  EXPECT_EQ(Stringify(I64(2147483646)), "2147483646");
  EXPECT_EQ(Stringify(I64(2147483647)), "2147483647.0") << "just past the int32 range used";
  const std::string negative = Stringify(I64(INT64_MIN + 1));
  EXPECT_EQ(negative, "\"@i64@8000000000000001$i64$\"");
  EXPECT_EQ(Parse(negative.c_str()).v64, INT64_MIN + 1);
  EXPECT_EQ(Stringify(I64(INT64_MAX)), "\"@i64@7fffffffffffffff$i64$\"") << "no overflow converting back";
}

TEST_F(Json, StructsArraysAndCycles) {
  // One member each, so the text does not depend on the order variables are stored in.
  KXObjectBase* loop = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  loop->AddObject("self", loop, 0);
  EXPECT_EQ(Stringify(StructValue(loop)), "{\"self\":null}");
  KXObjectBase* text = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  text->AddString("b", "x/y\x01\t", 0);
  EXPECT_EQ(Stringify(StructValue(text)), "{\"b\":\"x\\/y\\u0001\\t\"}");
  KXObjectBase* pretty = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  pretty->AddReal("a", 1.5, 0);
  EXPECT_EQ(Stringify(StructValue(pretty), true), "{\n  \"a\":1.5\n}");
  RValue undefinedValue = testvalues::Make(RVK_UNDEFINED);
  EXPECT_EQ(Stringify(undefinedValue), "null");
  const RValue parsed = Parse("{\"k\":[1,[2,null],{\"z\":true}]}");
  ASSERT_EQ(parsed.kind, RVK_STRUCT);
  EXPECT_STREQ(parsed.pObj->className, "___struct___");
  EXPECT_EQ(Stringify(parsed), "{\"k\":[1.0,[2.0,null],{\"z\":1.0}]}");
}

std::string TextOf(json_object* json) {
  char* text = Json_ToText(json, JSON_FORM_PLAIN);
  std::string s = text ? text : "<none>";
  MemoryManager_Free(text);
  json_object_put(json);
  return s;
}

TEST_F(Json, AStructToJsonTakesItsOwnMembersThenItsPrototypesSkippingMethodsAndUnset) {
  KXObjectBase* base = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  base->AddString("kind", "enemy", 0);
  base->AddObject("update", new CScriptRef(), 0);  // a method: left out
  KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  o->prototype = base;
  o->AddReal("hp", 3, 0);
  RValue unset = testvalues::Make(RVK_UNSET);
  o->AddRValue("gone", &unset, 0);  // unset: left out
  KXObjectBase* inner = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  inner->AddReal("x", 1, 0);
  o->AddObject("at", inner, 0);
  EXPECT_EQ(TextOf(Struct_ToJson(inner)), "{\"x\":1.0}");
  const std::string whole = TextOf(Struct_ToJson(o));
  EXPECT_NE(whole.find("\"hp\":3.0"), std::string::npos) << whole;
  EXPECT_NE(whole.find("\"at\":{\"x\":1.0}"), std::string::npos) << whole;
  EXPECT_NE(whole.find("\"kind\":\"enemy\""), std::string::npos) << whole;
  EXPECT_EQ(whole.find("update"), std::string::npos) << whole;
  EXPECT_EQ(whole.find("gone"), std::string::npos) << whole;
  EXPECT_LT(whole.find("hp"), whole.find("kind")) << "own members come first";
  EXPECT_EQ(Struct_ToJson(nullptr), nullptr);
}

TEST_F(Json, ParseRefusesWhatIsNotJson) {
  EXPECT_EQ(dstest::RaisedBy("json_parse", {Num(1)}), "json_parse : expects a string argument");
  EXPECT_EQ(dstest::RaisedBy("json_parse", {Str("{\"a\":")}), "JSON parse error");
  EXPECT_EQ(dstest::RaisedBy("json_stringify", {}), "json_stringify expects a parameter");
  std::string deep(200, '[');
  deep += std::string(200, ']');
  EXPECT_EQ(dstest::RaisedBy("json_parse", {Str(deep.c_str())}), "JSON parse error") << "deeper than 128";
  EXPECT_EQ(Parse("null").kind, RVK_PTR);
}

TEST_F(Json, DecodeWrapsWhatIsNotAnObject) {
  const double bare = Decode("[1,2]");
  ASSERT_GE(bare, 0);
  RValue* list = ValueOf(bare, "default");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(DsValue_IsMarkedList(list));
  const CDS_List* l = DsList_Find(static_cast<int32_t>(list->val));
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->count, 2);
  EXPECT_EQ(l->items[1].val, 2.0);
  const double word = Decode("  hello\n");
  EXPECT_EQ(Text(*ValueOf(word, "default")), "hello");
  EXPECT_EQ(Decode("not \"json"), -1.0);
  const double marked = Decode("\xEF\xBB\xBF{\"a\":1}");
  ASSERT_GE(marked, 0) << "the byte-order mark is skipped";
  EXPECT_EQ(ValueOf(marked, "a")->val, 1.0);
  const double number = dstest::Real("json_decode", {Num(2.5)});
  EXPECT_EQ(Text(*ValueOf(number, "default")), "2.50");
  RValue noText = testvalues::Make(RVK_STRING);
  EXPECT_EQ(dstest::Real("json_decode", {noText}), -1.0);
}

TEST_F(Json, NullsDecodeByWhereTheyStand) {
  const double m = Decode("{\"n\":null,\"l\":[null,{\"x\":3}],\"s\":\"\\u00e9\"}");
  const RValue* n = ValueOf(m, "n");
  EXPECT_EQ(n->kind, RVK_PTR);
  EXPECT_EQ(n->ptr, nullptr);
  const CDS_List* l = DsList_Find(static_cast<int32_t>(ValueOf(m, "l")->val));
  ASSERT_EQ(l->count, 2);
  EXPECT_EQ(l->items[0].kind, RVK_UNDEFINED);
  EXPECT_TRUE(DsValue_IsMarkedMap(&l->items[1]));
  EXPECT_EQ(Text(*ValueOf(m, "s")), "\xC3\xA9");
}

TEST_F(Json, EncodePrintsMapsWithTheirNestedContainers) {
  const double m = Decode("{\"b\":[1,{\"c\":\"d\"}],\"a\":true}");
  RValue text = dstest::Call("json_encode", {Num(m)});
  const std::string plain = Text(text);
  RValueDestroy(&text);
  // Keys come in the map's iteration order; parse it back to compare contents.
  const double again = Decode(plain.c_str());
  RValue reencoded = dstest::Call("json_encode", {Num(again)});
  EXPECT_EQ(Text(reencoded), plain);
  RValueDestroy(&reencoded);
  EXPECT_NE(plain.find("\"b\":[1.0,{\"c\":\"d\"}]"), std::string::npos) << plain;
  EXPECT_NE(plain.find("\"a\":1.0"), std::string::npos) << plain;
  RValue missing = dstest::Call("json_encode", {Num(99)});
  EXPECT_EQ(Text(missing), "");
  RValueDestroy(&missing);
  char* spaced = nullptr;
  DsMap_ToJsonText(static_cast<int32_t>(m), &spaced);
  ASSERT_NE(spaced, nullptr);
  EXPECT_EQ(spaced[0], '{');
  EXPECT_EQ(spaced[1], ' ');
  VN_FREE(spaced);
  EXPECT_EQ(JsonText_ToDsMap("[1]", -1), -1);
  EXPECT_EQ(JsonText_ToDsMap("{\"q\":2}", static_cast<int32_t>(m)), -1);
  EXPECT_EQ(ValueOf(m, "q")->val, 2.0) << "members added to the map named";
}

}  // namespace
