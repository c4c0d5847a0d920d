// The in-use guard of the buffer built-ins: a buffer with users (a sound playing its bytes in
// place, a pending load) keeps its block, so nothing may move, reload or grow it meanwhile.
#pragma once

#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/lib/buffer.h"

// True, after the report, when the buffer has users.
inline bool Buffer_RefuseInUse(const IBuffer* buffer) {
  if (!buffer || buffer->userCount <= 0) return false;
  Error_Raise("%s: buffer is in use by %d others", Builtin_CurrentName(), buffer->userCount);
  return true;
}

// The same for a write of n bytes at offset, which only a grow buffer's block can move for.
inline bool Buffer_RefuseGrowthInUse(const IBuffer* buffer, int64_t offset, int64_t n) {
  if (!buffer || buffer->userCount <= 0 || buffer->type != buffer_grow) return false;
  if (offset >= 0 && n >= 0 && offset + n <= buffer->size) return false;
  return Buffer_RefuseInUse(buffer);
}
