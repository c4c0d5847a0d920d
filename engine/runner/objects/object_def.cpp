// Object definitions: the table, the OBJT reader, preparation, per-event lists and instance lists.
#include "engine/runner/objects/object_def.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/global_variables.h"
#include "engine/core/hash_map.h"
#include "engine/core/instance_seam.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/variables.h"
#include "engine/platform/timing.h"
#include "engine/io/chunk_view.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/rooms/room_seam.h"

uint32_t g_ObjectSpriteMarker = 0;
bool g_ObjectSomeManaged = false;

namespace {

constexpr int32_t kBuckets = 512;
constexpr int32_t kMaxParentIndex = 99999;
constexpr int32_t kNoCode = -1;

HashChain s_Table{};
bool s_TableMade = false;
int32_t s_Count = 0;
int32_t s_Internal = -1;
// The table's definitions by index, so dispatch finds one without walking a bucket chain; kept
// in step with every insertion and removal.
std::vector<CObjectDef*> s_ByIndex;

// Every live slot of an event map, in slot order.
template <class Fn>
void ForEachEvent(const PtrHashMap* map, Fn fn) {
  if (!map) return;
  for (int32_t s = 0; s < map->capacity; ++s)
    if (map->slots[s].hash > 0) fn(map->slots[s].key, static_cast<CEvent*>(map->slots[s].value));
}

CEvent* FindKey(const PtrHashMap* map, uint64_t key) {
  const PtrHashSlot* slot = PtrHashMap_Find(map, key, Hash_Key64(key));
  return slot ? static_cast<CEvent*>(slot->value) : nullptr;
}

template <class Fn>
void ForEachChild(const CObjectDef* def, Fn fn) {
  const IntHashMap* map = def->children;
  for (int32_t s = 0; s < map->capacity; ++s)
    if (map->slots[s].hash > 0) fn(static_cast<CObjectDef*>(map->slots[s].value));
}

// Every definition, bucket by bucket, each chain from its first node.
template <class Fn>
void ForEachDef(Fn fn) {
  if (!s_TableMade) return;
  for (int32_t b = 0; b <= s_Table.mask; ++b)
    for (HashChainNode* n = s_Table.buckets[b].first; n; n = n->next)
      if (n->value) fn(static_cast<CObjectDef*>(n->value));
}

char* CopyText(const char* text) {
  const size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(VN_ALLOC(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

void MakeTable() {
  if (s_TableMade) return;
  HashChain_Init(&s_Table, kBuckets);
  s_TableMade = true;
}

bool Insert(int32_t index, CObjectDef* def) {
  MakeTable();
  def->objectIndex = index;
  HashChain_Insert(&s_Table, index, def);
  if (index >= 0) {
    const size_t at = static_cast<size_t>(index);
    if (at >= s_ByIndex.size()) s_ByIndex.resize(at + 1, nullptr);
    s_ByIndex[at] = def;
  }
  return true;
}

// --- OBJT ----------------------------------------------------------------------------------

bool Refuse(const char* what) {
  g_ErrorConsole->Output("Broken data file: chunk OBJT: %s\n", what);
  return false;
}

// The code index of the first action of the action list at offset; kNoCode when empty.
bool FirstActionCode(const ChunkView& chunk, uint32_t listOffset, int32_t* code) {
  uint32_t count, action;
  if (!chunk.PointerList(listOffset, &count)) return false;
  *code = kNoCode;
  if (count == 0) return true;
  if (!chunk.U32(uint64_t{listOffset} + 4, &action)) return false;
  if (action == 0) return true;
  return chunk.I32(uint64_t{action} + 32, code);
}

// A code index the code records can bind: in compiled mode it must name a compiled function.
bool CodeBindable(int32_t index) {
  if (index == kNoCode) return true;
  int32_t compiledCount = 0;
  if (!Code_GetCompiledFunctions(&compiledCount)) return true;
  return (static_cast<uint32_t>(index) & 0x7FFFFFFFu) < static_cast<uint32_t>(compiledCount);
}

CCode* MakeCode(int32_t index) { return index == kNoCode ? nullptr : new CCode(index, 0); }

bool ReadEvents(const ChunkView& chunk, uint32_t listOffset, CObjectDef* def) {
  uint32_t types;
  if (!chunk.PointerList(listOffset, &types)) return Refuse("an event list runs past the chunk");
  for (uint32_t t = 0; t < types; ++t) {
    uint32_t typeList, count;
    chunk.U32(uint64_t{listOffset} + 4 + uint64_t{t} * 4, &typeList);
    if (typeList == 0) continue;
    if (!chunk.PointerList(typeList, &count)) return Refuse("an event type's list runs past the chunk");
    for (uint32_t e = 0; e < count; ++e) {
      uint32_t record, subtype;
      chunk.U32(uint64_t{typeList} + 4 + uint64_t{e} * 4, &record);
      if (record == 0) continue;
      int32_t code;
      if (!chunk.U32(record, &subtype) || !FirstActionCode(chunk, record + 4, &code))
        return Refuse("an event record runs past the chunk");
      if (!CodeBindable(code)) return Refuse("an event names code outside the compiled functions");
      def->AddOwnEvent(uint64_t{t} << 32 | subtype, new CEvent(MakeCode(code), def->objectIndex));
    }
  }
  return true;
}

bool ReadRecord(const ChunkView& chunk, uint32_t at, uint32_t version, CObjectDef* def) {
  if (!chunk.Fits(at, 1, 36)) return Refuse("an object record runs past the chunk");
  uint32_t nameOffset, sprite, visible, managed, solid, persistent;
  int32_t depth, parent, mask;
  chunk.U32(at, &nameOffset);
  chunk.U32(at + 4, &sprite);
  chunk.U32(at + 8, &visible);
  chunk.U32(at + 12, &managed);
  chunk.U32(at + 16, &solid);
  chunk.I32(at + 20, &depth);
  chunk.U32(at + 24, &persistent);
  chunk.I32(at + 28, &parent);
  chunk.I32(at + 32, &mask);
  const char* name;
  if (!chunk.Text(nameOffset, &name)) return Refuse("an object name lies outside the file");

  if ((sprite & 0x70000000u) == 0) {
    g_ObjectSpriteMarker |= sprite & 0x80000000u;
    sprite &= 0x7FFFFFFFu;
  }
  def->spriteIndex = static_cast<int32_t>(sprite);
  def->flags = (def->flags & ~(OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED)) |
               (solid ? OBJECT_FLAG_SOLID : 0) | (visible ? OBJECT_FLAG_VISIBLE : 0) |
               (persistent ? OBJECT_FLAG_PERSISTENT : 0) | (managed ? OBJECT_FLAG_MANAGED : 0);
  if (managed) g_ObjectSomeManaged = true;
  def->depth = depth;
  def->parentIndex = parent;
  def->maskIndex = mask;

  uint64_t events = uint64_t{at} + 36;
  if (version >= 6) {
    const uint32_t fixed = version >= 9 ? 84 : 72;
    if (!chunk.Fits(at, 1, fixed)) return Refuse("an object's physics block runs past the chunk");
    uint32_t uses, sensor, awake = 1, kinematic = 0, points;
    chunk.U32(at + 36, &uses);
    chunk.U32(at + 40, &sensor);
    chunk.I32(at + 44, &def->shapeKind);
    chunk.F32(at + 48, &def->density);
    chunk.F32(at + 52, &def->restitution);
    chunk.I32(at + 56, &def->collisionGroup);
    chunk.F32(at + 60, &def->linearDamping);
    chunk.F32(at + 64, &def->angularDamping);
    chunk.U32(at + 68, &points);
    if (version >= 9) {
      chunk.F32(at + 72, &def->friction);
      chunk.U32(at + 76, &awake);
      chunk.U32(at + 80, &kinematic);
    }
    def->usesPhysics = uses != 0;
    def->sensor = sensor != 0;
    def->awake = awake != 0;
    def->kinematic = kinematic != 0;
    const uint64_t pointsAt = uint64_t{at} + fixed;
    if (!chunk.Fits(pointsAt, points, 8)) return Refuse("an object's shape points run past the chunk");
    if (points > 0) {
      def->shapePoints = static_cast<float*>(VN_ALLOC(size_t{points} * 8));
      if (!def->shapePoints) return Refuse("no memory for an object's shape points");
      std::memcpy(def->shapePoints, chunk.image + pointsAt, size_t{points} * 8);
    }
    def->pointCount = static_cast<int32_t>(points);
    events = pointsAt + uint64_t{points} * 8;
  }
  if (events > 0xFFFFFFFFu || !ReadEvents(chunk, static_cast<uint32_t>(events), def)) return false;
  if (name && name[0]) def->name = CopyText(name);
  return true;
}

// --- Preparation -----------------------------------------------------------------------------

// Links made in table order; a link that would close a loop of parents is refused, and the
// object is left without a parent.
void LinkParents() {
  ForEachDef([](CObjectDef* def) {
    if (def->parentIndex < 0 || def->parentIndex > kMaxParentIndex) return;
    CObjectDef* parent = Object_FindByIndex(def->parentIndex);
    if (!parent) return;
    if (parent == def || Object_IsChildOf(parent, def->objectIndex)) {
      g_ErrorConsole->Output("Object %d: parent %d refused, it would make the object its own ancestor\n",
                             def->objectIndex, def->parentIndex);
      def->parentIndex = -1;
      return;
    }
    def->parent = parent;
    IntHashMap_Insert(parent->children, def->objectIndex, def);
  });
}

struct CollisionPair {
  CEvent* event;
  CObjectDef* other;
};
std::vector<CollisionPair> s_Pairs;  // scratch, kept between merges

// The children of other that lack a collision entry get event, and so do their children.
void ExpandCollision(CObjectDef* def, CEvent* event, CObjectDef* other) {
  std::vector<CObjectDef*> pending;
  ForEachChild(other, [&](CObjectDef* c) { pending.push_back(c); });
  while (!pending.empty()) {
    CObjectDef* child = pending.back();
    pending.pop_back();
    const uint64_t key = Event_Key(EVENT_COLLISION, child->objectIndex);
    if (FindKey(def->events, key)) continue;  // an explicit entry wins for its subtree
    def->SetEvent(key, event);
    ForEachChild(child, [&](CObjectDef* c) { pending.push_back(c); });
  }
}

void MergeOne(CObjectDef* def) {
  if (def->flags & OBJECT_FLAG_COLLISIONS_MERGED) return;
  s_Pairs.clear();
  ForEachEvent(def->events, [&](uint64_t key, CEvent* event) {
    if ((key >> 32) != EVENT_COLLISION) return;
    CObjectDef* other = Object_FindByIndex(static_cast<int32_t>(static_cast<uint32_t>(key)));
    if (other && other->children->count > 0) s_Pairs.push_back(CollisionPair{event, other});
  });
  for (const CollisionPair& pair : s_Pairs) ExpandCollision(def, pair.event, pair.other);
  if (def->parent) {
    ForEachEvent(def->parent->events, [&](uint64_t key, CEvent* event) {
      if ((key >> 32) != EVENT_COLLISION) return;
      if (!Object_Exists(static_cast<int32_t>(static_cast<uint32_t>(key)))) return;
      if (!FindKey(def->events, key)) def->SetEvent(key, event);
    });
  }
  def->flags |= OBJECT_FLAG_COLLISIONS_MERGED;
}

void Prepare() {
  LinkParents();
  const int64_t start = Timing_GetTimeUs();
  ForEachDef([](CObjectDef* def) { def->InheritEvents(); });
  ForEachDef([](CObjectDef* def) { def->MergeCollisionEvents(); });
  ForEachDef([](CObjectDef* def) { def->RebuildEventTable(); });
  g_DebugConsole->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timing_GetTimeUs() - start));
}

// --- Per-event lists -------------------------------------------------------------------------

constexpr int32_t kListSubtypes = 256;
std::vector<int32_t> s_Lists[EVENT_TYPE_COUNT][kListSubtypes];
int32_t s_ListWalks = 0;    // passes walking a list now
bool s_ListsStale = false;  // a rebuild waits for them
std::unordered_set<uint64_t> s_ColPairs;

// The highest subtype listed for a type, -1 for types not listed.
int32_t ListedUpTo(int32_t type) {
  switch (type) {
    case EVENT_CREATE: case EVENT_DESTROY: case EVENT_PRECREATE: return 0;
    case EVENT_ALARM: return 12;
    case EVENT_STEP: return 16;
    case EVENT_KEYBOARD: case EVENT_MOUSE: case EVENT_OTHER: case EVENT_KEYPRESS: case EVENT_KEYRELEASE:
    case EVENT_GESTURE:
      return 128;
    case EVENT_DRAW: return 77;
    default: return -1;
  }
}

void ClearLists() {
  for (auto& row : s_Lists)
    for (auto& cell : row) std::vector<int32_t>().swap(cell);
}

// Instance iteration helpers.
int32_t IndexOf(const KXObjectBase* instance) {
  return g_RoomSeam && g_RoomSeam->objectIndex ? g_RoomSeam->objectIndex(instance) : -1;
}

}  // namespace

// --- CEvent maps and lists -----------------------------------------------------------------

void InstanceList::Append(KXObjectBase* instance) {
  auto* node = static_cast<InstanceListNode*>(VN_ALLOC_CLEAR(sizeof(InstanceListNode)));
  if (!node) return;
  node->instance = instance;
  node->prev = last;
  if (last) last->next = node;
  else first = node;
  last = node;
  ++count;
}

bool InstanceList::Remove(KXObjectBase* instance) {
  for (InstanceListNode* n = first; n; n = n->next) {
    if (n->instance != instance) continue;
    if (n->prev) n->prev->next = n->next;
    else first = n->next;
    if (n->next) n->next->prev = n->prev;
    else last = n->prev;
    VN_FREE(n);
    --count;
    return true;
  }
  return false;
}

void InstanceList::Clear() {
  for (InstanceListNode* n = first; n;) {
    InstanceListNode* following = n->next;
    VN_FREE(n);
    n = following;
  }
  first = last = nullptr;
  count = 0;
}

CObjectDef::CObjectDef() {
  children = IntHashMap_Create(4);
  events = PtrHashMap_Create(8);
}

CObjectDef::~CObjectDef() {
  // Inherited entries may point at events already deleted with their owner: only the own
  // list is looked at.
  for (CEvent* e : ownEvents) delete e;
  PtrHashMap_Delete(events);
  IntHashMap_Delete(children);
  VN_FREE(name);
  VN_FREE(shapePoints);
  instances.Clear();
  instancesWithDescendants.Clear();
}

CEvent* CObjectDef::FindEventInMap(int32_t type, int32_t subtype) const {
  return FindKey(events, Event_Key(type, subtype));
}

void CObjectDef::RebuildEventTable() {
  uint32_t size[EVENT_TYPE_COUNT] = {};
  ForEachEvent(events, [&](uint64_t key, CEvent*) {
    const uint64_t type = key >> 32;
    const uint64_t subtype = key & 0xFFFFFFFFu;
    if (type < EVENT_TYPE_COUNT && subtype < kDenseSubtypes)
      size[type] = std::max(size[type], static_cast<uint32_t>(subtype) + 1);
  });
  uint32_t total = 0;
  for (int32_t t = 0; t < EVENT_TYPE_COUNT; ++t) {
    eventRowStart[t] = total;
    eventRowSize[t] = size[t];
    total += size[t];
  }
  eventTable.assign(total, nullptr);
  ForEachEvent(events, [&](uint64_t key, CEvent* e) {
    const uint64_t type = key >> 32;
    const uint64_t subtype = key & 0xFFFFFFFFu;
    if (type < EVENT_TYPE_COUNT && subtype < kDenseSubtypes) eventTable[eventRowStart[type] + subtype] = e;
  });
  eventTableStale = false;
}

CEvent* CObjectDef::FindOwnEvent(int32_t type, int32_t subtype) const {
  CEvent* e = FindEvent(type, subtype);
  return e && e->objectIndex == objectIndex ? e : nullptr;
}

void CObjectDef::SetEvent(uint64_t key, CEvent* event) {
  PtrHashMap_Insert(events, key, Hash_Key64(key), event);
  eventTableStale = true;
}

void CObjectDef::AddOwnEvent(uint64_t key, CEvent* event) {
  CEvent* old = FindKey(events, key);
  SetEvent(key, event);
  ownEvents.push_back(event);
  auto owned = std::find(ownEvents.begin(), ownEvents.end(), old);
  if (!old || owned == ownEvents.end()) return;
  bool stillFiled = false;
  ForEachEvent(events, [&](uint64_t, CEvent* e) { stillFiled = stillFiled || e == old; });
  if (stillFiled) return;
  ownEvents.erase(owned);
  delete old;
}

void CObjectDef::RemoveInheritedEvents() {
  std::vector<uint64_t> keys;
  ForEachEvent(events, [&](uint64_t key, CEvent* e) {
    if (e->objectIndex != objectIndex) keys.push_back(key);
  });
  for (uint64_t key : keys) PtrHashMap_Remove(events, key, Hash_Key64(key));
  if (!keys.empty()) eventTableStale = true;
}

void CObjectDef::InheritEvents() {
  for (const CObjectDef* a = parent; a; a = a->parent)
    ForEachEvent(a->events, [&](uint64_t key, CEvent* e) {
      if (!FindKey(events, key)) SetEvent(key, e);
    });
}

void CObjectDef::MergeCollisionEvents() {
  // Ancestors first, from the top: a loop here instead of recursion, chains may be long.
  std::vector<CObjectDef*> chain;
  for (CObjectDef* d = this; d && !(d->flags & OBJECT_FLAG_COLLISIONS_MERGED); d = d->parent) chain.push_back(d);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) MergeOne(*it);
}

// --- Table -----------------------------------------------------------------------------------

void Object_InitTable() {
  Object_FreeAll();
  MakeTable();
  s_Count = 0;
  s_Internal = -1;
}

bool Object_Load(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize,
                 uint32_t version) {
  Object_InitTable();
  g_ObjectSomeManaged = false;
  const ChunkView chunk = ChunkView::Of(image, imageSize, payloadOffset, payloadSize);
  uint32_t count = 0;
  bool ok = true;
  if (chunk.end - chunk.begin < 4) {
    ok = payloadSize == 0 || Refuse("the object list is cut off");
  } else if (!chunk.PointerList(chunk.begin, &count) || count > uint32_t{INT32_MAX}) {
    ok = Refuse("the object list runs past the chunk");
  }
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint32_t at;
    chunk.U32(uint64_t{chunk.begin} + 4 + uint64_t{i} * 4, &at);
    if (at == 0) continue;
    auto* def = new CObjectDef();
    def->objectIndex = static_cast<int32_t>(i);
    if (!ReadRecord(chunk, at, version, def)) {
      delete def;
      ok = false;
      break;
    }
    Insert(static_cast<int32_t>(i), def);
  }
  if (!ok) {
    Object_InitTable();
    return false;
  }
  s_Count = static_cast<int32_t>(count);
  Prepare();
  s_Internal = Object_CreateInternal();
  return true;
}

int32_t Object_CreateInternal() {
  MakeTable();
  const int32_t index = s_Count;
  auto* def = new CObjectDef();
  char text[48];
  std::snprintf(text, sizeof text, "__KXInternalObject__%d", index);
  def->name = CopyText(text);
  Insert(index, def);
  ++s_Count;
  return index;
}

bool Object_Delete(int32_t index) {
  if (!s_TableMade) return true;
  HashChainNode* node = HashChain_FindNode(&s_Table, index);
  if (!node) return true;
  auto* def = static_cast<CObjectDef*>(node->value);
  HashChain_Remove(&s_Table, node);
  if (static_cast<size_t>(index) < s_ByIndex.size()) s_ByIndex[static_cast<size_t>(index)] = nullptr;
  if (!def) return true;
  if (index == s_Internal) s_Internal = -1;
  // Nothing may keep pointing at the definition or at the events it declared.
  ForEachChild(def, [](CObjectDef* c) { c->parent = nullptr; });
  if (def->parent) IntHashMap_Remove(def->parent->children, index);
  ForEachDef([&](CObjectDef* d) {
    std::vector<uint64_t> keys;
    ForEachEvent(d->events, [&](uint64_t key, CEvent* e) {
      if (e->objectIndex == index) keys.push_back(key);
    });
    for (uint64_t key : keys) PtrHashMap_Remove(d->events, key, Hash_Key64(key));
    if (!keys.empty()) d->RebuildEventTable();
  });
  delete def;
  return true;
}

void Object_FreeAll() {
  ObjectLists_Free();
  if (!s_TableMade) return;
  if (s_Internal >= 0) {
    HashChainNode* node = HashChain_FindNode(&s_Table, s_Internal);
    if (node) {
      delete static_cast<CObjectDef*>(node->value);
      HashChain_Remove(&s_Table, node);
    }
  }
  HashChain_ClearOwned(&s_Table, HashChain_DeleteValue<CObjectDef>);
  HashChain_Free(&s_Table);
  std::vector<CObjectDef*>().swap(s_ByIndex);
  s_TableMade = false;
  s_Count = 0;
  s_Internal = -1;
}

CObjectDef* Object_FindByIndex(int32_t index) {
  if (!s_TableMade || index < 0) return nullptr;
  return static_cast<size_t>(index) < s_ByIndex.size() ? s_ByIndex[static_cast<size_t>(index)] : nullptr;
}

bool Object_Exists(int32_t index) { return Object_FindByIndex(index) != nullptr; }

const char* Object_GetName(int32_t index) {
  const CObjectDef* def = Object_FindByIndex(index);
  if (!def) return "<undefined>";
  return def->name ? def->name : "";
}

int32_t Object_FindByName(const char* name) {
  int32_t found = -1;
  if (!name) return -1;
  ForEachDef([&](CObjectDef* def) {
    if (found < 0 && def->name && std::strcmp(def->name, name) == 0) found = def->objectIndex;
  });
  return found;
}

int32_t Object_Count() { return s_Count; }
int32_t Object_InternalIndex() { return s_Internal; }

// Links exist only between objects 0..99999 and never form a loop, so walks follow them.
bool Object_IsChildOf(const CObjectDef* def, int32_t index) {
  if (!def) return false;
  for (const CObjectDef* a = def->parent; a; a = a->parent)
    if (a->objectIndex == index) return true;
  return false;
}

bool Object_HasEvent(const CObjectDef* def, int32_t type, int32_t subtype) {
  return def && def->FindEvent(type, subtype) != nullptr;
}

bool Object_SetParent(int32_t index, int32_t parentIndex) {
  CObjectDef* def = Object_FindByIndex(index);
  if (!def) return false;
  CObjectDef* parent = nullptr;
  if (parentIndex >= 0) {
    parent = parentIndex <= kMaxParentIndex ? Object_FindByIndex(parentIndex) : nullptr;
    if (!parent) return false;
    if (parent == def || Object_IsChildOf(parent, index)) {
      g_ErrorConsole->Output("Object %d: parent %d refused, it would make the object its own ancestor\n", index,
                             parentIndex);
      return false;
    }
  } else if (parentIndex != -1) {
    return false;
  }
  // The live instances of the object and its descendants leave the old ancestors' lists and
  // join the new ones', so no list keeps an instance its object no longer descends to.
  std::vector<KXObjectBase*> live;
  for (InstanceListNode* n = def->instancesWithDescendants.first; n; n = n->next) live.push_back(n->instance);
  for (CObjectDef* d = def->parent; d; d = d->parent)
    for (KXObjectBase* in : live) d->instancesWithDescendants.Remove(in);
  if (def->parent) IntHashMap_Remove(def->parent->children, index);
  def->parent = parent;
  def->parentIndex = parentIndex;
  if (parent) IntHashMap_Insert(parent->children, index, def);
  for (CObjectDef* d = parent; d; d = d->parent)
    for (KXObjectBase* in : live) d->instancesWithDescendants.Append(in);
  def->RemoveInheritedEvents();
  def->InheritEvents();
  def->RebuildEventTable();
  if (s_ListWalks > 0) {
    s_ListsStale = true;  // a pass is walking them
  } else {
    ObjectLists_Build();
  }
  return true;
}

ObjectListsWalk::ObjectListsWalk() { ++s_ListWalks; }

ObjectListsWalk::~ObjectListsWalk() {
  if (--s_ListWalks == 0 && s_ListsStale) ObjectLists_Build();
}

// --- Instance lists --------------------------------------------------------------------------

void Object_AddInstance(CObjectDef* def, KXObjectBase* instance) {
  if (!def) return;
  def->instances.Append(instance);
  for (CObjectDef* d = def; d; d = d->parent) d->instancesWithDescendants.Append(instance);
}

void Object_RemoveInstance(CObjectDef* def, KXObjectBase* instance) {
  if (!def) return;
  def->instances.Remove(instance);
  for (CObjectDef* d = def; d; d = d->parent) d->instancesWithDescendants.Remove(instance);
}

void Object_ClearInstanceLists() {
  ForEachDef([](CObjectDef* def) {
    def->instances.Clear();
    def->instancesWithDescendants.Clear();
  });
}

void Object_MarkInCollisionTree(CObjectDef* def) {
  std::vector<CObjectDef*> pending{def};
  while (!pending.empty()) {
    CObjectDef* d = pending.back();
    pending.pop_back();
    if (!d || (d->flags & (OBJECT_FLAG_COLLISION_EVENT | OBJECT_FLAG_IN_TREE))) continue;
    d->flags |= OBJECT_FLAG_IN_TREE;
    ForEachChild(d, [&](CObjectDef* c) { pending.push_back(c); });
  }
}

// --- Per-event lists -------------------------------------------------------------------------

void ObjectLists_Build() {
  s_ListsStale = false;
  ClearLists();
  for (int32_t i = 0; i < s_Count; ++i) {
    const CObjectDef* def = Object_FindByIndex(i);
    if (!def) continue;
    // Keys sorted by type and subtype would not change the cells: each cell gets i once.
    ForEachEvent(def->events, [&](uint64_t key, CEvent*) {
      const uint64_t type = key >> 32;
      const uint64_t subtype = key & 0xFFFFFFFFu;
      if (type >= EVENT_TYPE_COUNT) return;
      const int32_t upTo = ListedUpTo(static_cast<int32_t>(type));
      if (upTo < 0 || subtype > static_cast<uint64_t>(upTo)) return;
      s_Lists[type][subtype].push_back(i);
    });
  }
  CreateColPairs();
}

void ObjectLists_Free() {
  ClearLists();
  std::unordered_set<uint64_t>().swap(s_ColPairs);
}

const int32_t* ObjectLists_Get(int32_t type, int32_t subtype, int32_t* count) {
  *count = 0;
  if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype >= kListSubtypes) return nullptr;
  const std::vector<int32_t>& cell = s_Lists[type][subtype];
  *count = static_cast<int32_t>(cell.size());
  return cell.empty() ? nullptr : cell.data();
}

void CreateColPairs() {
  const int64_t start = Timing_GetTimeUs();
  bool physics = false;
  ForEachDef([&](CObjectDef* def) { physics = physics || def->usesPhysics; });
  const bool pairs = g_ObjectSomeManaged || physics || ((Data_GetHeader().featureBits >> 57) & 1);
  s_ColPairs.clear();
  int32_t withEvents = 0;
  ForEachDef([&](CObjectDef* def) {
    bool any = false;
    ForEachEvent(def->events, [&](uint64_t key, CEvent*) {
      if ((key >> 32) != EVENT_COLLISION) return;
      any = true;
      def->flags |= OBJECT_FLAG_COLLISION_EVENT;
      const int32_t j = static_cast<int32_t>(static_cast<uint32_t>(key));
      CObjectDef* other = Object_FindByIndex(j);
      if (!other) return;
      other->flags |= OBJECT_FLAG_COLLISION_EVENT;
      if (!pairs) return;
      const int32_t i = def->objectIndex;
      const uint64_t lo = static_cast<uint32_t>(i < j ? i : j);
      const uint64_t hi = static_cast<uint32_t>(i < j ? j : i);
      s_ColPairs.insert(lo << 32 | hi);
    });
    if (any) ++withEvents;
  });
  if (!pairs) return;
  const int64_t us = Timing_GetTimeUs() - start;
  g_DebugConsole->Output(
      "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size %d\n",
      static_cast<double>(us) / 1e6, static_cast<long long>(us), s_Count, 0, withEvents, 0,
      static_cast<int32_t>(s_ColPairs.size()));
}

std::vector<std::pair<int32_t, int32_t>> ColPairs_List() {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  pairs.reserve(s_ColPairs.size());
  for (const uint64_t key : s_ColPairs)
    pairs.emplace_back(static_cast<int32_t>(static_cast<uint32_t>(key >> 32)), static_cast<int32_t>(static_cast<uint32_t>(key)));
  std::sort(pairs.begin(), pairs.end());  // a set's order is no order to depend on
  return pairs;
}

bool ColPairs_Contains(int32_t a, int32_t b) {
  const uint64_t lo = static_cast<uint32_t>(a < b ? a : b);
  const uint64_t hi = static_cast<uint32_t>(a < b ? b : a);
  return s_ColPairs.count(lo << 32 | hi) != 0;
}

int32_t ColPairs_Count() { return static_cast<int32_t>(s_ColPairs.size()); }

// --- Instance iteration ----------------------------------------------------------------------

bool Object_InstanceBelongs(const KXObjectBase* instance, int32_t index) {
  const int32_t own = IndexOf(instance);
  if (own == index) return own >= 0;
  return Object_IsChildOf(Object_FindByIndex(own), index);
}

void InstanceIterator_Init(InstanceIterator* it, int32_t target, KXObjectBase* self, KXObjectBase* other,
                           bool includeInactive) {
  *it = InstanceIterator{target, self, other, includeInactive, 0, nullptr, 0, nullptr, false};
  if (target == TARGET_SELF) {
    it->cursor = self;
  } else if (target == TARGET_OTHER) {
    it->cursor = other;
  } else if (target == TARGET_GLOBAL) {
    it->cursor = g_GlobalObject;
  } else if (target == TARGET_ALL) {
    const bool room = g_RoomSeam && g_RoomSeam->hasRoom && g_RoomSeam->hasRoom();
    it->cursor = room ? g_RoomSeam->listFirst(ROOM_LIST_ACTIVE) : nullptr;
  } else if (target >= 0 && target <= kMaxParentIndex) {
    const CObjectDef* def = Object_FindByIndex(target);
    if (!def) {
      it->done = true;
      return;
    }
    it->node = def->instancesWithDescendants.first;
  } else if (target >= 100000) {
    it->cursor = g_InstanceSeam && g_InstanceSeam->findById ? g_InstanceSeam->findById(target) : nullptr;
  }
  if (!it->cursor && (target < 0 || target >= 100000)) it->done = true;
}

namespace {

// Moves an object target's position to the next member, across phases; null at the end.
KXObjectBase* SeekObjectMember(InstanceIterator* it) {
  const RoomSeam* seam = g_RoomSeam;
  for (;;) {
    switch (it->phase) {
      case 0:
        if (it->node) return it->node->instance;
        it->phase = 1;
        it->position = 0;
        break;
      case 1:
      case 2: {
        const RoomPendingArray which = it->phase == 1 ? ROOM_PENDING_OBJECT_CHANGES : ROOM_PENDING_ACTIVATIONS;
        const int32_t n = seam && seam->pendingCount ? seam->pendingCount(which) : 0;
        for (; it->position < n; ++it->position) {
          KXObjectBase* inst = seam->pendingAt(which, it->position);
          if (!inst || !Object_InstanceBelongs(inst, it->target)) continue;
          if (it->phase == 2 && !(seam->onInactiveList && seam->onInactiveList(inst))) continue;
          return inst;
        }
        it->phase += 1;
        it->position = 0;
        if (it->phase == 3) {
          const bool room = it->includeInactive && seam && seam->hasRoom && seam->hasRoom();
          it->cursor = room ? seam->listFirst(ROOM_LIST_INACTIVE) : nullptr;
        }
        break;
      }
      case 3:
        for (; it->cursor; it->cursor = seam->listNext(ROOM_LIST_INACTIVE, it->cursor))
          if (Object_InstanceBelongs(it->cursor, it->target)) return it->cursor;
        it->phase = 4;
        break;
      default:
        it->done = true;
        return nullptr;
    }
  }
}

}  // namespace

KXObjectBase* InstanceIterator_Current(InstanceIterator* it) {
  if (it->done) return nullptr;
  if (it->target >= 0 && it->target <= kMaxParentIndex) return SeekObjectMember(it);
  return it->cursor;
}

void InstanceIterator_Next(InstanceIterator* it) {
  if (it->done) return;
  if (it->target >= 0 && it->target <= kMaxParentIndex) {
    if (!SeekObjectMember(it)) return;
    if (it->phase == 0) it->node = it->node->next;
    else if (it->phase == 3) it->cursor = g_RoomSeam->listNext(ROOM_LIST_INACTIVE, it->cursor);
    else ++it->position;
    return;
  }
  if (it->target == TARGET_ALL && it->cursor) {
    it->cursor = g_RoomSeam->listNext(ROOM_LIST_ACTIVE, it->cursor);
    if (!it->cursor) it->done = true;
    return;
  }
  it->cursor = nullptr;
  it->done = true;
}
