// CDS_Map: key hashing and matching, adds, sets, replaces and deletes on the bucket chains,
// clearing with the nested destroy, copying, the ordered walks, and the native map functions.
#include "engine/lib/ds_map.h"

#include <cstdarg>
#include <cstring>

#include "engine/core/compare.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/crc32.h"
#include "engine/lib/ds_gc_proxy.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_nested.h"
#include "engine/lib/ds_table.h"

namespace {

constexpr const char* kMissing = "Data structure with index does not exist.";

uint32_t HashReal(double d) { return Crc32_Compute(&d, static_cast<int32_t>(sizeof d)); }

uint32_t HashPayload(const RValue* v) {
  const int64_t payload = v->v64;
  return Crc32_Compute(&payload, static_cast<int32_t>(sizeof payload));
}

bool IsLegalSetKey(const RValue* key) {
  switch (RValueKindOf(key)) {
    case RVK_NUMBER:
    case RVK_STRING:
    case RVK_ARRAY:
    case RVK_PTR:
    case RVK_UNDEFINED:
    case RVK_STRUCT:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF: return true;
    default: return false;
  }
}

// Two text keys compare their bytes here, as the value comparison does (a missing text
// matches only a missing or empty one), without its dispatch.
bool TextKeysMatch(const RefString* a, const RefString* b) {
  if (a == b) return true;
  const char* x = a ? a->text : nullptr;
  const char* y = b ? b->text : nullptr;
  if (!x || !y) {
    const char* other = x ? x : y;
    return !other || !other[0];
  }
  return std::strcmp(x, y) == 0;
}

bool KeysMatch(const RValue* stored, const RValue* key) {
  if (RValueKindOf(stored) == RVK_STRING && RValueKindOf(key) == RVK_STRING)
    return TextKeysMatch(stored->pRefString, key->pRefString);
  return RValueCompare(stored, key, g_DsPrecision, false) == 0;
}

// The entry lives inside its node: freeing the node frees it.
void ReleaseEntry(void* value) {
  auto* e = static_cast<DsMapEntry*>(value);
  RValueFree(&e->key);
  RValueFree(&e->value);
}

RValue TextValue(const char* text) {
  RValue v;
  v.flags = 0;
  RValueInitString(&v, text);
  return v;
}

RValue RealValue(double d) {
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, d);
  return v;
}

// The table has a count of buckets that need not be a power of two: the bucket rule
// (hash AND mask) stays inside it all the same.
HashChain* NewChain(int32_t buckets) {
  auto* chain = static_cast<HashChain*>(VN_ALLOC_CLEAR(sizeof(HashChain)));
  chain->buckets = static_cast<HashChainBucket*>(
      VN_ALLOC_CLEAR(sizeof(HashChainBucket) * static_cast<size_t>(buckets)));
  chain->mask = buckets - 1;
  chain->count = 0;
  return chain;
}

CDS_Map* MapAt(int32_t index) {
  return static_cast<CDS_Map*>(DsTable_Get(Ds_GetTable(DS_KIND_MAP), index));
}

constexpr int32_t kIndexStart = 16;

int32_t IndexHash(int32_t keyHash) { return HashMap_IntKeyHash(keyHash); }

// A text key's lookup hash, eight bytes at a time. Equal texts hash alike, and a missing text
// hashes as the empty one it matches.
int32_t TextHash(const RValue* key) {
  const char* t = key->pRefString && key->pRefString->text ? key->pRefString->text : "";
  size_t n = std::strlen(t);
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (; n >= 8; n -= 8, t += 8) {
    uint64_t w;
    std::memcpy(&w, t, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t w = 0;
  std::memcpy(&w, t, n);
  h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return static_cast<int32_t>(h);
}

bool IsText(const RValue* key) { return RValueKindOf(key) == RVK_STRING; }

}  // namespace

// A chain node that also links the later nodes of the same hash and holds its entry. The
// chain is first, so the chain's own unlinking frees the whole node.
struct CDS_Map::Node {
  HashChainNode chain;
  Node* sameHash;
  Node* sameText;     // the later text keys of the same text hash
  int32_t textHash;
  bool textKey;       // filed in the text index
  DsMapEntry entry;
};

uint32_t DsMap_KeyHash(const RValue* key) {
  switch (RValueKindOf(key)) {
    case RVK_NUMBER: return HashReal(key->val);
    case RVK_STRING: return Crc32_ComputeText(key->pRefString ? key->pRefString->text : nullptr);
    case RVK_ARRAY:
    case RVK_PTR:
    case RVK_VEC3:
    case RVK_STRUCT:
    case RVK_VEC4:
    case RVK_VEC44:
    case RVK_ACCESSOR: return HashPayload(key);
    case RVK_UNDEFINED:
    case RVK_UNSET: return 0;
    // The numeric kinds hash as the real they stand for, so they meet real keys.
    case RVK_INT32:
    case RVK_REF: return HashReal(static_cast<double>(key->v32));
    case RVK_INT64: return HashReal(static_cast<double>(key->v64));
    case RVK_BOOL: return HashReal(key->val);
    // Null has no number to convert to; an iterator is known by its reference. Neither may
    // raise a conversion error in the middle of an add.
    case RVK_NULL: return HashReal(0.0);
    default: return HashPayload(key);
  }
}

CDS_Map::CDS_Map() : CDS_Map(DS_MAP_DEFAULT_BUCKETS) {}

CDS_Map::CDS_Map(int32_t buckets) {
  Crc32_InitTable();
  if (buckets < 1) buckets = DS_MAP_DEFAULT_BUCKETS;
  if (buckets > DS_MAP_MAX_BUCKETS) buckets = DS_MAP_MAX_BUCKETS;
  hash = NewChain(buckets);
  index_ = IntHashMap_Create(kIndexStart);
  textIndex_ = IntHashMap_Create(kIndexStart);
}

CDS_Map::~CDS_Map() {
  ClearEntries(false);
  DsGCProxy_Drop(&proxy);
  HashChain_Delete(hash);
  IntHashMap_Delete(index_);
  IntHashMap_Delete(textIndex_);
  DsGCProxy_Drop(&proxy);
}

// Nodes of one hash sit in one bucket, and the index lists them in their bucket's order,
// so the first match here is the first match of the bucket.
CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t keyHash) const {
  const auto h = static_cast<int32_t>(keyHash);
  const IntHashSlot* slot = IntHashMap_FindHashed(index_, h, IndexHash(h));
  for (Node* n = slot ? static_cast<Node*>(slot->value) : nullptr; n; n = n->sameHash)
    if (KeysMatch(&EntryOf(&n->chain)->key, key)) return n;
  return nullptr;
}

CDS_Map::Node* CDS_Map::FindText(const RValue* key) const {
  const int32_t h = TextHash(key);
  const IntHashSlot* slot = IntHashMap_FindHashed(textIndex_, h, IndexHash(h));
  for (Node* n = slot ? static_cast<Node*>(slot->value) : nullptr; n; n = n->sameText)
    if (KeysMatch(&n->entry.key, key)) return n;
  return nullptr;
}

CDS_Map::Node* CDS_Map::Find(const RValue* key) const {
  if (IsText(key) && otherKeys_ == 0) return FindText(key);
  return FindNode(key, DsMap_KeyHash(key));
}

DsMapEntry* CDS_Map::FindEntry(const RValue* key) const {
  Node* n = Find(key);
  return n ? EntryOf(&n->chain) : nullptr;
}

void CDS_Map::IndexText(Node* node) {
  node->sameText = nullptr;
  node->textKey = IsText(&node->entry.key);
  if (!node->textKey) {
    ++otherKeys_;
    return;
  }
  const int32_t h = node->textHash = TextHash(&node->entry.key);
  IntHashSlot* slot = IntHashMap_FindHashed(textIndex_, h, IndexHash(h));
  if (!slot) {
    IntHashMap_InsertHashed(textIndex_, h, IndexHash(h), node);
    return;
  }
  Node* last = static_cast<Node*>(slot->value);
  while (last->sameText) last = last->sameText;
  last->sameText = node;
}

void CDS_Map::UnindexText(Node* node) {
  if (!node->textKey) {
    --otherKeys_;
    return;
  }
  const int32_t h = node->textHash;
  IntHashSlot* slot = IntHashMap_FindHashed(textIndex_, h, IndexHash(h));
  auto* first = static_cast<Node*>(slot->value);
  if (first == node) {
    if (node->sameText) slot->value = node->sameText;
    else IntHashMap_RemoveHashed(textIndex_, h, IndexHash(h));
    return;
  }
  Node* before = first;
  while (before->sameText != node) before = before->sameText;
  before->sameText = node->sameText;
}

void CDS_Map::Append(uint32_t keyHash, const RValue* key, const RValue* value) {
  if (DsValue_NeedsProxy(key) || DsValue_NeedsProxy(value)) DsGCProxy_Ensure(&proxy, DS_KIND_MAP, this);
  const auto h = static_cast<int32_t>(keyHash);
  auto* node = static_cast<Node*>(VN_ALLOC(sizeof(Node)));
  node->sameHash = nullptr;
  DsMapEntry* e = &node->entry;
  {
    DsWriteOwner owner(proxy);
    DsValue_CopyOut(&e->key, key);           // keys never carry marks
    RValueCopyConstruct(&e->value, value);  // the whole kind word: marks stay with the value
  }
  node->chain.next = nullptr;
  node->chain.key = h;
  node->chain.value = e;
  HashChainBucket& bucket = hash->buckets[h & hash->mask];
  node->chain.prev = bucket.last;
  if (bucket.last) {
    bucket.last->next = &node->chain;
  } else {
    bucket.first = &node->chain;
  }
  bucket.last = &node->chain;
  ++hash->count;
  IndexText(node);

  IntHashSlot* slot = IntHashMap_FindHashed(index_, h, IndexHash(h));
  if (!slot) {
    IntHashMap_InsertHashed(index_, h, IndexHash(h), node);
    return;
  }
  Node* last = static_cast<Node*>(slot->value);
  while (last->sameHash) last = last->sameHash;
  last->sameHash = node;
}

void CDS_Map::Unlink(Node* node) {
  UnindexText(node);
  const int32_t h = node->chain.key;
  IntHashSlot* slot = IntHashMap_FindHashed(index_, h, IndexHash(h));
  auto* first = static_cast<Node*>(slot->value);
  if (first == node) {
    if (node->sameHash) {
      slot->value = node->sameHash;
    } else {
      IntHashMap_RemoveHashed(index_, h, IndexHash(h));
    }
  } else {
    Node* before = first;
    while (before->sameHash != node) before = before->sameHash;
    before->sameHash = node->sameHash;
  }
  HashChain_Remove(hash, &node->chain);
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
  if (Find(key)) return false;
  Append(DsMap_KeyHash(key), key, value);
  return true;
}

void CDS_Map::AddDuplicate(const RValue* key, const RValue* value) { Append(DsMap_KeyHash(key), key, value); }

bool CDS_Map::AddKeyValue(const char* key, double number, const char* text) {
  RValue k = TextValue(key);
  RValue v = text ? TextValue(text) : RealValue(number);
  const bool added = Add(&k, &v);
  RValueFree(&k);
  RValueFree(&v);
  return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* old) {
  if (!IsLegalSetKey(key)) {
    Error_Raise("Illegal key type for ds_map");
    return;
  }
  Node* n = Find(key);
  if (!n) {
    if (old) RValueCopyConstruct(old, value);
    Append(DsMap_KeyHash(key), key, value);
    return;
  }
  DsMapEntry* e = EntryOf(&n->chain);
  if (old) RValueCopyConstruct(old, &e->value);
  if (DsValue_NeedsProxy(key) || DsValue_NeedsProxy(value)) DsGCProxy_Ensure(&proxy, DS_KIND_MAP, this);
  DsWriteOwner owner(proxy);
  // Copies are taken before the old pair goes, in case the caller passed parts of it.
  RValue newKey;
  DsValue_CopyOut(&newKey, key);
  RValueSet(&e->value, value);
  UnindexText(n);  // the key may change its kind: it is filed again under the new one
  RValueFree(&e->key);
  e->key = newKey;
  IndexText(n);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  DsMapEntry* e = FindEntry(key);
  if (!e) {
    Add(key, value);
    return false;
  }
  if (DsValue_NeedsProxy(value)) DsGCProxy_Ensure(&proxy, DS_KIND_MAP, this);
  DsWriteOwner owner(proxy);
  RValueSet(&e->value, value);
  return true;
}

void CDS_Map::Delete(const RValue* key) {
  Node* n = Find(key);
  if (!n) return;
  ReleaseEntry(EntryOf(&n->chain));
  Unlink(n);
}

void CDS_Map::FreeEntries(bool keepIndexes) {
  HashChain_ClearOwned(hash, ReleaseEntry);
  otherKeys_ = 0;
  if (!keepIndexes) return;
  if (textIndex_->count != 0 || textIndex_->capacity != kIndexStart) {
    IntHashMap_Delete(textIndex_);
    textIndex_ = IntHashMap_Create(kIndexStart);
  }
  if (index_->count == 0 && index_->capacity == kIndexStart) return;
  IntHashMap_Delete(index_);  // a large index goes back to its starting size
  index_ = IntHashMap_Create(kIndexStart);
}

void CDS_Map::Clear() {
  ClearEntries(true);
  DsGCProxy_Drop(&proxy);
}

void CDS_Map::ClearEntries(bool keepIndexes) {
  // Nested containers go in iteration order; this map is part of the operation, so a mark
  // naming it is only released.
  DsNestedDestroy destroy(this);
  for (const HashChainNode* n = FirstNode(); n; n = NextNode(n)) {
    DsMapEntry* e = EntryOf(n);
    destroy.Release(&e->value);
    RValueFree(&e->key);
    e->key.kind = RVK_UNDEFINED;
  }
  FreeEntries(keepIndexes);
}

void CDS_Map::CopyFrom(const CDS_Map* source) {
  if (!source || source == this) return;
  FreeEntries();
  if (source->proxy) DsGCProxy_Ensure(&proxy, DS_KIND_MAP, this);
  for (const HashChainNode* n = source->FirstNode(); n; n = source->NextNode(n)) {
    const DsMapEntry* e = EntryOf(n);
    Append(static_cast<uint32_t>(n->key), &e->key, &e->value);
  }
}

const HashChainNode* CDS_Map::FirstNode() const {
  for (int32_t b = 0; b <= hash->mask; ++b)
    if (hash->buckets[b].first) return hash->buckets[b].first;
  return nullptr;
}

const HashChainNode* CDS_Map::NextNode(const HashChainNode* node) const {
  if (node->next) return node->next;
  for (int32_t b = (node->key & hash->mask) + 1; b <= hash->mask; ++b)
    if (hash->buckets[b].first) return hash->buckets[b].first;
  return nullptr;
}

DsMapEntry* CDS_Map::FirstEntry() const {
  const HashChainNode* n = FirstNode();
  return n ? EntryOf(n) : nullptr;
}

DsMapEntry* CDS_Map::LastEntry() const {
  for (int32_t b = hash->mask; b >= 0; --b)
    if (hash->buckets[b].last) return EntryOf(hash->buckets[b].last);
  return nullptr;
}

DsMapEntry* CDS_Map::NextEntry(const RValue* key) const {
  bool matched = false;
  for (const HashChainNode* n = FirstNode(); n; n = NextNode(n)) {
    if (matched) return EntryOf(n);
    matched = RValueCompare(key, &EntryOf(n)->key, g_DsPrecision, false) == 0;
  }
  return nullptr;
}

DsMapEntry* CDS_Map::PreviousEntry(const RValue* key) const {
  DsMapEntry* previous = nullptr;
  for (const HashChainNode* n = FirstNode(); n; n = NextNode(n)) {
    if (RValueCompare(key, &EntryOf(n)->key, g_DsPrecision, false) == 0) return previous;
    previous = EntryOf(n);
  }
  return nullptr;
}

void CDS_Map::MarkValues() const {
  for (const HashChainNode* n = FirstNode(); n; n = NextNode(n)) {
    GC_QueueValueForMark(&EntryOf(n)->key);
    GC_QueueValueForMark(&EntryOf(n)->value);
  }
}

// ---------------------------------------------------------------------------------------
// Native map functions

CDS_Map* DsMap_Get(int32_t index) {
  DsMutexLock lock;
  return MapAt(index);
}

namespace {

// The map is unreachable until it has its slot, so it is built without the lock.
int32_t StoreBuilt(CDS_Map* map) {
  DsMutexLock lock;
  const int32_t slot = DsMap_AllocSlot();
  if (slot < 0) {
    delete map;
    return -1;
  }
  Ds_GetTable(DS_KIND_MAP)->items[slot] = map;
  return slot;
}

}  // namespace

int32_t DsMap_Create(int32_t buckets) { return StoreBuilt(new CDS_Map(buckets)); }

int32_t DsMap_CreateFromPairList(const DsMapPair* pairs, int32_t count) {
  auto* map = new CDS_Map();
  for (int32_t i = 0; i < count; ++i) map->AddKeyValue(pairs[i].key, pairs[i].number, pairs[i].text);
  return StoreBuilt(map);
}

int32_t DsMap_CreateFromPairs(int32_t count, ...) {
  auto* map = new CDS_Map();
  va_list ap;
  va_start(ap, count);
  for (int32_t i = 0; i < count; ++i) {
    const char* key = va_arg(ap, const char*);
    const double number = va_arg(ap, double);
    const char* text = va_arg(ap, const char*);
    map->AddKeyValue(key, number, text);
  }
  va_end(ap);
  return StoreBuilt(map);
}

namespace {

bool AddTextKey(int32_t index, const char* key, const RValue& value) {
  DsMutexLock lock;
  CDS_Map* map = MapAt(index);
  if (!map || !key) return false;
  RValue k = TextValue(key);
  const bool added = map->Add(&k, &value);
  RValueFree(&k);
  return added;
}

}  // namespace

// True whenever there was a map to add to, added or not.
bool DsMap_AddBool(int32_t index, const char* key, bool value) {
  RValue v;
  v.flags = 0;
  RValueFromBool(&v, value);
  DsMutexLock lock;
  if (!key || !MapAt(index)) return false;
  AddTextKey(index, key, v);
  return true;
}

bool DsMap_AddRealChecked(int32_t index, const char* key, double value) {
  DsMutexLock lock;
  if (!key || !MapAt(index)) return false;
  AddTextKey(index, key, RealValue(value));
  return true;
}

// The callers promise a live map; a missing one is refused rather than touched.
bool DsMap_AddString(int32_t index, const char* key, const char* text) {
  RValue v = TextValue(text);
  const bool added = AddTextKey(index, key, v);
  RValueFree(&v);
  return added;
}

bool DsMap_AddReal(int32_t index, const char* key, double value) {
  return AddTextKey(index, key, RealValue(value));
}

bool DsMap_AddInt64(int32_t index, const char* key, int64_t value) {
  RValue v;
  v.flags = 0;
  v.v64 = value;
  v.kind = RVK_INT64;
  return AddTextKey(index, key, v);
}

bool DsMap_AddChecked(int32_t index, const RValue* key, const RValue* value) {
  DsMutexLock lock;
  CDS_Map* map = MapAt(index);
  if (!map) {
    Error_Raise("Data structure with index %d, does not exist", index);
    return false;
  }
  return map->Add(key, value);
}

void DsMap_AddListIndex(int32_t index, const char* key, int32_t listIndex) {
  DsMutexLock lock;
  CDS_Map* map = MapAt(index);
  if (!map) {
    Error_Raise("%s", kMissing);
    return;
  }
  if (!DsList_Find(listIndex)) {
    Error_Raise("Invalid list index for value");
    return;
  }
  RValue v = RealValue(static_cast<double>(listIndex));
  DsValue_Mark(&v, DS_MARK_LIST);
  RValue k = TextValue(key);
  map->Add(&k, &v);
  RValueFree(&k);
}

void DsMap_ClearIndex(int32_t index) {
  DsMutexLock lock;
  CDS_Map* map = MapAt(index);
  if (!map) {
    Error_Raise("%s", kMissing);
    return;
  }
  map->Clear();
}

void DsMap_DestroyIndex(int32_t index) {
  DsMutexLock lock;
  DsTable* t = Ds_GetTable(DS_KIND_MAP);
  if (!DsTable_InRange(t, index)) {
    Error_Raise("%s", kMissing);
    return;
  }
  auto* map = static_cast<CDS_Map*>(t->items[index]);
  if (!map) return;
  // The slot empties first: a mark of this map inside itself then names nothing.
  t->items[index] = nullptr;
  delete map;
}
