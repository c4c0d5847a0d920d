// ds_map: key hashing and equality, the bucket order of iteration, adds, sets, replaces and
// deletes, nested maps and lists, copies, arrays of keys and values, bucket counts from
// scripts, the native map functions and the errors of every built-in.
#include "engine/lib/ds_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/compare.h"
#include "engine/core/ref_string.h"
#include "engine/core/crc32.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_nested.h"
#include "tests/lib/ds_call.h"

namespace {

using namespace dstest;
using testvalues::I32;
using testvalues::I64;
using testvalues::ReportedQuietly;

// The usual CRC-32 computed bit by bit, complemented: the register the map hashes with.
uint32_t Register(const void* bytes, size_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    r ^= p[i];
    for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
  }
  return r;
}
uint32_t RegisterOfText(const std::string& s) { return Register(s.data(), s.size()); }
uint32_t RegisterOfReal(double d) { return Register(&d, sizeof d); }

std::string TextOf(const RValue& v) {
  return RValueKindOf(&v) == RVK_STRING && v.pRefString && v.pRefString->text ? v.pRefString->text : "<not text>";
}

class DsMap : public DsFixture {
 protected:
  static void Do(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  }
  static double NewMap(std::vector<RValue> args = {}) { return Real("ds_map_create", std::move(args)); }
  static CDS_Map* MapAt(double index) { return DsMap_Get(static_cast<int32_t>(index)); }
  static bool Exists(double index, int32_t kind) { return Real("ds_exists", {Num(index), Num(kind)}) == 1.0; }
  // The string value of a call, "<not text>" for any other kind.
  static std::string Text(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    std::string s = TextOf(r);
    RValueDestroy(&r);
    return s;
  }
  // Keys in iteration order through ds_map_keys_to_array, as texts.
  static std::vector<std::string> TextKeys(double map) {
    RValue r = Call("ds_map_keys_to_array", {Num(map)});
    std::vector<std::string> out;
    if (RValueKindOf(&r) == RVK_ARRAY)
      for (int32_t i = 0; i < r.pArray->length; ++i) out.push_back(TextOf(r.pArray->items[i]));
    RValueDestroy(&r);
    return out;
  }
  // The same walk through find_first and find_next, and backwards through find_last and
  // find_previous.
  std::vector<std::string> WalkForward(double map) {
    std::vector<std::string> out;
    RValue k = Call("ds_map_find_first", {Num(map)});
    while (RValueKindOf(&k) == RVK_STRING && out.size() < 10000) {
      out.push_back(TextOf(k));
      RValue next = Call("ds_map_find_next", {Num(map), k});
      RValueDestroy(&k);
      k = next;
    }
    EXPECT_EQ(RValueKindOf(&k), RVK_UNDEFINED);
    RValueDestroy(&k);
    return out;
  }
  std::vector<std::string> WalkBackward(double map) {
    std::vector<std::string> out;
    RValue k = Call("ds_map_find_last", {Num(map)});
    while (RValueKindOf(&k) == RVK_STRING && out.size() < 10000) {
      out.push_back(TextOf(k));
      RValue previous = Call("ds_map_find_previous", {Num(map), k});
      RValueDestroy(&k);
      k = previous;
    }
    EXPECT_EQ(RValueKindOf(&k), RVK_UNDEFINED);
    RValueDestroy(&k);
    return out;
  }
};

TEST_F(DsMap, NumbersOfEveryKindAreOneKeyButTheirTextIsAnother) {
  const double m = NewMap();
  EXPECT_EQ(Real("ds_map_add", {Num(m), Num(5), values.Str("a")}), 1.0);
  for (RValue same : {Num(5.0), I32(5), I64(5)}) {
    EXPECT_EQ(Real("ds_map_add", {Num(m), same, values.Str("b")}), 0.0) << "kind " << same.kind;
    EXPECT_EQ(Text("ds_map_find_value", {Num(m), same}), "a") << "kind " << same.kind;
  }
  EXPECT_EQ(KindOf("ds_map_find_value", {Num(m), values.Str("5")}), RVK_UNDEFINED);
  EXPECT_EQ(Real("ds_map_add", {Num(m), values.Str("5"), values.Str("text")}), 1.0);
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), values.Str("5")}), "text");
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), Num(5)}), "a");
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 2.0);

  EXPECT_EQ(Real("ds_map_add", {Num(m), testvalues::Bool(1), Num(10)}), 1.0);
  EXPECT_EQ(Real("ds_map_find_value", {Num(m), Num(1)}), 10.0) << "true and 1 are one key";
}

TEST_F(DsMap, ZeroAndNegativeZeroAreTwoKeysAndNearbyRealsDiffer) {
  const double m = NewMap();
  EXPECT_EQ(Real("ds_map_add", {Num(m), Num(0.0), Num(1)}), 1.0);
  EXPECT_EQ(Real("ds_map_add", {Num(m), Num(-0.0), Num(2)}), 1.0);
  EXPECT_EQ(Real("ds_map_find_value", {Num(m), Num(-0.0)}), 2.0);
  EXPECT_EQ(Real("ds_map_find_value", {Num(m), Num(0.0)}), 1.0);
  // Within the precision, but hashed apart.
  EXPECT_EQ(Real("ds_map_add", {Num(m), Num(1.0), Num(3)}), 1.0);
  EXPECT_EQ(Real("ds_map_add", {Num(m), Num(1.000000001), Num(4)}), 1.0);
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 4.0);
}

TEST_F(DsMap, KeysHashAsTheRegisterOfTheirBytes) {
  Crc32_InitTable();
  struct Case {
    RValue key;
    uint32_t hash;
  };
  int marker = 0;
  const void* address = &marker;
  const Case cases[] = {
      {Num(2.5), RegisterOfReal(2.5)},
      {I32(-7), RegisterOfReal(-7.0)},
      {I64(1), RegisterOfReal(1.0)},
      {testvalues::Bool(1), RegisterOfReal(1.0)},
      {values.Str("abc"), 0xCADBBE3Du},
      {values.Str(""), 0xFFFFFFFFu},
      {values.Str(nullptr), 0xFFFFFFFFu},
      {Make(RVK_UNDEFINED), 0u},
      {testvalues::Ptr(&marker), Register(&address, sizeof address)},
  };
  for (const Case& c : cases) EXPECT_EQ(DsMap_KeyHash(&c.key), c.hash) << "kind " << c.key.kind;
}

TEST_F(DsMap, IterationIsByBucketThenInsertion) {
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("key" + std::to_string(i * 7919 % 1000));
  for (int32_t buckets : {256, 100, 16, 1}) {
    const double m = NewMap({Num(buckets)});
    for (const std::string& k : keys) Do("ds_map_add", {Num(m), values.Str(k.c_str()), Num(1)});
    std::vector<std::string> expected = keys;
    const uint32_t mask = static_cast<uint32_t>(buckets - 1);
    std::stable_sort(expected.begin(), expected.end(), [mask](const std::string& a, const std::string& b) {
      return (RegisterOfText(a) & mask) < (RegisterOfText(b) & mask);
    });
    EXPECT_EQ(TextKeys(m), expected) << buckets << " buckets";
    EXPECT_EQ(WalkForward(m), expected) << buckets << " buckets";
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(WalkBackward(m), expected) << buckets << " buckets";
    Do("ds_map_destroy", {Num(m)});
  }
}

TEST_F(DsMap, RealKeysFollowTheBucketsOfTheirBytes) {
  const double m = NewMap();
  std::vector<double> keys;
  for (int i = 0; i < 50; ++i) keys.push_back(i * 1.25 - 20);
  for (double k : keys) Do("ds_map_add", {Num(m), Num(k), Num(0)});
  std::vector<double> expected = keys;
  std::stable_sort(expected.begin(), expected.end(),
                   [](double a, double b) { return (RegisterOfReal(a) & 255) < (RegisterOfReal(b) & 255); });
  RValue r = Call("ds_map_keys_to_array", {Num(m)});
  ASSERT_EQ(RValueKindOf(&r), RVK_ARRAY);
  std::vector<double> got;
  for (int32_t i = 0; i < r.pArray->length; ++i) got.push_back(r.pArray->items[i].val);
  RValueDestroy(&r);
  EXPECT_EQ(got, expected);
}

TEST_F(DsMap, ReplacingKeepsThePlaceAndDeletingThenAddingMovesToTheEnd) {
  const double m = NewMap({Num(1)});  // one bucket: insertion order
  for (const char* k : {"a", "b", "c"}) Do("ds_map_add", {Num(m), values.Str(k), Num(0)});
  EXPECT_EQ(Real("ds_map_replace", {Num(m), values.Str("a"), Num(9)}), 1.0);
  Do("ds_map_set", {Num(m), values.Str("b"), Num(8)});
  EXPECT_EQ(TextKeys(m), (std::vector<std::string>{"a", "b", "c"}));
  Do("ds_map_delete", {Num(m), values.Str("a")});
  EXPECT_EQ(Real("ds_map_replace", {Num(m), values.Str("a"), Num(7)}), 0.0) << "absent: added";
  EXPECT_EQ(TextKeys(m), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(Real("ds_map_find_value", {Num(m), values.Str("a")}), 7.0);
  EXPECT_EQ(Real("ds_map_find_value", {Num(m), values.Str("b")}), 8.0);
  Do("ds_map_delete", {Num(m), values.Str("missing")});
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 3.0);
}

// Two texts whose registers agree. The register is linear in the bytes for a given length,
// so x and x ^ d agree when d's own register from zero is zero: a byte 1 followed by the
// four bytes the register holds after it.
std::pair<std::string, std::string> CollidingTexts() {
  uint32_t r = 1;
  for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
  const uint8_t d[5] = {1, uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)};
  std::string x = "abcde", y = x;
  for (int i = 0; i < 5; ++i) y[i] = static_cast<char>(static_cast<uint8_t>(x[i]) ^ d[i]);
  EXPECT_EQ(y.find('\0'), std::string::npos);
  return {x, y};
}

TEST_F(DsMap, KeysSharingAHashStayApartAndKeepTheirOrder) {
  const auto [a, b] = CollidingTexts();
  ASSERT_EQ(RegisterOfText(a), RegisterOfText(b));
  const double m = NewMap({Num(1)});
  for (const std::string& k : {a, std::string("x"), b}) Do("ds_map_add", {Num(m), values.Str(k.c_str()), values.Str(k.c_str())});
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 3.0);
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), values.Str(a.c_str())}), a);
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), values.Str(b.c_str())}), b);
  Do("ds_map_delete", {Num(m), values.Str(a.c_str())});
  EXPECT_EQ(KindOf("ds_map_find_value", {Num(m), values.Str(a.c_str())}), RVK_UNDEFINED);
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), values.Str(b.c_str())}), b);
  Do("ds_map_add", {Num(m), values.Str(a.c_str()), Num(1)});
  Do("ds_map_set", {Num(m), values.Str(b.c_str()), Num(2)});
  EXPECT_EQ(TextKeys(m), (std::vector<std::string>{"x", b, a}));
  Do("ds_map_delete", {Num(m), values.Str(b.c_str())});
  EXPECT_EQ(Real("ds_map_find_value", {Num(m), values.Str(a.c_str())}), 1.0);
  Do("ds_map_delete", {Num(m), values.Str(a.c_str())});
  EXPECT_EQ(TextKeys(m), (std::vector<std::string>{"x"}));
  // Emptied and filled again, the lookups still agree with the entries.
  Do("ds_map_clear", {Num(m)});
  for (int i = 0; i < 2000; ++i) Do("ds_map_add", {Num(m), Num(i), Num(i)});
  for (int i = 0; i < 2000; i += 2) Do("ds_map_delete", {Num(m), Num(i)});
  for (int i = 0; i < 2000; ++i)
    EXPECT_EQ(Real("ds_map_exists", {Num(m), Num(i)}), i % 2 ? 1.0 : 0.0) << i;
}

// Random adds, sets, replaces, deletes and clears against a plain model of the buckets:
// after every step the walk, the count and every lookup agree with it.
TEST_F(DsMap, RandomEditsAgreeWithAModelOfTheBuckets) {
  const auto [a, b] = CollidingTexts();
  std::vector<RValue> pool;
  std::vector<uint32_t> hashes;
  for (const std::string& t : {a, b, std::string("x"), std::string("y")}) {
    pool.push_back(values.Str(t.c_str()));
    hashes.push_back(RegisterOfText(t));
  }
  for (double d : {0.0, -0.0, 1.0, 2.5, -7.0, 1e300}) {
    pool.push_back(Num(d));
    hashes.push_back(RegisterOfReal(d));
  }
  constexpr uint32_t kBuckets = 4;
  CDS_Map map(kBuckets);
  std::vector<std::vector<size_t>> model(kBuckets);  // key positions in pool, per bucket
  auto where = [&](size_t k) {
    std::vector<size_t>& bucket = model[hashes[k] & (kBuckets - 1)];
    return std::pair{&bucket, std::find(bucket.begin(), bucket.end(), k)};
  };
  std::mt19937 gen(99);
  for (int step = 0; step < 4000; ++step) {
    const size_t k = gen() % pool.size();
    const RValue value = Num(step);
    auto [bucket, at] = where(k);
    const bool present = at != bucket->end();
    switch (gen() % 9) {
      case 0:
      case 1:
        EXPECT_EQ(map.Add(&pool[k], &value), !present);
        if (!present) bucket->push_back(k);
        break;
      case 2:
        map.Set(&pool[k], &value, nullptr);
        if (!present) bucket->push_back(k);
        break;
      case 3:
        EXPECT_EQ(map.Replace(&pool[k], &value), present);
        if (!present) bucket->push_back(k);
        break;
      case 4:
      case 5:
      case 6:
        map.Delete(&pool[k]);
        if (present) bucket->erase(at);
        break;
      case 7:
        if (gen() % 20 == 0) {
          map.Clear();
          for (auto& m : model) m.clear();
        }
        break;
      default: break;
    }
    std::vector<size_t> expected;
    for (const auto& m : model) expected.insert(expected.end(), m.begin(), m.end());
    std::vector<size_t> walked;
    for (const HashChainNode* n = map.FirstNode(); n; n = map.NextNode(n))
      for (size_t i = 0; i < pool.size(); ++i)
        if (RValueKindOf(&CDS_Map::EntryOf(n)->key) == RValueKindOf(&pool[i]) &&
            DsMap_KeyHash(&CDS_Map::EntryOf(n)->key) == hashes[i] &&
            RValueCompare(&CDS_Map::EntryOf(n)->key, &pool[i], 0.0, false) == 0)
          walked.push_back(i);
    ASSERT_EQ(walked, expected) << "step " << step;
    ASSERT_EQ(map.Count(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < pool.size(); ++i) {
      auto [bk, it] = where(i);
      ASSERT_EQ(map.Exists(&pool[i]), it != bk->end()) << "step " << step << " key " << i;
    }
  }
}

TEST_F(DsMap, SetTakesTheGivenKeyKindAndHandsBackOldOrNewValues) {
  const double m = NewMap();
  Do("ds_map_add", {Num(m), I64(5), values.Str("first")});
  Do("ds_map_set", {Num(m), Num(5), values.Str("second")});
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 1.0);
  EXPECT_EQ(KindOf("ds_map_find_first", {Num(m)}), RVK_NUMBER) << "the stored key took the real's kind";

  EXPECT_EQ(Text("ds_map_set_post", {Num(m), Num(5), values.Str("third")}), "second");
  EXPECT_EQ(Text("ds_map_set_post", {Num(m), Num(6), values.Str("new")}), "new");
  EXPECT_EQ(Text("ds_map_set_pre", {Num(m), Num(6), values.Str("pre")}), "pre");
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), Num(6)}), "pre");
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), Num(5)}), "third");
  // set_pre answers the value even when the map is missing.
  RValue r = Make(RVK_UNDEFINED);
  EXPECT_TRUE(ReportedQuietly([&] { r = Call("ds_map_set_pre", {Num(40), Num(1), Num(12)}); }));
  EXPECT_EQ(r.kind, RVK_NUMBER);
  EXPECT_EQ(r.val, 12.0);
}

TEST_F(DsMap, SetRefusesKeysThatAddTakes) {
  const double m = NewMap();
  const RValue vec = Make(RVK_VEC3, 0x1234);
  for (const char* name : {"ds_map_set", "ds_map_set_pre", "ds_map_set_post"})
    EXPECT_EQ(RaisedBy(name, {Num(m), vec, Num(1)}), "Illegal key type for ds_map") << name;
  for (uint32_t kind : {RVK_VEC4, RVK_VEC44, RVK_ACCESSOR, RVK_NULL, RVK_ITERATOR, RVK_UNSET})
    EXPECT_EQ(RaisedBy("ds_map_set", {Num(m), Make(kind, 1), Num(1)}), "Illegal key type for ds_map") << kind;
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 0.0);
  EXPECT_EQ(Real("ds_map_add", {Num(m), vec, Num(1)}), 1.0) << "add takes any key, by identity";
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 1.0);
  EXPECT_EQ(Real("ds_map_add", {Num(m), Make(RVK_NULL), Num(2)}), 1.0) << "null hashes without raising";
}

TEST_F(DsMap, FindNextAndPreviousAtTheEndsAndForMissingKeys) {
  const double m = NewMap({Num(1)});
  for (const char* k : {"a", "b"}) Do("ds_map_add", {Num(m), values.Str(k), Num(0)});
  EXPECT_EQ(Text("ds_map_find_next", {Num(m), values.Str("a")}), "b");
  EXPECT_EQ(KindOf("ds_map_find_next", {Num(m), values.Str("b")}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_map_find_next", {Num(m), values.Str("zz")}), RVK_UNDEFINED);
  EXPECT_EQ(Text("ds_map_find_previous", {Num(m), values.Str("b")}), "a");
  EXPECT_EQ(KindOf("ds_map_find_previous", {Num(m), values.Str("a")}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_map_find_previous", {Num(m), values.Str("zz")}), RVK_UNDEFINED);
  const double empty = NewMap();
  EXPECT_EQ(KindOf("ds_map_find_first", {Num(empty)}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_map_find_last", {Num(empty)}), RVK_UNDEFINED);
}

TEST_F(DsMap, KeysAndValuesToArrays) {
  const double m = NewMap({Num(1)});
  EXPECT_EQ(KindOf("ds_map_keys_to_array", {Num(m)}), RVK_UNDEFINED) << "empty, no array";
  Do("ds_map_add", {Num(m), values.Str("x"), Num(10)});
  Do("ds_map_add", {Num(m), values.Str("y"), Num(20)});
  const RValue given = values.Array({Num(-1), Num(-2)});
  RValue r = Call("ds_map_values_to_array", {Num(m), given});
  ASSERT_EQ(RValueKindOf(&r), RVK_ARRAY);
  ASSERT_EQ(r.pArray->length, 4);
  const double expected[] = {-1, -2, 10, 20};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.pArray->items[i].val, expected[i]) << i;
  RValueDestroy(&r);
  r = Call("ds_map_keys_to_array", {Num(m), values.Array({})});
  ASSERT_EQ(RValueKindOf(&r), RVK_ARRAY);
  ASSERT_EQ(r.pArray->length, 2);
  EXPECT_EQ(TextOf(r.pArray->items[0]), "x");
  RValueDestroy(&r);
  EXPECT_EQ(RaisedBy("ds_map_keys_to_array", {Num(m), Num(3)}), "expected array got number\n");
  EXPECT_EQ(RaisedBy("ds_map_values_to_array", {Num(m), values.Str("s")}), "expected array got string\n");
}

TEST_F(DsMap, NestedValuesComeBackUnmarkedAndReportTheirMark) {
  const double m = NewMap(), inner = NewMap(), list = Real("ds_list_create", {});
  EXPECT_EQ(Real("ds_map_add_map", {Num(m), values.Str("map"), Num(inner)}), 1.0);
  EXPECT_EQ(Real("ds_map_add_list", {Num(m), values.Str("list"), Num(list)}), 1.0);
  EXPECT_EQ(Real("ds_map_add_list", {Num(m), values.Str("list"), Num(list)}), 0.0) << "present";
  RValue v = Call("ds_map_find_value", {Num(m), values.Str("map")});
  EXPECT_EQ(v.kind, RVK_NUMBER);
  EXPECT_EQ(v.flags, 0u);
  EXPECT_EQ(v.val, inner);
  RValue isMap = Call("ds_map_is_map", {Num(m), values.Str("map")});
  RValue isList = Call("ds_map_is_list", {Num(m), values.Str("map")});
  EXPECT_EQ(isMap.kind, RVK_BOOL);
  EXPECT_EQ(isMap.val, 1.0);
  EXPECT_EQ(isList.val, 0.0);
  isList = Call("ds_map_is_list", {Num(m), values.Str("list")});
  EXPECT_EQ(isList.val, 1.0);
  EXPECT_EQ(KindOf("ds_map_is_map", {Num(m), values.Str("none")}), RVK_UNDEFINED);
  // Values handed to arrays carry no marks either.
  RValue all = Call("ds_map_values_to_array", {Num(m)});
  ASSERT_EQ(RValueKindOf(&all), RVK_ARRAY);
  for (int32_t i = 0; i < all.pArray->length; ++i) EXPECT_EQ(all.pArray->items[i].kind, RVK_NUMBER);
  RValueDestroy(&all);

  Do("ds_map_delete", {Num(m), values.Str("list")});
  EXPECT_TRUE(Exists(list, DS_KIND_LIST)) << "deleting a marked value leaves its list alive";
  Do("ds_map_destroy", {Num(m)});
  EXPECT_FALSE(Exists(inner, DS_KIND_MAP));
  EXPECT_TRUE(Exists(list, DS_KIND_LIST));
}

TEST_F(DsMap, NestedIndexArgumentsAreChecked) {
  const double m = NewMap(), other = NewMap();
  const double l0 = Real("ds_list_create", {}), l1 = Real("ds_list_create", {}), l2 = Real("ds_list_create", {});
  (void)l0;
  (void)l1;
  ASSERT_EQ(l2, 2.0);
  struct Case {
    const char* name;
    RValue value;
    const char* error;
  };
  const Case cases[] = {
      {"ds_map_add_list", values.Str("2"), "Invalid list index for value"},
      {"ds_map_add_list", Num(9), "Invalid list index for value"},
      {"ds_map_add_list", I32(2), "Invalid list index for value"},
      {"ds_map_add_map", Num(7), "Invalid map index for value"},
      {"ds_map_replace_list", Num(-1), "Invalid list index for value"},
      {"ds_map_replace_map", Num(m), "Unable to use same map for replace"},
      {"ds_map_replace_map", Num(5), "Invalid map index for value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RaisedBy(c.name, {Num(m), values.Str("k"), c.value}), c.error) << c.name;
    EXPECT_EQ(Real("ds_map_size", {Num(m)}), 0.0) << c.name << " stores nothing";
  }
  // replace_list takes any argument that reads as a live list's index, and keeps its kind.
  EXPECT_EQ(Real("ds_map_replace_list", {Num(m), values.Str("k"), values.Str("2")}), 0.0);
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), values.Str("k")}), "2");
  EXPECT_EQ(Real("ds_map_replace_map", {Num(m), values.Str("k"), Num(other)}), 1.0);
  RValue isMap = Call("ds_map_is_map", {Num(m), values.Str("k")});
  EXPECT_EQ(isMap.val, 1.0);
  EXPECT_EQ(Real("ds_map_add_map", {Num(m), values.Str("self"), Num(m)}), 1.0) << "a map may hold itself";
  Do("ds_map_destroy", {Num(m)});
  EXPECT_FALSE(Exists(other, DS_KIND_MAP));
  EXPECT_TRUE(Exists(2, DS_KIND_LIST)) << "the list mark was replaced by the map";
}

TEST_F(DsMap, AMapHoldingItselfIsDestroyedOnce) {
  const double m = NewMap();
  Do("ds_map_add_map", {Num(m), values.Str("self"), Num(m)});
  Do("ds_map_clear", {Num(m)});
  EXPECT_TRUE(Exists(m, DS_KIND_MAP)) << "clearing does not destroy the map being cleared";
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 0.0);
  Do("ds_map_add_map", {Num(m), values.Str("self"), Num(m)});
  Do("ds_map_destroy", {Num(m)});
  EXPECT_FALSE(Exists(m, DS_KIND_MAP));
  Do("ds_map_destroy", {Num(m)});  // an empty slot: nothing

  // Two maps holding each other, one holding a list that holds the first.
  const double a = NewMap(), b = NewMap(), l = Real("ds_list_create", {});
  Do("ds_map_add_map", {Num(a), values.Str("b"), Num(b)});
  Do("ds_map_add_map", {Num(b), values.Str("a"), Num(a)});
  Do("ds_map_add_list", {Num(b), values.Str("l"), Num(l)});
  Do("ds_list_add", {Num(l), Num(a)});
  Do("ds_list_mark_as_map", {Num(l), Num(0)});
  Do("ds_map_destroy", {Num(a)});
  EXPECT_EQ(Ds_CountLive(DS_KIND_MAP, nullptr, nullptr), 0);
  EXPECT_EQ(Ds_CountLive(DS_KIND_LIST, nullptr, nullptr), 0);
}

TEST_F(DsMap, CopySharesNestedContainersAndKeepsItsOwnBuckets) {
  const double src = NewMap(), dst = NewMap({Num(4)}), inner = Real("ds_list_create", {});
  Do("ds_map_add", {Num(dst), values.Str("old"), Num(1)});
  for (int i = 0; i < 20; ++i) Do("ds_map_add", {Num(src), Num(i), Num(i * 10)});
  Do("ds_map_add_list", {Num(src), values.Str("list"), Num(inner)});
  Do("ds_map_copy", {Num(dst), Num(src)});
  EXPECT_EQ(Real("ds_map_size", {Num(dst)}), 21.0);
  EXPECT_EQ(Real("ds_map_exists", {Num(dst), values.Str("old")}), 0.0);
  EXPECT_EQ(Real("ds_map_find_value", {Num(dst), Num(13)}), 130.0);
  EXPECT_EQ(MapAt(dst)->BucketCount(), 4);
  RValue isList = Call("ds_map_is_list", {Num(dst), values.Str("list")});
  EXPECT_EQ(isList.val, 1.0);

  Do("ds_map_copy", {Num(src), Num(src)});
  EXPECT_EQ(Real("ds_map_size", {Num(src)}), 21.0) << "a map copied onto itself is unchanged";

  Do("ds_map_destroy", {Num(dst)});
  EXPECT_FALSE(Exists(inner, DS_KIND_LIST)) << "the copy owned the shared list too";
  Do("ds_map_destroy", {Num(src)});  // its mark finds the slot empty
}

TEST_F(DsMap, BucketCountsFromScriptsStayInsideTheTable) {
  struct Case {
    double asked;
    int32_t buckets;
  };
  const Case cases[] = {{0, 256}, {-5, 256}, {1, 1}, {100, 100}, {INT32_MAX, DS_MAP_MAX_BUCKETS},
                        {1e12, 256}};  // past int32: the conversion's low bits, negative here
  for (const Case& c : cases) {
    const double m = NewMap({Num(c.asked)});
    ASSERT_GE(m, 0.0);
    EXPECT_EQ(MapAt(m)->BucketCount(), c.buckets) << c.asked;
    for (int i = 0; i < 300; ++i) Do("ds_map_add", {Num(m), Num(i), Num(-i)});
    EXPECT_EQ(Real("ds_map_find_value", {Num(m), Num(299)}), -299.0) << c.asked;
    EXPECT_EQ(Real("ds_map_size", {Num(m)}), 300.0) << c.asked;
    Do("ds_map_destroy", {Num(m)});
  }
  EXPECT_EQ(MapAt(NewMap({Num(3), Num(3)}))->BucketCount(), 256) << "only a lone argument is a size";
}

TEST_F(DsMap, MissingMapsRaiseAndLeaveTheStatedResult) {
  struct Case {
    const char* name;
    int argc;
    uint32_t kind;  // of the result
  };
  const Case cases[] = {
      {"ds_map_clear", 1, RVK_UNDEFINED},       {"ds_map_size", 1, RVK_UNDEFINED},
      {"ds_map_empty", 1, RVK_UNDEFINED},       {"ds_map_add", 3, RVK_NUMBER},
      {"ds_map_set", 3, RVK_UNDEFINED},         {"ds_map_set_post", 3, RVK_UNDEFINED},
      {"ds_map_add_list", 3, RVK_NUMBER},       {"ds_map_add_map", 3, RVK_NUMBER},
      {"ds_map_replace", 3, RVK_NUMBER},        {"ds_map_replace_list", 3, RVK_NUMBER},
      {"ds_map_replace_map", 3, RVK_NUMBER},    {"ds_map_delete", 2, RVK_UNDEFINED},
      {"ds_map_exists", 2, RVK_UNDEFINED},      {"ds_map_keys_to_array", 1, RVK_UNDEFINED},
      {"ds_map_values_to_array", 2, RVK_UNDEFINED}, {"ds_map_find_value", 2, RVK_UNDEFINED},
      {"ds_map_is_map", 2, RVK_UNDEFINED},      {"ds_map_is_list", 2, RVK_UNDEFINED},
      {"ds_map_find_previous", 2, RVK_UNDEFINED}, {"ds_map_find_next", 2, RVK_UNDEFINED},
      {"ds_map_find_first", 1, RVK_UNDEFINED},  {"ds_map_find_last", 1, RVK_UNDEFINED},
      {"ds_map_destroy", 1, RVK_UNDEFINED},     {"ds_map_copy", 2, RVK_UNDEFINED},
  };
  const double live = NewMap();
  for (double missing : {-1.0, 3.0, 50.0}) {
    for (const Case& c : cases) {
      std::vector<RValue> args{Num(missing), Num(1), Num(1)};
      args.resize(static_cast<size_t>(c.argc));
      EXPECT_EQ(RaisedBy(c.name, args), kMissing) << c.name << " " << missing;
      RValue r = Make(RVK_UNSET);
      ReportedQuietly([&] { r = Call(c.name, args); });
      EXPECT_EQ(r.kind, c.kind) << c.name;
      if (c.kind == RVK_NUMBER) {
        EXPECT_EQ(r.val, 0.0) << c.name;
      }
      RValueDestroy(&r);
    }
  }
  EXPECT_EQ(RaisedBy("ds_map_copy", {Num(live), Num(9)}), kMissing) << "a missing source";
  // An empty slot inside the table is nothing to destroy.
  const double gone = NewMap();
  Do("ds_map_destroy", {Num(gone)});
  EXPECT_EQ(RaisedBy("ds_map_destroy", {Num(gone)}), "");
  EXPECT_EQ(RaisedBy("ds_map_add", {Num(live)}), "ds_map_add() - wrong number of arguments");
}

TEST_F(DsMap, SlotsAreReusedLowestFirst) {
  const double a = NewMap(), b = NewMap(), c = NewMap();
  ASSERT_EQ(b, a + 1);
  Do("ds_map_destroy", {Num(a)});
  EXPECT_EQ(NewMap(), a);
  EXPECT_EQ(NewMap(), c + 1);
}

// ---------------------------------------------------------------------------------------
// Native map functions

TEST_F(DsMap, CreateFromPairsKeepsTheFirstOfEachKey) {
  const int32_t m = DsMap_CreateFromPairs(4, "id", 7.0, static_cast<const char*>(nullptr), "status", 0.0,
                                          "ok", "id", 8.0, static_cast<const char*>(nullptr), "empty",
                                          1.0, "");
  ASSERT_GE(m, 0);
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 3.0);
  EXPECT_EQ(Real("ds_map_find_value", {Num(m), values.Str("id")}), 7.0);
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), values.Str("status")}), "ok");
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), values.Str("empty")}), "");
  const DsMapPair pairs[] = {{"a", 1, nullptr}, {"a", 2, nullptr}, {"b", 0, "text"}};
  const int32_t n = DsMap_CreateFromPairList(pairs, 3);
  EXPECT_EQ(n, m + 1);
  EXPECT_EQ(Real("ds_map_find_value", {Num(n), values.Str("a")}), 1.0);
  EXPECT_EQ(MapAt(n)->BucketCount(), 256);
}

TEST_F(DsMap, NativeAddsReportAsTheirCallersExpect) {
  const int32_t m = DsMap_Create();
  EXPECT_TRUE(DsMap_AddBool(m, "flag", true));
  EXPECT_TRUE(DsMap_AddBool(m, "flag", false)) << "true even when present";
  EXPECT_FALSE(DsMap_AddBool(m, nullptr, true));
  EXPECT_FALSE(DsMap_AddBool(m + 5, "flag", true));
  EXPECT_FALSE(DsMap_AddBool(-1, "flag", true));
  EXPECT_TRUE(DsMap_AddRealChecked(m, "r", 2.5));
  EXPECT_FALSE(DsMap_AddRealChecked(m + 1, "r", 2.5));
  EXPECT_TRUE(DsMap_AddString(m, "s", "text"));
  EXPECT_FALSE(DsMap_AddString(m, "s", "again"));
  EXPECT_FALSE(DsMap_AddString(m + 3, "s", "no map")) << "refused, not touched";
  EXPECT_TRUE(DsMap_AddReal(m, "real", 4));
  EXPECT_TRUE(DsMap_AddInt64(m, "big", INT64_C(1) << 40));
  RValue flag = Call("ds_map_find_value", {Num(m), values.Str("flag")});
  EXPECT_EQ(flag.kind, RVK_BOOL);
  EXPECT_EQ(flag.val, 1.0);
  RValue big = Call("ds_map_find_value", {Num(m), values.Str("big")});
  EXPECT_EQ(big.kind, RVK_INT64);
  EXPECT_EQ(big.v64, INT64_C(1) << 40);
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), values.Str("s")}), "text");

  const RValue key = Num(1), value = Num(2);
  EXPECT_TRUE(DsMap_AddChecked(m, &key, &value));
  EXPECT_FALSE(DsMap_AddChecked(m, &key, &value));
  EXPECT_EQ(testvalues::Raised([&] { DsMap_AddChecked(57, &key, &value); }),
            "Data structure with index 57, does not exist");
  EXPECT_EQ(DsMap_Get(m), MapAt(m));
  EXPECT_EQ(DsMap_Get(57), nullptr);
  EXPECT_EQ(DsMap_Get(-3), nullptr);
}

TEST_F(DsMap, NativeListIndexClearAndDestroy) {
  const int32_t m = DsMap_Create();
  const double l = Real("ds_list_create", {});
  DsMap_AddListIndex(m, "items", static_cast<int32_t>(l));
  RValue isList = Call("ds_map_is_list", {Num(m), values.Str("items")});
  EXPECT_EQ(isList.val, 1.0);
  EXPECT_EQ(testvalues::Raised([&] { DsMap_AddListIndex(m, "x", 40); }), "Invalid list index for value");
  EXPECT_EQ(testvalues::Raised([&] { DsMap_AddListIndex(40, "x", 0); }), kMissing);
  DsMap_ClearIndex(m);
  EXPECT_FALSE(Exists(l, DS_KIND_LIST));
  EXPECT_EQ(Real("ds_map_empty", {Num(m)}), 1.0);
  EXPECT_EQ(testvalues::Raised([] { DsMap_ClearIndex(40); }), kMissing);
  DsMap_DestroyIndex(m);
  EXPECT_FALSE(Exists(m, DS_KIND_MAP));
  EXPECT_EQ(testvalues::Raised([] { DsMap_DestroyIndex(40); }), kMissing);
}

}  // namespace
