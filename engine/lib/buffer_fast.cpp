// Buffer_Fast: byte-only reads and writes, with no alignment, growth or wrapping to pay for.
#include "engine/core/args.h"
#include "engine/lib/buffer.h"

Buffer_Fast::~Buffer_Fast() = default;

int Buffer_Fast::Write(int32_t dataType, const RValue* value) {
  if (dataType != buffer_u8) return BUFFER_NOT_ALLOWED;
  if (position >= size) return BUFFER_NO_ROOM;
  if (!value) return BUFFER_FAILED;
  data[position] = static_cast<uint8_t>(Arg_GetInt32(value, 0));
  if (position >= usedSize) usedSize = position + 1;
  ++position;
  return BUFFER_OK;
}

int Buffer_Fast::Read(int32_t dataType, RValue* out) {
  RValueAssignReal(out, 0.0);
  if (dataType != buffer_u8) return BUFFER_NOT_ALLOWED;
  if (position >= size) return BUFFER_NO_ROOM;
  out->val = data[position++];
  return BUFFER_OK;
}

void Buffer_Fast::Peek(int32_t offset, int32_t dataType, RValue* out) {
  RValueAssignReal(out, 0.0);
  if (dataType == buffer_u8 && offset >= 0 && offset < size) out->val = data[offset];
}

void Buffer_Fast::Poke(int32_t offset, int32_t dataType, const RValue* value) {
  if (dataType != buffer_u8 || offset < 0 || offset >= size) return;
  if (!value) return;
  const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(value, 0));
  if (offset >= usedSize) usedSize = offset + 1;
  data[offset] = byte;
}
