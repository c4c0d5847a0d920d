// Hash map tests: the Robin Hood maps against std::unordered_map, growth and shrink points,
// hashes and the chained id table.
#include "engine/core/hash_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Helpers

// Inverse of an odd number modulo 2^64 (Newton's iteration doubles the good bits each step).
uint64_t InverseMod64(uint64_t a) {
  uint64_t x = a;  // correct to 3 bits for odd a
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}

void* AsPtr(intptr_t v) { return reinterpret_cast<void*>(v); }
intptr_t FromPtr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Every live entry is reachable: the slots from its home to it are all live, and each of
// them lies at least as far from its own home as the entry would there (Robin Hood order).
template <class Map, class Slot>
void ExpectWellFormed(const Map& map, int32_t (*hashOf)(const Slot&)) {
  int32_t live = 0;
  for (int32_t s = 0; s < map.capacity; ++s) {
    const auto& slot = map.slots[s];
    if (slot.hash == 0) continue;
    ++live;
    ASSERT_GT(slot.hash, 0);
    ASSERT_EQ(slot.hash, hashOf(slot)) << "slot " << s;
    const int32_t d = HashMap_ProbeDistance(map.capacity, map.mask, s, slot.hash);
    for (int32_t j = 1; j <= d; ++j) {
      const auto& before = map.slots[(s - j) & map.mask];
      ASSERT_GT(before.hash, 0) << "hole in the run before slot " << s;
      ASSERT_GE(HashMap_ProbeDistance(map.capacity, map.mask, (s - j) & map.mask, before.hash), d - j)
          << "slot " << s << " is poorer than a resident before it";
    }
  }
  EXPECT_EQ(live, map.count);
}

// The delete callbacks report here: each entry that was replaced, removed or cleared.
struct Deleted {
  std::string key;
  intptr_t value;
};
std::vector<Deleted> g_deleted;

void RecordInt(int32_t* key, IntHashSlot* slot) {
  EXPECT_EQ(key, &slot->key);
  g_deleted.push_back({std::to_string(*key), FromPtr(slot->value)});
}
void RecordPtr(uint64_t* key, PtrHashSlot* slot) {
  EXPECT_EQ(key, &slot->key);
  g_deleted.push_back({std::to_string(*key), FromPtr(slot->value)});
}
void RecordStr(const char** key, StrHashSlot* slot) {
  EXPECT_EQ(key, &slot->key);
  g_deleted.push_back({*key, slot->value});
}

// One adapter per layout so that the behaviour shared by the three is tested once.
struct IntKeys {
  using Map = IntHashMap;
  using Slot = IntHashSlot;
  using Key = int32_t;
  static Map* Create(int32_t capacity) {
    Map* map = IntHashMap_Create(capacity);
    map->deleteCallback = RecordInt;
    return map;
  }
  static void Delete(Map* map) { IntHashMap_Delete(map); }
  Key KeyAt(int n) { return n; }
  static int32_t Hash(Key k) { return HashMap_IntKeyHash(k); }
  static void Insert(Map* m, Key k, intptr_t v) { IntHashMap_Insert(m, k, AsPtr(v)); }
  static Slot* Find(Map* m, Key k) { return IntHashMap_Find(m, k); }
  static void Remove(Map* m, Key k) { IntHashMap_Remove(m, k); }
  static void Clear(Map* m) { IntHashMap_Clear(m); }
  static intptr_t Value(const Slot* s) { return FromPtr(s->value); }
  static std::string Name(Key k) { return std::to_string(k); }
  // k x 0x9E3779B1 + 1 = 0 (mod 2^31): k = (2^31 - 1) / 0x9E3779B1 (mod 2^31).
  Key RawZeroKey() {
    const uint32_t k = static_cast<uint32_t>(0x7FFFFFFFull * InverseMod64(0x9E3779B1u)) & 0x7FFFFFFFu;
    EXPECT_EQ((k * 0x9E3779B1u + 1u) & 0x7FFFFFFFu, 0u);
    return static_cast<Key>(k);
  }
};

struct PtrKeys {
  using Map = PtrHashMap;
  using Slot = PtrHashSlot;
  using Key = uint64_t;
  static Map* Create(int32_t capacity) {
    Map* map = PtrHashMap_Create(capacity);
    map->deleteCallback = RecordPtr;
    return map;
  }
  static void Delete(Map* map) { PtrHashMap_Delete(map); }
  Key KeyAt(int n) { return 0x7F0000010000ull + static_cast<uint64_t>(n) * 64; }
  static int32_t Hash(Key k) { return Hash_ObjectPointer(reinterpret_cast<const void*>(k)); }
  static void Insert(Map* m, Key k, intptr_t v) { PtrHashMap_Insert(m, k, Hash(k), AsPtr(v)); }
  static Slot* Find(Map* m, Key k) { return PtrHashMap_Find(m, k, Hash(k)); }
  static void Remove(Map* m, Key k) { PtrHashMap_Remove(m, k, Hash(k)); }
  static void Clear(Map* m) { PtrHashMap_Clear(m); }
  static intptr_t Value(const Slot* s) { return FromPtr(s->value); }
  static std::string Name(Key k) { return std::to_string(k); }
  // (p >> 6) x 7 + 1 = 0 (mod 2^31): p >> 6 = (2^31 - 1) / 7 (mod 2^31).
  Key RawZeroKey() {
    const uint64_t q = (0x7FFFFFFFull * InverseMod64(7)) & 0x7FFFFFFFull;
    const uint64_t p = q << 6;
    EXPECT_EQ((static_cast<uint32_t>((p >> 6) * 7) + 1u) & 0x7FFFFFFFu, 0u);
    return p;
  }
};

struct StrKeys {
  using Map = StrHashMap;
  using Slot = StrHashSlot;
  using Key = const char*;
  std::deque<std::string> texts;  // the map does not copy its keys
  static Map* Create(int32_t capacity) {
    Map* map = StrHashMap_Create(capacity);
    map->deleteCallback = RecordStr;
    return map;
  }
  static void Delete(Map* map) { StrHashMap_Delete(map); }
  Key KeyAt(int n) { return texts.emplace_back("s" + std::to_string(n)).c_str(); }
  static int32_t Hash(Key k) { return Hash_CString(k); }
  static void Insert(Map* m, Key k, intptr_t v) { StrHashMap_Insert(m, k, static_cast<int32_t>(v)); }
  static Slot* Find(Map* m, Key k) { return StrHashMap_Find(m, k); }
  static void Remove(Map* m, Key k) { StrHashMap_Remove(m, k); }
  static void Clear(Map* m) { StrHashMap_Clear(m); }
  static intptr_t Value(const Slot* s) { return s->value; }
  static std::string Name(Key k) { return k; }
  Key RawZeroKey() {  // MurmurHash3 of no bytes with seed 0 is 0
    EXPECT_EQ(Hash_Murmur3("", 0, 0), 0u);
    return "";
  }
};

template <class K>
struct HashMapLayoutTest : ::testing::Test {
  using Map = typename K::Map;
  using Key = typename K::Key;
  K keys;
  std::unique_ptr<Map, void (*)(Map*)> map{nullptr, K::Delete};

  void SetUp() override { g_deleted.clear(); }
  Map* Make(int32_t capacity) {
    map.reset(K::Create(capacity));
    return map.get();
  }
  int32_t SlotOf(Key k) {
    auto* slot = K::Find(map.get(), k);
    return slot ? static_cast<int32_t>(slot - map->slots) : -1;
  }
  // The first keys (in candidate order) whose home slot is `home`.
  std::vector<Key> KeysWithHome(int32_t home, int n) {
    std::vector<Key> out;
    for (int i = 0; static_cast<int>(out.size()) < n; ++i) {
      Key k = keys.KeyAt(i);
      if ((K::Hash(k) & map->mask) == home) out.push_back(k);
    }
    return out;
  }
};

using Layouts = ::testing::Types<IntKeys, PtrKeys, StrKeys>;
TYPED_TEST_SUITE(HashMapLayoutTest, Layouts);

// ---------------------------------------------------------------------------------------
// Behaviour shared by the three layouts

TYPED_TEST(HashMapLayoutTest, ReplacementCallsBackOnceWithTheOldEntryAndKeepsCount) {
  using K = TypeParam;
  auto* map = this->Make(8);
  auto a = this->keys.KeyAt(1), b = this->keys.KeyAt(2);
  K::Insert(map, a, 10);
  K::Insert(map, b, 20);
  EXPECT_TRUE(g_deleted.empty());

  K::Insert(map, a, 11);
  EXPECT_EQ(map->count, 2);
  ASSERT_EQ(g_deleted.size(), 1u);
  EXPECT_EQ(g_deleted[0].key, K::Name(a));
  EXPECT_EQ(g_deleted[0].value, 10);
  ASSERT_NE(K::Find(map, a), nullptr);
  EXPECT_EQ(K::Value(K::Find(map, a)), 11);
  EXPECT_EQ(K::Value(K::Find(map, b)), 20);
}

TYPED_TEST(HashMapLayoutTest, RemovalFromACollidingRunShiftsTheRestBack) {
  using K = TypeParam;
  auto* map = this->Make(16);  // threshold 9: no growth below
  auto run = this->KeysWithHome(3, 4);
  auto late = this->KeysWithHome(4, 1)[0];
  auto atHome = this->KeysWithHome(8, 1)[0];
  for (size_t i = 0; i < run.size(); ++i) K::Insert(map, run[i], 100 + intptr_t(i));
  K::Insert(map, late, 200);    // pushed past the run to slot 7
  K::Insert(map, atHome, 300);  // home slot 8, distance 0
  ASSERT_EQ(this->SlotOf(run[0]), 3);
  ASSERT_EQ(this->SlotOf(run[3]), 6);
  ASSERT_EQ(this->SlotOf(late), 7);
  ASSERT_EQ(this->SlotOf(atHome), 8);

  K::Remove(map, run[1]);
  EXPECT_EQ(map->count, 5);
  ASSERT_EQ(g_deleted.size(), 1u);
  EXPECT_EQ(g_deleted[0].key, K::Name(run[1]));
  EXPECT_EQ(K::Find(map, run[1]), nullptr);
  EXPECT_EQ(this->SlotOf(run[0]), 3);
  EXPECT_EQ(this->SlotOf(run[2]), 4);
  EXPECT_EQ(this->SlotOf(run[3]), 5);
  EXPECT_EQ(this->SlotOf(late), 6);
  EXPECT_EQ(map->slots[7].hash, 0);
  EXPECT_EQ(this->SlotOf(atHome), 8);  // at its home: stays
  EXPECT_EQ(K::Value(K::Find(map, run[2])), 102);
  EXPECT_EQ(K::Value(K::Find(map, late)), 200);

  K::Remove(map, run[1]);  // absent: nothing happens
  EXPECT_EQ(map->count, 5);
  EXPECT_EQ(g_deleted.size(), 1u);
}

TYPED_TEST(HashMapLayoutTest, KeyWhoseRawHashIsZeroIsStoredAndFound) {
  using K = TypeParam;
  auto* map = this->Make(8);
  auto zero = this->keys.RawZeroKey();
  EXPECT_EQ(K::Hash(zero), 1);

  K::Insert(map, zero, 7);
  EXPECT_EQ(map->count, 1);
  ASSERT_NE(K::Find(map, zero), nullptr);
  EXPECT_EQ(K::Find(map, zero)->hash, 1);
  EXPECT_EQ(K::Value(K::Find(map, zero)), 7);
  K::Insert(map, zero, 8);
  EXPECT_EQ(map->count, 1);
  K::Remove(map, zero);
  EXPECT_EQ(map->count, 0);
  EXPECT_EQ(K::Find(map, zero), nullptr);
}

TYPED_TEST(HashMapLayoutTest, GrowthHappensBeforeTheSixthDistinctInsertAndCallsNothing) {
  using K = TypeParam;
  auto* map = this->Make(8);
  EXPECT_EQ(map->growThreshold, 4);
  std::vector<typename K::Key> ks;
  for (int i = 0; i < 6; ++i) ks.push_back(this->keys.KeyAt(i));
  for (int i = 0; i < 5; ++i) K::Insert(map, ks[i], i);
  EXPECT_EQ(map->capacity, 8);  // 5 entries in 8 slots: count 5 is above the threshold now
  K::Insert(map, ks[5], 5);
  EXPECT_EQ(map->capacity, 16);
  EXPECT_EQ(map->mask, 15);
  EXPECT_EQ(map->growThreshold, 9);
  EXPECT_EQ(map->count, 6);
  EXPECT_TRUE(g_deleted.empty());
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(K::Find(map, ks[i]), nullptr);
    EXPECT_EQ(K::Value(K::Find(map, ks[i])), i);
  }
}

TYPED_TEST(HashMapLayoutTest, ReplacingAboveTheThresholdStillGrowsFirst) {
  using K = TypeParam;
  auto* map = this->Make(8);
  auto k0 = this->keys.KeyAt(0);
  K::Insert(map, k0, 0);
  for (int i = 1; i < 5; ++i) K::Insert(map, this->keys.KeyAt(i), i);
  K::Insert(map, k0, 50);
  EXPECT_EQ(map->capacity, 16);
  EXPECT_EQ(map->count, 5);
  EXPECT_EQ(g_deleted.size(), 1u);
}

TYPED_TEST(HashMapLayoutTest, ClearCallsBackForEveryLiveEntryAndKeepsCapacity) {
  using K = TypeParam;
  auto* map = this->Make(16);
  for (int i = 0; i < 7; ++i) K::Insert(map, this->keys.KeyAt(i), i);
  K::Clear(map);
  EXPECT_EQ(g_deleted.size(), 7u);
  EXPECT_EQ(map->count, 0);
  EXPECT_EQ(map->capacity, 16);
  for (int32_t s = 0; s < map->capacity; ++s) EXPECT_EQ(map->slots[s].hash, 0);
  auto k = this->keys.KeyAt(3);
  EXPECT_EQ(K::Find(map, k), nullptr);
  K::Insert(map, k, 33);
  EXPECT_EQ(K::Value(K::Find(map, k)), 33);
}

// ---------------------------------------------------------------------------------------
// Random operations against std::unordered_map

enum Op { kInsert, kRemove, kFind };

Op RandomOp(std::mt19937& rng) {
  const int r = static_cast<int>(rng() % 100);
  return r < 45 ? kInsert : r < 70 ? kRemove : kFind;
}

constexpr int kOps = 100000;
constexpr int kBatch = 1000;

TEST(IntHashMapRandom, AgreesWithUnorderedMap) {
  g_deleted.clear();
  std::unique_ptr<IntHashMap, void (*)(IntHashMap*)> map(IntHashMap_Create(8), IntHashMap_Delete);
  map->deleteCallback = RecordInt;
  std::unordered_map<int32_t, intptr_t> model;
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int32_t> keyOf(-4096, 4095);  // far narrower than 2^31
  size_t expectDeleted = 0;
  for (int n = 1; n <= kOps; ++n) {
    const int32_t k = keyOf(rng);
    const intptr_t v = static_cast<intptr_t>(rng() % 1000000) + 1;
    auto it = model.find(k);
    switch (RandomOp(rng)) {
      case kInsert:
        if (it != model.end()) ++expectDeleted;
        IntHashMap_Insert(map.get(), k, AsPtr(v));
        if (it != model.end()) {
          ASSERT_EQ(g_deleted.back().value, it->second);
        }
        model[k] = v;
        break;
      case kRemove:
        if (it != model.end()) {
          ++expectDeleted;
          model.erase(it);
        }
        IntHashMap_Remove(map.get(), k);
        break;
      case kFind: {
        IntHashSlot* slot = IntHashMap_Find(map.get(), k);
        ASSERT_EQ(slot != nullptr, it != model.end()) << "key " << k;
        if (slot) {
          EXPECT_EQ(slot->key, k);
          EXPECT_EQ(FromPtr(slot->value), it->second);
        }
        break;
      }
    }
    ASSERT_EQ(g_deleted.size(), expectDeleted);
    if (n % kBatch == 0) {
      ASSERT_EQ(map->count, static_cast<int32_t>(model.size()));
      ExpectWellFormed(*map, +[](const IntHashSlot& s) { return HashMap_IntKeyHash(s.key); });
      for (const auto& [key, value] : model) {
        IntHashSlot* slot = IntHashMap_Find(map.get(), key);
        ASSERT_NE(slot, nullptr) << "key " << key;
        ASSERT_EQ(FromPtr(slot->value), value);
      }
    }
  }
  EXPECT_GT(map->capacity, 8);
}

struct PtrHashCase {
  const char* name;
  int32_t (*hash)(uint64_t key);
  uint64_t (*key)(uint32_t n);
};

const PtrHashCase kPtrHashCases[] = {
    {"ObjectPointers", [](uint64_t k) { return Hash_ObjectPointer(reinterpret_cast<const void*>(k)); },
     [](uint32_t n) -> uint64_t { return 0x7F3A00000000ull + uint64_t(n) * 0x40; }},
    {"NativeFunctions", [](uint64_t k) { return Hash_Pointer(reinterpret_cast<const void*>(k)); },
     [](uint32_t n) -> uint64_t { return 0x55D000001000ull + uint64_t(n) * 0xC0; }},  // some share a hash
    {"EventKeys", [](uint64_t k) { return Hash_Key64(k); },
     [](uint32_t n) -> uint64_t { return (uint64_t(n % 15) << 32) | (n / 15); }},
};

class PtrHashMapRandom : public ::testing::TestWithParam<PtrHashCase> {};

TEST_P(PtrHashMapRandom, AgreesWithUnorderedMap) {
  const PtrHashCase& c = GetParam();
  g_deleted.clear();
  std::unique_ptr<PtrHashMap, void (*)(PtrHashMap*)> map(PtrHashMap_Create(16), PtrHashMap_Delete);
  map->deleteCallback = RecordPtr;
  std::unordered_map<uint64_t, intptr_t> model;
  std::mt19937 rng(99);
  size_t expectDeleted = 0;
  for (int n = 1; n <= kOps; ++n) {
    const uint64_t k = c.key(rng() % 6000);
    const int32_t h = c.hash(k);
    const intptr_t v = static_cast<intptr_t>(rng() % 1000000) + 1;
    auto it = model.find(k);
    switch (RandomOp(rng)) {
      case kInsert:
        if (it != model.end()) ++expectDeleted;
        PtrHashMap_Insert(map.get(), k, h, AsPtr(v));
        if (it != model.end()) {
          ASSERT_EQ(g_deleted.back().value, it->second);
        }
        model[k] = v;
        break;
      case kRemove:
        if (it != model.end()) {
          ++expectDeleted;
          model.erase(it);
        }
        PtrHashMap_Remove(map.get(), k, h);
        break;
      case kFind: {
        PtrHashSlot* slot = PtrHashMap_Find(map.get(), k, h);
        ASSERT_EQ(slot != nullptr, it != model.end()) << "key " << k;
        if (slot) {
          EXPECT_EQ(slot->key, k);
          EXPECT_EQ(FromPtr(slot->value), it->second);
        }
        break;
      }
    }
    ASSERT_EQ(g_deleted.size(), expectDeleted);
    if (n % kBatch == 0) {
      ASSERT_EQ(map->count, static_cast<int32_t>(model.size()));
      for (int32_t s = 0; s < map->capacity; ++s) {
        const PtrHashSlot& slot = map->slots[s];
        if (slot.hash > 0) {
          ASSERT_EQ(slot.hash, c.hash(slot.key));
        }
      }
      for (const auto& [key, value] : model) {
        PtrHashSlot* slot = PtrHashMap_Find(map.get(), key, c.hash(key));
        ASSERT_NE(slot, nullptr) << "key " << key;
        ASSERT_EQ(FromPtr(slot->value), value);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hashes, PtrHashMapRandom, ::testing::ValuesIn(kPtrHashCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StrHashMapRandom, AgreesWithUnorderedMapComparingText) {
  g_deleted.clear();
  std::unique_ptr<StrHashMap, void (*)(StrHashMap*)> map(StrHashMap_Create(128), StrHashMap_Delete);
  map->deleteCallback = RecordStr;
  // Keys live in the pool; lookups go through a separate copy of the text.
  std::vector<std::string> pool = {"", "a", "A", "\xC3\xA9t\xC3\xA9", "\xFF\xFE\x80", "x_y"};
  for (int i = 0; i < 3000; ++i) pool.push_back("var_" + std::to_string(i));
  std::unordered_map<std::string, int32_t> model;
  std::mt19937 rng(7);
  size_t expectDeleted = 0;
  for (int n = 1; n <= kOps; ++n) {
    const std::string& stored = pool[rng() % pool.size()];
    const std::string probe = stored;  // same text, other bytes
    const int32_t v = static_cast<int32_t>(rng() % 1000000) + 1;
    auto it = model.find(stored);
    switch (RandomOp(rng)) {
      case kInsert:
        if (it != model.end()) ++expectDeleted;
        StrHashMap_Insert(map.get(), stored.c_str(), v);
        if (it != model.end()) {
          ASSERT_EQ(g_deleted.back().value, it->second);
        }
        model[stored] = v;
        break;
      case kRemove:
        if (it != model.end()) {
          ++expectDeleted;
          model.erase(it);
        }
        StrHashMap_Remove(map.get(), probe.c_str());
        break;
      case kFind: {
        StrHashSlot* slot = StrHashMap_Find(map.get(), probe.c_str());
        ASSERT_EQ(slot != nullptr, it != model.end()) << "key '" << stored << "'";
        if (slot) {
          EXPECT_EQ(std::string(slot->key), stored);
          EXPECT_EQ(slot->value, it->second);
        }
        break;
      }
    }
    ASSERT_EQ(g_deleted.size(), expectDeleted);
    if (n % kBatch == 0) {
      ASSERT_EQ(map->count, static_cast<int32_t>(model.size()));
      ExpectWellFormed(*map, +[](const StrHashSlot& s) { return Hash_CString(s.key); });
      for (const auto& [key, value] : model) {
        StrHashSlot* slot = StrHashMap_Find(map.get(), key.c_str());
        ASSERT_NE(slot, nullptr) << "key '" << key << "'";
        ASSERT_EQ(slot->value, value);
      }
    }
  }
}

// A 31-bit collision between texts is told apart by the bytes, on find and on insert.
TEST(StrHashMap, EqualHashesAreToldApartByText) {
  g_deleted.clear();
  std::unique_ptr<StrHashMap, void (*)(StrHashMap*)> map(StrHashMap_Create(8), StrHashMap_Delete);
  map->deleteCallback = RecordStr;
  // Forge an entry holding the hash of "first" under other text, as a real collision would.
  const int32_t h = Hash_CString("first");
  map->slots[h & map->mask] = StrHashSlot{2, "second", h};
  map->count = 1;
  EXPECT_EQ(StrHashMap_Find(map.get(), "first"), nullptr);

  StrHashMap_Insert(map.get(), "first", 1);
  EXPECT_EQ(map->count, 2);
  EXPECT_TRUE(g_deleted.empty());
  ASSERT_NE(StrHashMap_Find(map.get(), "first"), nullptr);
  EXPECT_EQ(StrHashMap_Find(map.get(), "first")->value, 1);
  EXPECT_EQ(map->slots[h & map->mask].value, 2);

  StrHashMap_Remove(map.get(), "first");
  EXPECT_EQ(map->count, 1);
  EXPECT_EQ(map->slots[h & map->mask].value, 2);
}

// ---------------------------------------------------------------------------------------
// Sizes

TEST(HashMapSize, GrowThresholdIsSixtyPercentTruncatedInSinglePrecision) {
  const struct {
    int32_t capacity, threshold;
  } cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 4}, {16, 9}, {32, 19}, {128, 76}, {1024, 614}, {1 << 20, 629145}};
  for (const auto& c : cases) {
    IntHashMap map{};
    map.capacity = c.capacity;
    IntHashMap_Init(&map);
    EXPECT_EQ(map.growThreshold, c.threshold) << c.capacity;
    EXPECT_EQ(map.mask, c.capacity - 1);
    EXPECT_EQ(map.count, 0);
    IntHashMap_FreeSlots(&map);
  }
}

// Maps of 1 and 2 slots fill up before they grow; lookups there must still end.
TEST(HashMapSize, TinyMapsStayUsableWhenFull) {
  IntHashMap map{};
  map.capacity = 1;
  IntHashMap_Init(&map);
  for (int32_t k = 0; k < 40; ++k) {
    IntHashMap_Insert(&map, k, AsPtr(k + 1));
    ASSERT_LE(map.count, map.capacity);
    for (int32_t j = 0; j <= k; ++j) ASSERT_EQ(FromPtr(IntHashMap_Find(&map, j)->value), j + 1);
    ASSERT_EQ(IntHashMap_Find(&map, 1000), nullptr);
  }
  EXPECT_EQ(map.capacity, 128);  // the 40th insert met 39 entries above 64 slots' threshold of 38
  IntHashMap_FreeSlots(&map);
}

struct ShrinkCase {
  const char* rule;
  bool (*shrink)(PtrHashMap*);
  int32_t capacity, count, expected;
};

class PtrHashMapShrink : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(PtrHashMapShrink, LandsOnTheRuleCapacityAndKeepsEveryEntry) {
  const ShrinkCase& c = GetParam();
  std::unique_ptr<PtrHashMap, void (*)(PtrHashMap*)> map(PtrHashMap_Create(c.capacity), PtrHashMap_Delete);
  auto key = [](int i) { return 0x7F0000100000ull + uint64_t(i) * 0x140; };
  auto hash = [](uint64_t k) { return Hash_ObjectPointer(reinterpret_cast<const void*>(k)); };
  for (int i = 0; i < c.count; ++i) PtrHashMap_Insert(map.get(), key(i), hash(key(i)), AsPtr(i + 1));
  ASSERT_EQ(map->capacity, c.capacity);

  EXPECT_EQ(c.shrink(map.get()), c.expected != c.capacity);
  EXPECT_EQ(map->capacity, c.expected);
  EXPECT_EQ(map->mask, c.expected - 1);
  EXPECT_EQ(map->count, c.count);
  for (int i = 0; i < c.count; ++i) {
    PtrHashSlot* slot = PtrHashMap_Find(map.get(), key(i), hash(key(i)));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(FromPtr(slot->value), i + 1);
  }
}

const ShrinkCase kShrinkCases[] = {
    {"Generation16Never", PtrHashMap_ShrinkGenerationSet, 16, 0, 16},
    {"Generation64With3", PtrHashMap_ShrinkGenerationSet, 64, 3, 16},
    {"Generation32With2", PtrHashMap_ShrinkGenerationSet, 32, 2, 32},  // not above 16 x count
    {"Generation32With1", PtrHashMap_ShrinkGenerationSet, 32, 1, 16},
    {"Generation1024With64", PtrHashMap_ShrinkGenerationSet, 1024, 64, 1024},
    {"Generation1024With39", PtrHashMap_ShrinkGenerationSet, 1024, 39, 128},  // 39 x 5/3 = 65
    {"Root8With1", PtrHashMap_ShrinkRootSet, 8, 1, 8},
    {"Root8Empty", PtrHashMap_ShrinkRootSet, 8, 0, 8},
    {"Root64With3", PtrHashMap_ShrinkRootSet, 64, 3, 8},
    {"Root32With8", PtrHashMap_ShrinkRootSet, 32, 8, 32},  // not above 4 x count
    {"Root64With15", PtrHashMap_ShrinkRootSet, 64, 15, 32},
    {"Root256With39", PtrHashMap_ShrinkRootSet, 256, 39, 128},  // 65 rounds up to 128, not 64
};

INSTANTIATE_TEST_SUITE_P(Rules, PtrHashMapShrink, ::testing::ValuesIn(kShrinkCases),
                         [](const auto& info) { return std::string(info.param.rule); });

// ---------------------------------------------------------------------------------------
// Hashes

TEST(HashMapHash, KeyZeroHasHashOneAndIsAValidKey) {
  EXPECT_EQ(HashMap_IntKeyHash(0), 1);
  IntHashMap map{};
  map.capacity = 8;
  IntHashMap_Init(&map);
  IntHashMap_Insert(&map, 0, AsPtr(5));
  ASSERT_NE(IntHashMap_Find(&map, 0), nullptr);
  EXPECT_EQ(IntHashMap_Find(&map, 0)->hash, 1);
  EXPECT_EQ(map.slots[1].key, 0);  // home slot 1 & 7
  IntHashMap_FreeSlots(&map);
}

TEST(HashMapHash, KnownValues) {
  const struct {
    const char* what;
    int32_t got, expected;
  } cases[] = {
      {"int 1", HashMap_IntKeyHash(1), 0x1E3779B2},  // 0x9E3779B2 without bit 31
      {"int -1", HashMap_IntKeyHash(-1), 0x61C88650},  // 1 - 0x9E3779B1
      {"key64 1", Hash_Key64(1), 0x1E3779BA},          // high half of the multiplier + 1
      {"key64 event 1/0", Hash_Key64(1ull << 32), 0x7F4A7C56},  // low half + 1
      {"object 0x1000", Hash_ObjectPointer(reinterpret_cast<const void*>(0x1000)), 0x40 * 7 + 1},
      {"pointer 0x1000", Hash_Pointer(reinterpret_cast<const void*>(0x1000)), 0x11},
      {"text hello", Hash_CString("hello"), 0x248BFA47},
      {"text abc", Hash_CString("abc"), 0x33DD93FA},  // 0xB3DD93FA without bit 31
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Keys whose hash before the zero check is 0, derived from each formula.
TEST(HashMapHash, RawZeroBecomesOne) {
  const uint64_t objectKey = ((0x7FFFFFFFull * InverseMod64(7)) & 0x7FFFFFFFull) << 6;
  const uint64_t pointerKey = 0x7FFFFFFFull << 8;
  const uint64_t eventKey = (0x7FFFFFFFull << 32) * InverseMod64(0x9E3779B97F4A7C55ull);
  const uint32_t intKey = static_cast<uint32_t>(0x7FFFFFFFull * InverseMod64(0x9E3779B1u));
  const struct {
    const char* what;
    uint32_t raw;
    int32_t hash;
  } cases[] = {
      {"int", intKey * 0x9E3779B1u + 1u, HashMap_IntKeyHash(static_cast<int32_t>(intKey))},
      {"key64", static_cast<uint32_t>((eventKey * 0x9E3779B97F4A7C55ull) >> 32) + 1u, Hash_Key64(eventKey)},
      {"object", static_cast<uint32_t>((objectKey >> 6) * 7) + 1u,
       Hash_ObjectPointer(reinterpret_cast<const void*>(objectKey))},
      {"pointer", static_cast<uint32_t>(pointerKey >> 8) + 1u, Hash_Pointer(reinterpret_cast<const void*>(pointerKey))},
      {"text", Hash_Murmur3("", 0, 0), Hash_CString("")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.raw & 0x7FFFFFFFu, 0u) << c.what;
    EXPECT_EQ(c.hash, 1) << c.what;
  }
}

TEST(HashMapHash, Murmur3PublishedVectors) {
  const struct {
    std::string bytes;
    uint32_t seed, expected;
  } cases[] = {
      {"", 0, 0},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {std::string(4, '\0'), 0, 0x2362F9DE},
      {"aaaa", 0x9747B28C, 0x5A97808A},
      {"a", 0x9747B28C, 0x7FA09EA6},
      {"ab", 0x9747B28C, 0x74875592},
      {"abc", 0x9747B28C, 0xC84A62DD},
      {"abcd", 0x9747B28C, 0xF0478627},
      {"Hello, world!", 0x9747B28C, 0x24884CBA},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
      {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hash_Murmur3(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.seed), c.expected)
        << "'" << c.bytes << "' seed " << c.seed;
  }
  EXPECT_EQ(Hash_CString("The quick brown fox jumps over the lazy dog"), 0x2E4FF723);
  EXPECT_EQ(Hash_CString(""), 1);  // 0 is the empty marker
}

// ---------------------------------------------------------------------------------------
// HashChain

struct HashChainTest : ::testing::Test {
  std::unique_ptr<HashChain, void (*)(HashChain*)> table{HashChain_Create(8), HashChain_Delete};

  // Walks a bucket both ways and checks the links agree.
  std::vector<intptr_t> Bucket(int32_t b) {
    std::vector<intptr_t> forward, backward;
    for (HashChainNode* n = table->buckets[b].first; n; n = n->next) forward.push_back(FromPtr(n->value));
    for (HashChainNode* n = table->buckets[b].last; n; n = n->prev) backward.insert(backward.begin(), FromPtr(n->value));
    EXPECT_EQ(forward, backward);
    return forward;
  }
};

TEST_F(HashChainTest, SameKeyFindsTheFirstInserted) {
  HashChain_Insert(table.get(), 5, AsPtr(1));
  HashChain_Insert(table.get(), 5, AsPtr(2));
  EXPECT_EQ(table->count, 2);
  EXPECT_EQ(FromPtr(HashChain_Find(table.get(), 5)), 1);
  EXPECT_TRUE(HashChain_RemoveKey(table.get(), 5));
  EXPECT_EQ(FromPtr(HashChain_Find(table.get(), 5)), 2);
  EXPECT_EQ(table->count, 1);
}

TEST_F(HashChainTest, KeysShareABucketByLowBitsAndAppendAtTheTail) {
  HashChain_Insert(table.get(), 3, AsPtr(1));
  HashChain_Insert(table.get(), 11, AsPtr(2));
  HashChain_Insert(table.get(), -5, AsPtr(3));  // -5 & 7 == 3
  EXPECT_EQ(Bucket(3), (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_EQ(FromPtr(HashChain_Find(table.get(), -5)), 3);
  EXPECT_EQ(HashChain_Find(table.get(), 19), nullptr);
  EXPECT_FALSE(HashChain_RemoveKey(table.get(), 19));
}

TEST_F(HashChainTest, RemoveRelinksFirstMiddleAndLast) {
  const struct {
    int remove;
    std::vector<intptr_t> left;
  } cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}};
  for (const auto& c : cases) {
    HashChainNode* nodes[3];
    for (int i = 0; i < 3; ++i) nodes[i] = HashChain_Insert(table.get(), 2 + 8 * i, AsPtr(i + 1));
    HashChain_Remove(table.get(), nodes[c.remove]);
    EXPECT_EQ(Bucket(2), c.left) << "removing " << c.remove;
    EXPECT_EQ(table->count, 2);
    HashChain_ClearOwned(table.get(), nullptr);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->buckets[2].first, nullptr);
  }
}

struct Owned {
  static std::vector<int>* order;
  int id;
  ~Owned() { order->push_back(id); }
};
std::vector<int>* Owned::order = nullptr;

TEST_F(HashChainTest, ClearOwnedDeletesFromTheHighestBucketDown) {
  std::vector<int> order;
  Owned::order = &order;
  // ids: bucket * 10 + position in the bucket
  for (int32_t key : {1, 7, 9, 0, 15, 4}) {
    int32_t b = key & 7;
    int pos = 0;
    for (HashChainNode* n = table->buckets[b].first; n; n = n->next) ++pos;
    HashChain_Insert(table.get(), key, new Owned{b * 10 + pos});
  }
  HashChain_ClearOwned(table.get(), HashChain_DeleteValue<Owned>);
  EXPECT_EQ(order, (std::vector<int>{70, 71, 40, 10, 11, 0}));
  EXPECT_EQ(table->count, 0);
  for (int32_t b = 0; b < 8; ++b) EXPECT_EQ(table->buckets[b].first, nullptr);
  HashChain_Insert(table.get(), 1, AsPtr(9));  // still usable
  EXPECT_EQ(FromPtr(HashChain_Find(table.get(), 1)), 9);
}

}  // namespace
