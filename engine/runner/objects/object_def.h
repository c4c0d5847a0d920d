// Object definitions: the object table, the OBJT reader, parents and inherited events, collision
// event expansion, the per-event object lists, instance lists and instance iteration.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

class CCode;
class KXObjectBase;
struct IntHashMap;
struct PtrHashMap;

// Event types of the data file.
enum EventType : int32_t {
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_CLEANUP = 12,
  EVENT_GESTURE = 13,
  EVENT_PRECREATE = 14,
};
constexpr int32_t EVENT_TYPE_COUNT = 15;

inline uint64_t Event_Key(int32_t type, int32_t subtype) {
  return uint64_t{static_cast<uint32_t>(type)} << 32 | static_cast<uint32_t>(subtype);
}

// Definition flags.
constexpr uint32_t OBJECT_FLAG_SOLID = 0x1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_FLAG_COLLISION_EVENT = 0x8;
constexpr uint32_t OBJECT_FLAG_MAY_USE_TREE = 0x10;
constexpr uint32_t OBJECT_FLAG_IN_TREE = 0x20;
constexpr uint32_t OBJECT_FLAG_COLLISIONS_MERGED = 0x40;
constexpr uint32_t OBJECT_FLAG_MANAGED = 0x80;

// One event of an object: its compiled code and the object that declared it. Owned by the
// declaring definition; the code record belongs to the code list.
class CEvent {
 public:
  CEvent(CCode* eventCode, int32_t declaringObject) : code(eventCode), objectIndex(declaringObject) {}
  // Runs the code with self and other; the result is dropped.
  void Execute(KXObjectBase* self, KXObjectBase* other);

  CCode* code;
  int32_t objectIndex;
};

// A list of instances that does not own them.
struct InstanceListNode {
  InstanceListNode* next;
  InstanceListNode* prev;
  KXObjectBase* instance;
};
struct InstanceList {
  InstanceListNode* first = nullptr;
  InstanceListNode* last = nullptr;
  int32_t count = 0;

  void Append(KXObjectBase* instance);
  bool Remove(KXObjectBase* instance);  // the first node holding it
  void Clear();
};

class CObjectDef {
 public:
  CObjectDef();
  ~CObjectDef();  // deletes the events it declared
  CObjectDef(const CObjectDef&) = delete;
  CObjectDef& operator=(const CObjectDef&) = delete;

  // The dense table answers while it is current; keys outside it go to the map.
  CEvent* FindEvent(int32_t type, int32_t subtype) const {
    if (!eventTableStale && static_cast<uint32_t>(type) < static_cast<uint32_t>(EVENT_TYPE_COUNT)) {
      const uint32_t s = static_cast<uint32_t>(subtype);
      if (s < eventRowSize[type]) return eventTable[eventRowStart[type] + s];
      if (s < kDenseSubtypes) return nullptr;
    }
    return FindEventInMap(type, subtype);
  }
  CEvent* FindEventInMap(int32_t type, int32_t subtype) const;
  CEvent* FindOwnEvent(int32_t type, int32_t subtype) const;
  // Inserts under key, replacing what was there.
  void SetEvent(uint64_t key, CEvent* event);
  // Inserts an event this object declares and owns; an owned event it replaces is deleted.
  void AddOwnEvent(uint64_t key, CEvent* event);
  void RemoveInheritedEvents();
  void InheritEvents();
  void MergeCollisionEvents();
  // Refills the dense table from the map. Every change to the map marks the table stale
  // (lookups then use the map) until this runs at the end of the change.
  void RebuildEventTable();

  // Subtypes below this of every type are mirrored densely: row t spans subtypes
  // 0..eventRowSize[t]-1, the highest subtype the map holds for t plus one.
  static constexpr uint32_t kDenseSubtypes = 256;

  char* name = nullptr;
  CObjectDef* parent = nullptr;
  IntHashMap* children = nullptr;  // child index -> CObjectDef*
  PtrHashMap* events = nullptr;    // event key -> CEvent*
  float* shapePoints = nullptr;    // pointCount pairs {x, y}
  bool usesPhysics = false;
  bool sensor = false;
  bool awake = true;
  bool kinematic = false;
  int32_t shapeKind = 0;
  int32_t collisionGroup = 0;
  float density = 0.0f;
  float restitution = 0.0f;
  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  float friction = 0.2f;
  int32_t pointCount = 0;
  InstanceList instances;
  InstanceList instancesWithDescendants;
  uint32_t flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_MAY_USE_TREE;
  int32_t spriteIndex = -1;
  int32_t depth = 0;
  int32_t parentIndex = -1;
  int32_t maskIndex = -1;
  int32_t objectIndex = 0;
  std::vector<CEvent*> ownEvents;  // deleted with the definition
  std::vector<CEvent*> eventTable;  // the rows, back to back; null where the map has no key
  uint32_t eventRowStart[EVENT_TYPE_COUNT] = {};
  uint32_t eventRowSize[EVENT_TYPE_COUNT] = {};
  bool eventTableStale = false;
};

// The table.
void Object_InitTable();
// Reads the OBJT payload at payloadOffset of the image (offsets in it count from the image's
// start) for a data file of that bytecode version, prepares the definitions and appends the
// internal object. False, with an empty table, when a record, list or text lies outside the
// chunk or the image, or an event names code outside the compiled functions.
bool Object_Load(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize,
                 uint32_t version);
int32_t Object_CreateInternal();
bool Object_Delete(int32_t index);
void Object_FreeAll();
CObjectDef* Object_FindByIndex(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_FindByName(const char* name);
int32_t Object_Count();          // the next free index
int32_t Object_InternalIndex();  // -1 before loading
bool Object_IsChildOf(const CObjectDef* def, int32_t index);
bool Object_HasEvent(const CObjectDef* def, int32_t type, int32_t subtype);
// Re-parents at run time; refused (false, nothing changes) when parentIndex names no object
// (other than -1 for none) or would make the object its own ancestor.
bool Object_SetParent(int32_t index, int32_t parentIndex);

// Bit 31 of the sprite words read, and whether any object is managed.
extern uint32_t g_ObjectSpriteMarker;
extern bool g_ObjectSomeManaged;

// Instance lists.
void Object_AddInstance(CObjectDef* def, KXObjectBase* instance);
void Object_RemoveInstance(CObjectDef* def, KXObjectBase* instance);
void Object_ClearInstanceLists();
void Object_MarkInCollisionTree(CObjectDef* def);

// Per-event object lists and the collision pair set.
void ObjectLists_Build();
void ObjectLists_Free();
// The objects with that event, in ascending index; null with *count 0 for cells not listed.
const int32_t* ObjectLists_Get(int32_t type, int32_t subtype, int32_t* count);
// Held while a pass walks a list from ObjectLists_Get: a rebuild asked for meanwhile (an object
// re-parented by an event) waits until the last walk ends.
class ObjectListsWalk {
 public:
  ObjectListsWalk();
  ~ObjectListsWalk();
  ObjectListsWalk(const ObjectListsWalk&) = delete;
  ObjectListsWalk& operator=(const ObjectListsWalk&) = delete;
};
void CreateColPairs();
bool ColPairs_Contains(int32_t a, int32_t b);
// Every pair {a, b} with a <= b.
std::vector<std::pair<int32_t, int32_t>> ColPairs_List();
int32_t ColPairs_Count();

// Instance iteration over a target.
struct InstanceIterator {
  int32_t target;
  KXObjectBase* self;
  KXObjectBase* other;
  bool includeInactive;
  int32_t phase;                  // object targets: 0-3; 4 at the end
  InstanceListNode* node;         // phase 0
  int32_t position;               // phases 1 and 2
  KXObjectBase* cursor;           // phase 3, the room walk and single results
  bool done;
};
void InstanceIterator_Init(InstanceIterator* it, int32_t target, KXObjectBase* self, KXObjectBase* other,
                           bool includeInactive);
KXObjectBase* InstanceIterator_Current(InstanceIterator* it);
void InstanceIterator_Next(InstanceIterator* it);
// Whether the instance's object is index or one of its descendants.
bool Object_InstanceBelongs(const KXObjectBase* instance, int32_t index);
