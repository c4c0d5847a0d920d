// KXObjectBase: the record every collected script object starts with, and the current self.
#pragma once
#include <cstdint>

struct RValue;
struct IntHashMap;
class CWeakRef;

// objectKind values the value layer tells apart.
enum KXObjectKind : int32_t {
  OBJECT_KIND_STRUCT = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_PROPERTY_PAIR = 2,
  OBJECT_KIND_METHOD = 3,
  OBJECT_KIND_ACCESSOR = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_WEAKREF = 6,
  OBJECT_KIND_CONTAINER = 7,
};

// objFlags bits.
constexpr int32_t OBJFLAG_ACCEPTS_MEMBERS = 0x1;

class CInstanceBase {
 public:
  virtual ~CInstanceBase();
  RValue* slots = nullptr;  // direct variable slots, or null when variables live in the map
};

using KXPropertyHook = void (*)();

class KXObjectBase : public CInstanceBase {
 public:
  KXObjectBase(int32_t slotCount, int32_t newVariableKind);
  ~KXObjectBase() override;
  KXObjectBase(const KXObjectBase&) = delete;
  KXObjectBase& operator=(const KXObjectBase&) = delete;

  KXObjectBase* next = nullptr;      // per-kind recycle list
  KXObjectBase* previous = nullptr;
  KXObjectBase* prototype = nullptr;
  const char* className = nullptr;
  KXPropertyHook getOwnPropertyHook = nullptr;
  KXPropertyHook deletePropertyHook = nullptr;
  KXPropertyHook definePropertyHook = nullptr;
  IntHashMap* variables = nullptr;   // variables by id when there are no direct slots
  CWeakRef** weakRefs = nullptr;
  uint32_t weakRefCount = 0;
  int32_t slotCount = 0;
  int32_t objFlags = OBJFLAG_ACCEPTS_MEMBERS;
  int32_t slotCapacity = 0;
  uint32_t markEpoch = 0;
  int32_t generation = 0;
  uint32_t birthEpoch = 0;
  int32_t gcSlot = -1;
  int32_t objectKind = OBJECT_KIND_STRUCT;
  int32_t newVariableKind = 0;
};

// The object on whose behalf script code runs; arrays it creates, copies or releases
// without an owner become its own. Null outside script code.
extern KXObjectBase* g_CurrentSelf;
