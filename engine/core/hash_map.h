// Hash maps: the Robin Hood maps (int, pointer and text keys) and the chained id table.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Hashes. Every hash is cut to 31 bits and is never 0: a stored hash of 0 marks an empty
// slot, so a key whose hash came out as 0 would vanish from its map.

inline int32_t HashMap_FinishHash(uint32_t h) {
  h &= 0x7FFFFFFFu;
  return h != 0 ? static_cast<int32_t>(h) : 1;
}

inline int32_t HashMap_IntKeyHash(int32_t key) {
  return HashMap_FinishHash(static_cast<uint32_t>(key) * 0x9E3779B1u + 1u);
}

// Event keys (type << 32 | subtype) and other 64-bit keys.
inline int32_t Hash_Key64(uint64_t key) {
  return HashMap_FinishHash(static_cast<uint32_t>((key * 0x9E3779B97F4A7C55ull) >> 32) + 1u);
}

// The low bits of object addresses vary little, so they are dropped.
inline int32_t Hash_ObjectPointer(const void* p) {
  return HashMap_FinishHash(static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) >> 6) * 7u) + 1u);
}

inline int32_t Hash_Pointer(const void* p) {
  return HashMap_FinishHash(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 8) + 1u);
}

// MurmurHash3 x86 32-bit of the text's bytes without the terminator, seed 0.
int32_t Hash_CString(const char* text);
// The full 32-bit MurmurHash3 (x86, 32-bit) of any bytes.
uint32_t Hash_Murmur3(const void* bytes, uint32_t length, uint32_t seed);

// Distance of slot s from the home slot of a hash, wrapping at the end of the array.
inline int32_t HashMap_ProbeDistance(int32_t capacity, int32_t mask, int32_t slot, int32_t hash) {
  return static_cast<int32_t>((static_cast<uint32_t>(capacity) + static_cast<uint32_t>(slot) -
                               static_cast<uint32_t>(hash & mask)) & static_cast<uint32_t>(mask));
}

// ---------------------------------------------------------------------------------------
// Open-addressing maps with Robin Hood probing. The owner sets capacity (a power of two)
// and deleteCallback, then calls Init. A slot is live when its hash is above 0; iterate by
// walking slots 0 .. capacity - 1 (the order changes on every insert and remove). The
// delete callback sees every entry that is replaced, removed or cleared, never one that
// only moves.

struct IntHashSlot {
  void* value;
  int32_t key;
  int32_t hash;
};
struct PtrHashSlot {
  void* value;
  uint64_t key;  // a pointer or a 64-bit key
  int32_t hash;
};
struct StrHashSlot {
  int32_t value;
  const char* key;  // not copied: the caller keeps the text alive
  int32_t hash;
};

using IntHashMapDeleteFn = void (*)(int32_t* key, IntHashSlot* slot);
using PtrHashMapDeleteFn = void (*)(uint64_t* key, PtrHashSlot* slot);
using StrHashMapDeleteFn = void (*)(const char** key, StrHashSlot* slot);

struct IntHashMap {
  int32_t capacity;
  int32_t count;
  int32_t mask;
  int32_t growThreshold;  // trunc(capacity * 0.6f)
  IntHashSlot* slots;
  IntHashMapDeleteFn deleteCallback;
};
struct PtrHashMap {
  int32_t capacity;
  int32_t count;
  int32_t mask;
  int32_t growThreshold;
  PtrHashSlot* slots;
  PtrHashMapDeleteFn deleteCallback;
};
struct StrHashMap {
  int32_t capacity;
  int32_t count;
  int32_t mask;
  int32_t growThreshold;
  StrHashSlot* slots;
  StrHashMapDeleteFn deleteCallback;
};

struct RValue;

// Int keys. Lookups match on the stored hash alone: the multiplier is odd, so two keys
// share a hash only when they differ by 2^31, which no id range comes near (the one other
// pair is 0 and 1903481007, whose hash is moved off the empty marker onto key 0's).
// Inserts compare keys as well. The *Hashed forms take the caller's own hash of the key
// (e.g. Hash_Key64) and match on hash and key; a map uses one hashing throughout.
void IntHashMap_Init(IntHashMap* map);
IntHashMap* IntHashMap_Create(int32_t capacity);
void IntHashMap_Insert(IntHashMap* map, int32_t key, void* value);
void IntHashMap_InsertCell(IntHashMap* map, int32_t key, RValue* cell);  // variable maps
void IntHashMap_InsertHashed(IntHashMap* map, int32_t key, int32_t hash, void* value);
void IntHashMap_Remove(IntHashMap* map, int32_t key);
void IntHashMap_RemoveHashed(IntHashMap* map, int32_t key, int32_t hash);
void IntHashMap_Clear(IntHashMap* map);
void IntHashMap_FreeSlots(IntHashMap* map);  // no callbacks; the map needs Init again
void IntHashMap_Delete(IntHashMap* map);     // FreeSlots, then the header of Create

inline IntHashSlot* IntHashMap_Find(const IntHashMap* map, int32_t key) {
  const int32_t hash = HashMap_IntKeyHash(key);
  for (int32_t i = 0, s = hash & map->mask;; ++i, s = (s + 1) & map->mask) {
    IntHashSlot* slot = &map->slots[s];
    if (slot->hash == 0) return nullptr;
    if (slot->hash == hash) return slot;
    if (HashMap_ProbeDistance(map->capacity, map->mask, s, slot->hash) < i) return nullptr;
  }
}

inline IntHashSlot* IntHashMap_FindHashed(const IntHashMap* map, int32_t key, int32_t hash) {
  for (int32_t i = 0, s = hash & map->mask;; ++i, s = (s + 1) & map->mask) {
    IntHashSlot* slot = &map->slots[s];
    if (slot->hash == 0) return nullptr;
    if (slot->hash == hash && slot->key == key) return slot;
    if (HashMap_ProbeDistance(map->capacity, map->mask, s, slot->hash) < i) return nullptr;
  }
}

// Pointer and 64-bit keys. The hash belongs to the map's user (Hash_ObjectPointer for the
// collector's sets, Hash_Key64 for event keys, Hash_Pointer for native functions) and is
// passed with every call; entries match on hash and key.
void PtrHashMap_Init(PtrHashMap* map);
PtrHashMap* PtrHashMap_Create(int32_t capacity);
void PtrHashMap_Insert(PtrHashMap* map, uint64_t key, int32_t hash, void* value);
void PtrHashMap_Remove(PtrHashMap* map, uint64_t key, int32_t hash);
void PtrHashMap_Clear(PtrHashMap* map);
void PtrHashMap_FreeSlots(PtrHashMap* map);
void PtrHashMap_Delete(PtrHashMap* map);

inline PtrHashSlot* PtrHashMap_Find(const PtrHashMap* map, uint64_t key, int32_t hash) {
  for (int32_t i = 0, s = hash & map->mask;; ++i, s = (s + 1) & map->mask) {
    PtrHashSlot* slot = &map->slots[s];
    if (slot->hash == 0) return nullptr;
    if (slot->hash == hash && slot->key == key) return slot;
    if (HashMap_ProbeDistance(map->capacity, map->mask, s, slot->hash) < i) return nullptr;
  }
}

// The collector's two shrink rules; both return true when the set was rebuilt smaller.
// Root container's set, after each removal: when capacity > 4 x count.
bool PtrHashMap_ShrinkRootSet(PtrHashMap* map);
// A generation's set, once per collection step: when capacity > 16 and > 16 x count.
bool PtrHashMap_ShrinkGenerationSet(PtrHashMap* map);

// Text keys, hashed with Hash_CString and compared byte by byte.
void StrHashMap_Init(StrHashMap* map);
StrHashMap* StrHashMap_Create(int32_t capacity);
void StrHashMap_Insert(StrHashMap* map, const char* key, int32_t value);
StrHashSlot* StrHashMap_Find(const StrHashMap* map, const char* key);
void StrHashMap_Remove(StrHashMap* map, const char* key);
void StrHashMap_Clear(StrHashMap* map);
void StrHashMap_FreeSlots(StrHashMap* map);
void StrHashMap_Delete(StrHashMap* map);

// ---------------------------------------------------------------------------------------
// Chained table for small integer ids: a fixed power-of-two bucket count, each bucket a
// doubly linked list in insertion order.

struct HashChainNode {
  HashChainNode* prev;
  HashChainNode* next;
  int32_t key;
  void* value;
};
struct HashChainBucket {
  HashChainNode* first;
  HashChainNode* last;
};
struct HashChain {
  HashChainBucket* buckets;
  int32_t mask;   // bucket count - 1, fixed for the table's life
  int32_t count;  // nodes
};

using HashChainDeleteFn = void (*)(void* value);

// Deletes a value that the table owns through its deleting destructor:
// HashChain_ClearOwned(table, HashChain_DeleteValue<CThing>).
template <class T>
void HashChain_DeleteValue(void* value) {
  delete static_cast<T*>(value);
}

void HashChain_Init(HashChain* table, int32_t bucketCount);  // bucketCount a power of two
HashChain* HashChain_Create(int32_t bucketCount);
HashChainNode* HashChain_Insert(HashChain* table, int32_t key, void* value);  // at the tail
HashChainNode* HashChain_FindNode(const HashChain* table, int32_t key);      // first with key
void* HashChain_Find(const HashChain* table, int32_t key);                   // its value or null
void HashChain_Remove(HashChain* table, HashChainNode* node);  // unlinks and frees the node
bool HashChain_RemoveKey(HashChain* table, int32_t key);       // the first node with key
// Frees every node, buckets from the highest down to 0; deleteValue (if any) gets each
// value first. It must not touch the table.
void HashChain_ClearOwned(HashChain* table, HashChainDeleteFn deleteValue);
void HashChain_Free(HashChain* table);    // ClearOwned without deleting, then the buckets
void HashChain_Delete(HashChain* table);  // HashChain_Free, then the header of Create
