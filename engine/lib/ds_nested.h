// Nested-container marks: a stored number that names a ds_map or ds_list its holder owns,
// and the destroy that takes such containers down with their holder.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"

// Bits of a stored value's kind word. Both set count as a map mark.
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

inline bool DsValue_IsMarkedMap(const RValue* v) { return (v->kind & DS_MARK_MAP) != 0; }
inline bool DsValue_IsMarkedList(const RValue* v) { return (v->kind & DS_MARK_LIST) != 0; }

// Adds DS_MARK_MAP or DS_MARK_LIST to a value stored in a container. Marks must be set
// through here: it also notes, in the value's flags, which container now holds the index
// the value names (or, for an empty slot, the next one to be made there), so that a copy of
// the mark never destroys a container that took the slot later. Takes DsMutex.
void DsValue_Mark(RValue* v, uint32_t mark);

// A value as a script gets it back: a counted copy with the top byte of the kind word
// cleared and the container's bookkeeping dropped. dst is overwritten, not released.
void DsValue_CopyOut(RValue* dst, const RValue* src);

// The nested destroy of one container being cleared or destroyed. The outermost scope
// starts an operation that lasts until it ends; scopes opened meanwhile (by the containers
// it destroys) join it. Each container is destroyed at most once per operation, and cycles of
// marks end. Holds DsMutex for its lifetime.
class DsNestedDestroy {
 public:
  explicit DsNestedDestroy(const void* container);
  ~DsNestedDestroy();
  DsNestedDestroy(const DsNestedDestroy&) = delete;
  DsNestedDestroy& operator=(const DsNestedDestroy&) = delete;

  // Destroys the container a marked value names (when it is still the one the mark was
  // made for and not already part of this operation), then releases the value and leaves
  // it undefined. Unmarked values are only released.
  void Release(RValue* v);
};
