// KXObjectBase: the record every collected script object starts with, its variables,
// allocation, recycling and the current self.
#pragma once
#include <cstdint>

struct RValue;
struct IntHashMap;
struct KXAccessorEntry;
struct GCDeferredList;
class CWeakRef;

// objectKind values.
enum KXObjectKind : int32_t {
  OBJECT_KIND_STRUCT = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_PROPERTY_PAIR = 2,
  OBJECT_KIND_METHOD = 3,
  OBJECT_KIND_ACCESSOR = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_WEAKREF = 6,
  OBJECT_KIND_CONTAINER = 7,
  OBJECT_KIND_SEQUENCE = 8,
  OBJECT_KIND_SEQUENCE_INSTANCE = 9,
  OBJECT_KIND_SEQUENCE_TRACK = 10,
  OBJECT_KIND_ANIMCURVE = 11,
  OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
  OBJECT_KIND_CURVE_POINT = 13,
  OBJECT_KIND_KEYFRAME_STORE = 14,
  OBJECT_KIND_KEYFRAME = 15,
  OBJECT_KIND_TRACK_KEY = 16,
  OBJECT_KIND_SEQUENCE_EVALUATION = 18,
  OBJECT_KIND_NINESLICE = 20,
  OBJECT_KIND_FILTER_HOST = 21,
  OBJECT_KIND_EFFECT_INSTANCE = 22,
  OBJECT_KIND_SKELETON_SKIN = 23,
  OBJECT_KIND_AUDIO_BUS = 24,
  OBJECT_KIND_AUDIO_EFFECT = 25,
};
constexpr int32_t OBJECT_KIND_COUNT = 26;

// objFlags bits.
constexpr int32_t OBJFLAG_ACCEPTS_MEMBERS = 0x1;
constexpr int32_t OBJFLAG_DISPOSED = 0x2;
constexpr int32_t OBJFLAG_CONSTRUCTOR = 0x4;
constexpr int32_t OBJFLAG_QUEUED = 0x10;
// Its PreFree has run: a destructor that repeats PreFree's clean-up skips it.
constexpr int32_t OBJFLAG_PREFREED = 0x20;
// Its "dispose" member has been looked up (and called when a method) for this free.
constexpr int32_t OBJFLAG_DISPOSE_MEMBER_CALLED = 0x40;

class CInstanceBase {
 public:
  virtual ~CInstanceBase();
  virtual RValue* GetVariable(int32_t id) = 0;
  virtual RValue* GetOwnVariable(int32_t id) = 0;
  RValue* slots = nullptr;  // direct variable slots, or null when variables live in the map
};

using KXPropertyHook = void (*)();

class KXObjectBase : public CInstanceBase {
 public:
  KXObjectBase(int32_t slotCount, int32_t newVariableKind);
  ~KXObjectBase() override;  // Destroy
  KXObjectBase(const KXObjectBase&) = delete;
  KXObjectBase& operator=(const KXObjectBase&) = delete;

  // Own variable, else the first prototype's, else a new own cell; a variable holding a
  // property accessor reads as its getter's result (a temporary in the scratch arena).
  RValue* GetVariable(int32_t id) override;
  // Own variable, made with newVariableKind when missing.
  RValue* GetOwnVariable(int32_t id) override;
  // Marks the object (unless refused) and queues what it refers to; false when refused or
  // already marked. Subclasses queue their own children after the base.
  virtual bool Mark(uint32_t* bitmap, int32_t bitCount);
  virtual bool MarkThisOnly(uint32_t* bitmap, int32_t bitCount);
  // MarkThisOnly on the prototype and on every object or accessor held in the variables.
  virtual void MarkChildren(uint32_t* bitmap, int32_t bitCount);
  // PreFree, then ClearVariables; subclasses that are not recycled delete themselves.
  virtual void Free(bool keepSmallMap);
  // The collector thread's free: ClearVariables, handing strings and arrays to the list.
  // It runs off the main thread after PreFree: whatever touches main-thread structures
  // belongs in PreFree, or goes to the list as a main-thread task (GCDeferredList_AddTask).
  virtual void FreeForGeneration(int32_t flag, GCDeferredList* deferred);
  // Detaches every weak reference to this object; sets OBJFLAG_PREFREED.
  virtual void PreFree();
  // The "@@Dispose@@" member when it holds an object, while the game runs; else null.
  virtual RValue* GetDisposeMethod();

  // Direct slot id, else the hashed cell of id (made when missing).
  RValue* GetVariableSlot(int32_t id);
  RValue* FindHashedVariable(int32_t id);  // never creates
  bool HasMember(const char* name);
  void ClearVariables(bool keepSmallMap, GCDeferredList* deferred);
  void Destroy();

  // Native members; each does nothing unless the object accepts members.
  void AddString(const char* name, const char* text, uint32_t flags);
  void AddRValue(const char* name, const RValue* value, uint32_t flags);
  void AddInt(const char* name, int32_t value, uint32_t flags);
  void AddReal(const char* name, double value, uint32_t flags);
  void AddObject(const char* name, KXObjectBase* object, uint32_t flags);
  void AddPtr(const char* name, void* pointer, uint32_t flags);
  void AddInt64(const char* name, int64_t value, uint32_t flags);
  void AddBool(const char* name, bool value, uint32_t flags);

  static void AddWeakRef(KXObjectBase* target, CWeakRef* weakRef);
  // Gives object the class name and the prototype kept in *prototypeCell; the first call
  // makes that prototype: a struct of class prototypeClass with one property accessor member
  // per table entry, kept alive by the root container.
  static void InitAccessorPrototype(KXObjectBase* object, KXObjectBase** prototypeCell,
                                    const char* className, const char* prototypeClass,
                                    const KXAccessorEntry* table, int count);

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

 private:
  RValue* SetMemberSlot(const char* name, uint32_t flags);
};

// A plain object of the given kind, from its kind's recycle list when one waits there,
// registered with the collector. makeSlots gives it direct slots instead of a map.
KXObjectBase* KXObjectBase_Alloc(int32_t slotCount, int32_t newVariableKind, int32_t objectKind,
                                 bool makeSlots);
// Registers a freshly constructed object with the collector and sets its kind.
void KXObjectBase_Register(KXObjectBase* object, int32_t objectKind);
// Deletes every object waiting on a recycle list.
void KXObjectBase_DeleteRecycled();
// Deletes at most `most` of them, in list order; the number deleted (0 once the lists are empty).
int32_t KXObjectBase_DeleteRecycledSome(int32_t most);
// Puts a chain of freed objects of one recycled kind (linked head to tail through next and
// previous) in front of that kind's recycle list.
void KXObjectBase_RecycleChain(int32_t objectKind, KXObjectBase* head, KXObjectBase* tail);
int32_t KXObjectBase_RecycledCount(int32_t objectKind);

// The one path by which an object is freed on the main thread: its table slot is returned,
// a plain struct's "dispose" method runs, then it is recycled (kinds 0, 2, 4) or deleted.
// An exception from the "dispose" method is passed on once the object has been freed.
void GC_FreeObject(KXObjectBase* object, bool keepSmallMap);
// What GC_FreeObject calls first: a plain struct's "dispose" method, with the struct as self
// and other, result discarded. At most once per free: GC_FreeObject skips it when it ran.
void GC_CallDisposeMember(KXObjectBase* object);

RValue* Variable_GetOrAddByName(KXObjectBase* object, const char* name);
RValue* Variable_GetByName(KXObjectBase* object, const char* name);  // null when unnamed

// The object on whose behalf script code runs; arrays it creates, copies or releases
// without an owner become its own. Null outside script code.
extern KXObjectBase* g_CurrentSelf;
