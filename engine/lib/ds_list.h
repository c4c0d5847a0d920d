// CDS_List: the script list, a growable array of values addressed by position, and the
// native list functions other subsystems call.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"

class DS_GCProxy;

class CDS_List {
 public:
  CDS_List() = default;
  virtual ~CDS_List();  // clears (with the nested destroy), frees the storage
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  // Each stores a counted copy of value with its whole kind word. The growing ones refuse,
  // through Error_Raise, a size the storage cannot reach, and change nothing then.
  void Add(const RValue* value);
  void Insert(int32_t index, const RValue* value);  // nothing outside 0..count
  void Delete(int32_t index);                       // nothing outside 0..count-1
  void Replace(int32_t index, const RValue* value); // nothing outside 0..count-1
  // index < 0 raises "DS_LIST index is negative (%d)\n"; past the end, count grows to
  // index + 1. old, when given, receives a copy of the item as it was (overwritten, not
  // released).
  void Set(int32_t index, const RValue* value, RValue* old);
  int32_t FindIndex(const RValue* value) const;  // first equal item at the container precision, or -1
  RValue* GetItem(int32_t index);                // null outside 0..count-1
  void Clear();                                  // nested destroy of every item; storage stays
  void CopyFrom(const CDS_List* source);         // marks copied whole: nested containers are shared
  // Unstable order of equal items; safe for comparisons that are not consistent (undefined
  // counts as less on either side), and an exception from a comparison leaves the list as
  // it was.
  void Sort(bool ascending);
  void Shuffle();  // count x 8 swaps of two random positions
  bool IsEmpty() const { return count == 0; }
  int32_t Count() const { return count; }
  void MarkValues() const;  // queues items 0..count-1 for the collector
  // The text form: a new text (free with MemoryManager_Free), and the read that replaces the
  // contents; false for a text that is not this kind's (then nothing changed) or that was
  // refused part way (then the container is left empty).
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t count = 0;
  int32_t capacity = 0;
  RValue* items = nullptr;  // capacity long; storage obtained by growing reads as real 0
  DS_GCProxy* proxy = nullptr;

 private:
  bool GrowTo(int64_t newCapacity);
  void Store(RValue* slot, const RValue* value, bool releaseOld);
};

// The list at index of the list table, or null with "Data structure with index does not
// exist." raised.
CDS_List* DsList_Get(int32_t index);
// The list at index, or null without a word.
CDS_List* DsList_Find(int32_t index);
// Under DsMutex: a new empty list in the first free slot; its index (-1 when no slot).
int32_t DsList_Create();
// Empties the slot and runs the list's deleting destructor; nothing for an empty slot or an
// index outside the table. False when the index is outside the table.
bool DsList_DestroyAt(int32_t index);
void DsList_AddInt64(int32_t index, int64_t value);
// Under DsMutex: appends the map index as a number marked as a map.
void DsList_AddMapIndex(int32_t index, int32_t mapIndex);
void DsList_ClearIndex(int32_t index);  // under DsMutex
