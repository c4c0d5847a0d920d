// Instances made, destroyed, changed into another object, deactivated and activated in the
// current room, with the counts and lookups that see pending changes consistently.
#pragma once
#include <cstdint>

class CInstance;
class KXObjectBase;

// Null without a current room, or (raised) for a missing object.
CInstance* Instance_CreateDepth(int32_t object, float x, float y, float depth, KXObjectBase* sequenceInstance,
                                KXObjectBase* createStruct);
// On the layer of that id: null (after a console line) when the room has none.
CInstance* Instance_CreateOnLayer(int32_t object, float x, float y, int32_t layerId, KXObjectBase* sequenceInstance,
                                  KXObjectBase* createStruct);
// On the layer of that name (any case): null, raised, when the room has none.
CInstance* Instance_CreateOnNamedLayer(int32_t object, float x, float y, const char* layer,
                                       KXObjectBase* sequenceInstance, KXObjectBase* createStruct);
void Instance_ApplyCreateStruct(CInstance* instance, KXObjectBase* createStruct);
// instance_copy: the copy, or null without a current room.
CInstance* Instance_Copy(CInstance* self, bool runEvents);

void Instance_Destroy(KXObjectBase* self, KXObjectBase* other, int32_t target, bool runDestroyEvent,
                      bool neverDefer);
void Instance_DestroyWithEvents(KXObjectBase* instance);
void Instance_DestroyAtPosition(float x, float y);

// The object change itself: listed under the new object at the next pending-change pass.
void Instance_ChangeObject(CInstance* instance, int32_t object);
void Instance_Change(KXObjectBase* instance, int32_t object, bool runEvents);
void Instance_ChangeAtPosition(float x, float y, int32_t object, bool runEvents);
// The pending-change pass's share: moves changed instances to their new objects' lists, and
// lets the current room move activated and deactivated instances between its lists.
void Instance_ApplyPendingChanges();

// The cached lists. With a visitor the instances are visited instead and the cache is left as
// it was; without one the (rebuilt when dirty) list is answered.
using InstanceListVisitFn = void (*)(CInstance* instance, void* context);
struct InstanceArray {
  CInstance** items;
  int32_t count;
};
InstanceArray Instance_GetActiveList(InstanceListVisitFn visit, void* context);
InstanceArray Instance_GetDeactivatedList(InstanceListVisitFn visit, void* context);

void Instance_DeactivateAll(KXObjectBase* self, bool notMe);
void Instance_DeactivateObject(KXObjectBase* self, KXObjectBase* other, int32_t target);
void Instance_DeactivateRegion(KXObjectBase* self, float left, float top, float width, float height, bool inside,
                               bool notMe);
void Instance_ActivateAll();
void Instance_ActivateObject(KXObjectBase* self, KXObjectBase* other, int32_t target);
void Instance_ActivateRegion(float left, float top, float width, float height, bool inside);

int32_t Instance_Number(int32_t target);
int32_t Instance_Exists(KXObjectBase* self, KXObjectBase* other, int32_t target);
// instance_find: the nth live instance of the target, null when there are fewer.
KXObjectBase* Instance_Find(KXObjectBase* self, KXObjectBase* other, int32_t target, int32_t n);
// Frees the cached arrays.
void Instance_FreeCachedLists();
