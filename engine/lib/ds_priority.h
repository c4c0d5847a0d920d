// CDS_Priority: the priority queue, an unordered run of (value, priority) entries searched
// from the first.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"

class DS_GCProxy;

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  // The first entry whose value equals value at the container precision: each does nothing
  // when there is none.
  void ChangePriority(const RValue* value, const RValue* priority);
  const RValue* FindPriority(const RValue* value) const;  // null when none
  void DeleteValue(const RValue* value);
  // The entry of greatest (least) priority, the earliest in storage order among equals; -1
  // when empty.
  int32_t MaxEntry() const;
  int32_t MinEntry() const;
  const RValue* FindMax() const;  // its value, null when empty
  const RValue* FindMin() const;
  // out becomes real 0, then, when not empty, takes the chosen entry's value, and the
  // entry is removed. out is overwritten, not released.
  void DeleteMax(RValue* out);
  void DeleteMin(RValue* out);
  void Clear();
  void Assign(const CDS_Priority* source);
  void MarkValues() const;  // values, then priorities
  // The text form: a new text (free with MemoryManager_Free), and the read that replaces the
  // contents; false for a text that is not this kind's (then nothing changed) or that was
  // refused part way (then the container is left empty).
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t count = 0;
  int32_t valueCapacity = 0;
  RValue* values = nullptr;
  int32_t priorityCapacity = 0;  // always equal to valueCapacity
  RValue* priorities = nullptr;
  DS_GCProxy* proxy = nullptr;

 private:
  int32_t FindEntry(const RValue* value) const;
  // Takes entry i out: the last entry moves into its place and the vacated slots read as
  // real 0. With out, the value moves there instead of being released.
  void RemoveEntry(int32_t i, RValue* out);
};
