// CDS_Map: the script map, key -> value pairs on a chained hash table with a fixed bucket
// count, and the native map functions other subsystems call.
#pragma once
#include <cstdint>

#include "engine/core/hash_map.h"
#include "engine/core/rvalue.h"

class DS_GCProxy;

// One pair, both owned copies. The value's kind word may carry a nested-container mark;
// keys never do.
struct DsMapEntry {
  RValue key;
  RValue value;
};

// The key's 32-bit hash: the CRC-32 register (no final inversion) over bytes chosen by the
// key's kind. Reals hash their 8 bytes, so 0 and -0 differ; int32, int64, bool, null,
// iterator and ref keys hash as the real they convert to, so 5, 5.0 and int64 5 agree;
// texts hash their bytes; arrays, pointers, vectors, structs and accessors their reference;
// undefined and unset keys hash as 0.
uint32_t DsMap_KeyHash(const RValue* key);

constexpr int32_t DS_MAP_DEFAULT_BUCKETS = 256;
// The most buckets a script may ask for; larger requests get this many.
constexpr int32_t DS_MAP_MAX_BUCKETS = 1 << 16;

class CDS_Map {
 public:
  CDS_Map();  // 256 buckets
  // A count below 1 gives the default 256; one above DS_MAP_MAX_BUCKETS is capped. A key
  // goes to bucket (hash AND (count - 1)), so a count that is no power of two leaves some
  // buckets unused.
  explicit CDS_Map(int32_t buckets);
  virtual ~CDS_Map();  // clears (with the nested destroy), frees the table, drops the proxy
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  // An entry matches a key when the hashes are equal and the keys compare equal at the
  // container precision.
  DsMapEntry* FindEntry(const RValue* key) const;
  // False, with no change, when the key is present; else stores copies of both (the value's
  // whole kind word, marks included) at the end of the key's bucket. Any key kind.
  bool Add(const RValue* key, const RValue* value);
  // Stores copies at the end of the key's bucket without looking for an equal key, so a key
  // given twice makes two entries (the legacy pair text form reads that way).
  void AddDuplicate(const RValue* key, const RValue* value);
  // Add of a text key with the text as value when text is given, else with the number.
  bool AddKeyValue(const char* key, double number, const char* text);
  // Keys of kind vec3, vec4, vec44, accessor, null, iterator or unset raise "Illegal key
  // type for ds_map". A present entry takes copies of the given key (and its kind) and
  // value, in place; old, when given, receives a copy of the value it had. Otherwise the
  // pair is added and old receives a copy of value. old is overwritten, not released.
  void Set(const RValue* key, const RValue* value, RValue* old);
  // True when an entry matched and its value was replaced (its key and place stay); else
  // the pair is added and the result is false.
  bool Replace(const RValue* key, const RValue* value);
  // Releases the first matching entry; a marked value's container is left alive.
  void Delete(const RValue* key);
  // Nested destroy of every value in iteration order, keys released, every entry freed; the
  // bucket count stays and the proxy is dropped.
  void Clear();
  // Replaces this map's entries (released, never destroyed as nested containers) by copies
  // of the source's in its iteration order, marks included, so nested containers become
  // shared. This map keeps its bucket count. A map copied onto itself is unchanged.
  void CopyFrom(const CDS_Map* source);

  // Iteration order: buckets ascending, insertion order within a bucket.
  DsMapEntry* FirstEntry() const;
  DsMapEntry* LastEntry() const;
  // Walk the entries in iteration order to the first whose key equals key (no hashing):
  // the entry after (before) it, or null when there is none or no key is equal.
  DsMapEntry* NextEntry(const RValue* key) const;
  DsMapEntry* PreviousEntry(const RValue* key) const;

  // Node-level walk in iteration order, for readers that visit every entry (text form,
  // JSON): for (auto* n = map->FirstNode(); n; n = map->NextNode(n)) CDS_Map::EntryOf(n).
  const HashChainNode* FirstNode() const;
  const HashChainNode* NextNode(const HashChainNode* node) const;
  static DsMapEntry* EntryOf(const HashChainNode* node) {
    return static_cast<DsMapEntry*>(node->value);
  }

  int32_t Count() const { return hash->count; }
  bool IsEmpty() const { return hash->count == 0; }
  bool Exists(const RValue* key) const { return FindEntry(key) != nullptr; }
  int32_t BucketCount() const { return hash->mask + 1; }
  void MarkValues() const;  // queues every key and value for the collector, in iteration order

  HashChain* hash;  // node key: the key's hash; node value: its DsMapEntry
  DS_GCProxy* proxy = nullptr;

 private:
  struct Node;
  // The matching node: through the text index for a text key while every key is text (no
  // other kind can then match it), else through the hash index.
  Node* Find(const RValue* key) const;
  Node* FindNode(const RValue* key, uint32_t keyHash) const;
  Node* FindText(const RValue* key) const;
  void IndexText(Node* node);
  void UnindexText(Node* node);
  void Append(uint32_t keyHash, const RValue* key, const RValue* value);
  void Unlink(Node* node);     // from its bucket and the index; the node is freed
  // Releases keys and values, frees entries and nodes; no nested destroy. The indexes go back to
  // their starting size unless the map is being destroyed.
  void FreeEntries(bool keepIndexes = true);
  void ClearEntries(bool keepIndexes);

  // The chains fix the iteration order; lookups go through this index from a hash to the
  // first node of that hash, so a long chain is never walked to find a key.
  IntHashMap* index_;
  // Text keys by a word-at-a-time hash of their bytes, for lookups that need no CRC-32; the
  // count of keys of other kinds tells when it alone can answer.
  IntHashMap* textIndex_;
  int32_t otherKeys_ = 0;
};

// ---------------------------------------------------------------------------------------
// Native map functions. Those that read a slot do so under DsMutex.

// The map at index, or null for an index outside the table or an empty slot.
CDS_Map* DsMap_Get(int32_t index);
// Takes a slot (under DsMutex) for a new map of the given bucket count; its index, or -1.
int32_t DsMap_Create(int32_t buckets = DS_MAP_DEFAULT_BUCKETS);

// A pair of DsMap_CreateFromPairs: a text key with a text value, or the number when text
// is null.
struct DsMapPair {
  const char* key;
  double number;
  const char* text;
};
// Builds a 256-bucket map from count pairs in order (a key already present is skipped: the
// first wins), and only then takes a slot for it. Its index, or -1.
int32_t DsMap_CreateFromPairList(const DsMapPair* pairs, int32_t count);
// The same with count triples (const char* key, double number, const char* text) passed
// as variable arguments, for the extension function table.
int32_t DsMap_CreateFromPairs(int32_t count, ...);

// False for a null key text or a missing map; else the add, and true even when the key was
// already present. The value is a bool (kind 13) or a real.
bool DsMap_AddBool(int32_t index, const char* key, bool value);
bool DsMap_AddRealChecked(int32_t index, const char* key, double value);
// The add's own result; a missing map gives false.
bool DsMap_AddString(int32_t index, const char* key, const char* text);
bool DsMap_AddReal(int32_t index, const char* key, double value);
bool DsMap_AddInt64(int32_t index, const char* key, int64_t value);
// A missing map raises "Data structure with index %d, does not exist" and gives false.
bool DsMap_AddChecked(int32_t index, const RValue* key, const RValue* value);
// Adds the list index as a real marked as a list. A missing map or a list index that is no
// live list raises the script error.
void DsMap_AddListIndex(int32_t index, const char* key, int32_t listIndex);
void DsMap_ClearIndex(int32_t index);  // a missing map raises the script error
// As ds_map_destroy: an index outside the table raises; an empty slot is nothing.
void DsMap_DestroyIndex(int32_t index);
