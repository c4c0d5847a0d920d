// GCObjectContainer: a collected object that holds a set of other objects alive.
#pragma once
#include "engine/core/object.h"

struct PtrHashMap;

class GCObjectContainer : public KXObjectBase {
 public:
  GCObjectContainer();
  ~GCObjectContainer() override;  // frees the member set, not the members

  bool Mark(uint32_t* bitmap, int32_t bitCount) override;  // also queues every member
  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  PtrHashMap* members;  // keyed and valued by object pointer (Hash_ObjectPointer)
};
