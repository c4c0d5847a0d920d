// Fuzz target: value records read from untrusted bytes, then written and read once more.
#include <cstdint>
#include <cstring>

#include "engine/core/array.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"

namespace {

// The collector frees arrays in the game; here nothing else can reach them.
void FreeTree(RValue* v) {
  if (RValueKindOf(v) == RVK_ARRAY && v->pArray) {
    RefDynamicArrayOfRValue* a = v->pArray;
    for (int32_t i = 0; i < a->length; ++i) FreeTree(&a->items[i]);
    delete a;
  } else {
    RValueDestroy(v);
  }
  v->v64 = 0;
  v->kind = RVK_UNDEFINED;
}

RValue Fresh() {
  RValue v;
  memset(&v, 0, sizeof v);
  return v;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // A saved room is a run of records in one buffer; read them until one is refused.
  IBuffer in(const_cast<uint8_t*>(data), static_cast<int32_t>(size), buffer_fixed, 1, false);
  for (int records = 0; records < 64 && in.position < in.size; ++records) {
    RValue v = Fresh();
    v.flags = RVF_OWNS_POINTEE;
    if (!RValueDeserialise(&v, &in)) {
      Check(v.kind == RVK_UNDEFINED && v.v64 == 0);
      break;
    }
    Check(in.position <= in.size);
    Check(RValueKindOf(&v) != RVK_PTR || (v.flags & RVF_OWNS_POINTEE) == 0);

    // What was read writes back whole, and the rewritten record is a fixed point.
    IBuffer once(0, buffer_grow, 1);
    Check(RValueSerialise(&v, &once));
    IBuffer reread(once.data, once.usedSize, buffer_fixed, 1, false);
    RValue w = Fresh();
    Check(RValueDeserialise(&w, &reread));
    Check(reread.position == once.usedSize);
    IBuffer twice(0, buffer_grow, 1);
    Check(RValueSerialise(&w, &twice));
    Check(twice.usedSize == once.usedSize &&
          memcmp(twice.data, once.data, static_cast<size_t>(once.usedSize)) == 0);
    FreeTree(&w);
    FreeTree(&v);
  }
  return 0;
}
