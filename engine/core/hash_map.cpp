// Hash maps: Robin Hood insert, backward-shift remove, growth, shrink rules and the chained id table.
#include "engine/core/hash_map.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "engine/core/memory_manager.h"

namespace {

constexpr float kGrowLoad = 0.6f;
constexpr float kShrinkFactor = 5.0f / 3.0f;  // the float nearest 5/3

[[maybe_unused]] bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

int32_t NextPowerOfTwo(int32_t n) {
  int32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

struct IntLayout {
  using Map = IntHashMap;
  using Slot = IntHashSlot;
  using Key = int32_t;
  using Value = void*;
  static bool KeyEquals(Key a, Key b) { return a == b; }
};

struct PtrLayout {
  using Map = PtrHashMap;
  using Slot = PtrHashSlot;
  using Key = uint64_t;
  using Value = void*;
  static bool KeyEquals(Key a, Key b) { return a == b; }
};

struct StrLayout {
  using Map = StrHashMap;
  using Slot = StrHashSlot;
  using Key = const char*;
  using Value = int32_t;
  static bool KeyEquals(Key a, Key b) { return std::strcmp(a, b) == 0; }
};

// The operations shared by the three layouts; only the slot record and key equality differ.
template <class L>
struct CHashMap {
  using Map = typename L::Map;
  using Slot = typename L::Slot;
  using Key = typename L::Key;

  static void Init(Map* map) {
    assert(IsPowerOfTwo(map->capacity));
    map->slots = static_cast<Slot*>(VN_ALLOC_CLEAR(sizeof(Slot) * static_cast<size_t>(map->capacity)));
    map->mask = map->capacity - 1;
    map->count = 0;
    map->growThreshold = static_cast<int32_t>(static_cast<float>(map->capacity) * kGrowLoad);
  }

  static Map* Create(int32_t capacity) {
    Map* map = static_cast<Map*>(VN_ALLOC_CLEAR(sizeof(Map)));
    map->capacity = capacity;
    Init(map);
    return map;
  }

  // Places an entry that count already includes. An equal key always sits at the distance
  // the incoming entry has reached, so a replacement is met before any swap.
  static void Place(Map* map, Slot carried) {
    const int32_t mask = map->mask;
    int32_t s = carried.hash & mask;
    for (int32_t d = 0;; ++d, s = (s + 1) & mask) {
      Slot* slot = &map->slots[s];
      if (slot->hash == 0) {
        *slot = carried;
        return;
      }
      const int32_t r = HashMap_ProbeDistance(map->capacity, mask, s, slot->hash);
      if (r < d) {  // the resident is richer: it gives up its slot
        std::swap(*slot, carried);
        d = r;
      } else if (r == d && slot->hash == carried.hash && L::KeyEquals(slot->key, carried.key)) {
        if (map->deleteCallback) map->deleteCallback(&slot->key, slot);
        *slot = carried;
        --map->count;
        return;
      }
    }
  }

  // Re-inserts every live entry into a fresh array; entries only move, so no callbacks.
  static void Rebuild(Map* map, int32_t capacity) {
    Slot* old = map->slots;
    const int32_t oldCapacity = map->capacity;
    map->capacity = capacity;
    Init(map);
    for (int32_t i = 0; i < oldCapacity; ++i) {
      if (old[i].hash > 0) {
        ++map->count;
        Place(map, old[i]);
      }
    }
    VN_FREE(old);
  }

  static void Insert(Map* map, Key key, int32_t hash, typename L::Value value) {
    assert(hash > 0);
    if (map->count > map->growThreshold) Rebuild(map, map->capacity * 2);  // too crowded?
    ++map->count;
    Slot carried{};
    carried.value = value;
    carried.key = key;
    carried.hash = hash;
    Place(map, carried);
  }

  static int32_t FindIndex(const Map* map, Key key, int32_t hash, bool compareKeys) {
    const int32_t mask = map->mask;
    for (int32_t i = 0, s = hash & mask;; ++i, s = (s + 1) & mask) {
      const Slot& slot = map->slots[s];
      if (slot.hash == 0) return -1;
      if (slot.hash == hash && (!compareKeys || L::KeyEquals(slot.key, key))) return s;
      if (HashMap_ProbeDistance(map->capacity, mask, s, slot.hash) < i) return -1;
    }
  }

  // Backward shift: the rest of the run moves one slot nearer home, so no tombstones.
  static void Remove(Map* map, Key key, int32_t hash, bool compareKeys) {
    int32_t s = FindIndex(map, key, hash, compareKeys);
    if (s < 0) return;
    Slot* slots = map->slots;
    if (map->deleteCallback) map->deleteCallback(&slots[s].key, &slots[s]);
    const int32_t mask = map->mask;
    for (int32_t t = (s + 1) & mask;
         slots[t].hash > 0 && HashMap_ProbeDistance(map->capacity, mask, t, slots[t].hash) != 0;
         t = (t + 1) & mask) {
      slots[s] = slots[t];
      s = t;
    }
    slots[s] = Slot{};
    --map->count;
  }

  static void Clear(Map* map) {
    if (map->deleteCallback) {
      for (int32_t i = 0; i < map->capacity; ++i) {
        Slot* slot = &map->slots[i];
        if (slot->hash > 0) map->deleteCallback(&slot->key, slot);
      }
    }
    VN_FREE(map->slots);
    Init(map);
  }

  static void FreeSlots(Map* map) {
    VN_FREE(map->slots);
    map->slots = nullptr;
    map->count = 0;
  }

  static void Delete(Map* map) {
    if (map == nullptr) return;
    FreeSlots(map);
    VN_FREE(map);
  }

  // New capacity: the smallest power of two not below max(floor, trunc(count x 5/3)).
  static bool ShrinkTo(Map* map, int32_t floor) {
    int32_t want = static_cast<int32_t>(static_cast<float>(map->count) * kShrinkFactor);
    if (want < floor) want = floor;
    const int32_t capacity = NextPowerOfTwo(want);
    if (capacity >= map->capacity) return false;  // at equal capacity a rebuild changes nothing
    Rebuild(map, capacity);
    return true;
  }
};

using IntOps = CHashMap<IntLayout>;
using PtrOps = CHashMap<PtrLayout>;
using StrOps = CHashMap<StrLayout>;

uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t Murmur3Mix(uint32_t k) {
  k *= 0xCC9E2D51u;
  k = Rotl32(k, 15);
  return k * 0x1B873593u;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Hashes

uint32_t Hash_Murmur3(const void* bytes, uint32_t length, uint32_t seed) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  const uint32_t blocks = length / 4;
  uint32_t h = seed;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint8_t* b = data + i * 4;
    const uint32_t k = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                       (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    h ^= Murmur3Mix(k);
    h = Rotl32(h, 13);
    h = h * 5 + 0xE6546B64u;
  }
  const uint8_t* tail = data + blocks * 4;
  uint32_t k = 0;
  switch (length & 3) {
    case 3: k ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1: k ^= tail[0]; h ^= Murmur3Mix(k);
  }
  h ^= length;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

int32_t Hash_CString(const char* text) {
  return HashMap_FinishHash(Hash_Murmur3(text, static_cast<uint32_t>(std::strlen(text)), 0));
}

// ---------------------------------------------------------------------------------------
// Int keys

void IntHashMap_Init(IntHashMap* map) { IntOps::Init(map); }
IntHashMap* IntHashMap_Create(int32_t capacity) { return IntOps::Create(capacity); }

void IntHashMap_Insert(IntHashMap* map, int32_t key, void* value) {
  IntOps::Insert(map, key, HashMap_IntKeyHash(key), value);
}

void IntHashMap_InsertCell(IntHashMap* map, int32_t key, RValue* cell) {
  IntOps::Insert(map, key, HashMap_IntKeyHash(key), cell);
}

void IntHashMap_InsertHashed(IntHashMap* map, int32_t key, int32_t hash, void* value) {
  IntOps::Insert(map, key, hash, value);
}

void IntHashMap_Remove(IntHashMap* map, int32_t key) {
  IntOps::Remove(map, key, HashMap_IntKeyHash(key), false);
}

void IntHashMap_RemoveHashed(IntHashMap* map, int32_t key, int32_t hash) {
  IntOps::Remove(map, key, hash, true);
}

void IntHashMap_Clear(IntHashMap* map) { IntOps::Clear(map); }
void IntHashMap_FreeSlots(IntHashMap* map) { IntOps::FreeSlots(map); }
void IntHashMap_Delete(IntHashMap* map) { IntOps::Delete(map); }

// ---------------------------------------------------------------------------------------
// Pointer and 64-bit keys

void PtrHashMap_Init(PtrHashMap* map) { PtrOps::Init(map); }
PtrHashMap* PtrHashMap_Create(int32_t capacity) { return PtrOps::Create(capacity); }

void PtrHashMap_Insert(PtrHashMap* map, uint64_t key, int32_t hash, void* value) {
  PtrOps::Insert(map, key, hash, value);
}

void PtrHashMap_Remove(PtrHashMap* map, uint64_t key, int32_t hash) {
  PtrOps::Remove(map, key, hash, true);
}

void PtrHashMap_Clear(PtrHashMap* map) { PtrOps::Clear(map); }
void PtrHashMap_FreeSlots(PtrHashMap* map) { PtrOps::FreeSlots(map); }
void PtrHashMap_Delete(PtrHashMap* map) { PtrOps::Delete(map); }

bool PtrHashMap_ShrinkRootSet(PtrHashMap* map) {
  if (map->capacity <= 4 * static_cast<int64_t>(map->count)) return false;
  return PtrOps::ShrinkTo(map, 8);
}

bool PtrHashMap_ShrinkGenerationSet(PtrHashMap* map) {
  if (map->capacity <= 16 || map->capacity <= 16 * static_cast<int64_t>(map->count)) return false;
  return PtrOps::ShrinkTo(map, 16);
}

// ---------------------------------------------------------------------------------------
// Text keys

void StrHashMap_Init(StrHashMap* map) { StrOps::Init(map); }
StrHashMap* StrHashMap_Create(int32_t capacity) { return StrOps::Create(capacity); }

void StrHashMap_Insert(StrHashMap* map, const char* key, int32_t value) {
  assert(key != nullptr);
  StrOps::Insert(map, key, Hash_CString(key), value);
}

StrHashSlot* StrHashMap_Find(const StrHashMap* map, const char* key) {
  assert(key != nullptr);
  const int32_t s = StrOps::FindIndex(map, key, Hash_CString(key), true);
  return s < 0 ? nullptr : &map->slots[s];
}

void StrHashMap_Remove(StrHashMap* map, const char* key) {
  assert(key != nullptr);
  StrOps::Remove(map, key, Hash_CString(key), true);
}

void StrHashMap_Clear(StrHashMap* map) { StrOps::Clear(map); }
void StrHashMap_FreeSlots(StrHashMap* map) { StrOps::FreeSlots(map); }
void StrHashMap_Delete(StrHashMap* map) { StrOps::Delete(map); }

// ---------------------------------------------------------------------------------------
// Chained id table

void HashChain_Init(HashChain* table, int32_t bucketCount) {
  assert(IsPowerOfTwo(bucketCount));
  table->buckets = static_cast<HashChainBucket*>(
      VN_ALLOC_CLEAR(sizeof(HashChainBucket) * static_cast<size_t>(bucketCount)));
  table->mask = bucketCount - 1;
  table->count = 0;
}

HashChain* HashChain_Create(int32_t bucketCount) {
  auto* table = static_cast<HashChain*>(VN_ALLOC_CLEAR(sizeof(HashChain)));
  HashChain_Init(table, bucketCount);
  return table;
}

HashChainNode* HashChain_Insert(HashChain* table, int32_t key, void* value) {
  auto* node = static_cast<HashChainNode*>(VN_ALLOC_CLEAR(sizeof(HashChainNode)));
  node->key = key;
  node->value = value;
  HashChainBucket& bucket = table->buckets[key & table->mask];
  node->prev = bucket.last;
  if (bucket.last != nullptr) {
    bucket.last->next = node;
  } else {
    bucket.first = node;
  }
  bucket.last = node;
  ++table->count;
  return node;
}

HashChainNode* HashChain_FindNode(const HashChain* table, int32_t key) {
  for (HashChainNode* node = table->buckets[key & table->mask].first; node; node = node->next) {
    if (node->key == key) return node;
  }
  return nullptr;
}

void* HashChain_Find(const HashChain* table, int32_t key) {
  HashChainNode* node = HashChain_FindNode(table, key);
  return node != nullptr ? node->value : nullptr;
}

void HashChain_Remove(HashChain* table, HashChainNode* node) {
  HashChainBucket& bucket = table->buckets[node->key & table->mask];
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    bucket.first = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    bucket.last = node->prev;
  }
  VN_FREE(node);
  --table->count;
}

bool HashChain_RemoveKey(HashChain* table, int32_t key) {
  HashChainNode* node = HashChain_FindNode(table, key);
  if (node == nullptr) return false;
  HashChain_Remove(table, node);
  return true;
}

void HashChain_ClearOwned(HashChain* table, HashChainDeleteFn deleteValue) {
  for (int32_t i = table->mask; i >= 0; --i) {
    HashChainBucket& bucket = table->buckets[i];
    HashChainNode* node = bucket.first;
    bucket.first = bucket.last = nullptr;
    while (node != nullptr) {
      HashChainNode* next = node->next;
      if (deleteValue != nullptr) deleteValue(node->value);
      VN_FREE(node);
      --table->count;
      node = next;
    }
  }
}

void HashChain_Free(HashChain* table) {
  if (table->buckets == nullptr) return;
  HashChain_ClearOwned(table, nullptr);
  VN_FREE(table->buckets);
  table->buckets = nullptr;
}

void HashChain_Delete(HashChain* table) {
  if (table == nullptr) return;
  HashChain_Free(table);
  VN_FREE(table);
}
