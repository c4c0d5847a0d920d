// The base of every sequence object: a collected script object with change stamps, by which
// cached data (curve samples, parameter caches) learns that something below it changed.
#pragma once
#include <cstdint>

#include "engine/core/object.h"

// The change counter: starts at 1 and only ever grows; every stamp handed out is below it.
int32_t SequenceChange_Counter();

class CSequenceBaseClass : public KXObjectBase {
 public:
  // Registers the object with the collector under objectKind and takes its first stamp.
  CSequenceBaseClass(int32_t objectKind, const char* className);

  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  // Brings changeStamp up to date from the children; nothing by default.
  virtual void RefreshCache() {}
  // Refreshes at most once per counter value, then answers whether stamp < changeStamp.
  bool IsChangedSince(int32_t stamp);
  // changeStamp = counter, counter + 1; returns the new counter.
  int32_t MarkChanged();

  int32_t changeStamp = 0;
  int32_t refreshStamp = 0;
};

// Queues a held sequence object for marking (null is fine).
void Sequence_QueueMark(KXObjectBase* object);
