// Fuzz target: saved instance records from outside, read into fresh instances; what was read
// is written and read back, and the rewritten record is a fixed point.
// Input: byte 0 bit 0 gives the reading instance four direct slots; the record follows.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/runner/instances/instance.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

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

CInstance* Fresh(bool withSlots) {
  auto* in = new CInstance(0.0f, 0.0f, 1, -1, false);
  if (withSlots) {
    in->slots = static_cast<RValue*>(VN_ALLOC(4 * sizeof(RValue)));
    for (int i = 0; i < 4; ++i) {
      in->slots[i].v64 = 0;
      in->slots[i].flags = 0;
      in->slots[i].kind = RVK_UNDEFINED;
    }
    in->slotCount = in->slotCapacity = 4;
  }
  return in;
}

void Release(CInstance* in) {
  if (in->slots)
    for (int32_t i = 0; i < in->slotCapacity; ++i) FreeTree(&in->slots[i]);
  if (IntHashMap* map = in->variables)
    for (int32_t i = 0; i < map->capacity; ++i)
      if (map->slots[i].hash > 0) FreeTree(static_cast<RValue*>(map->slots[i].value));
  GC_FreeObject(in, false);
}

std::vector<uint8_t> Write(CInstance* in) {
  IBuffer out(0, buffer_grow, 1);
  Check(in->WriteState(&out));
  return std::vector<uint8_t>(out.data, out.data + out.usedSize);
}

bool Read(CInstance* in, const std::vector<uint8_t>& bytes) {
  IBuffer b(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
  return in->ReadState(&b, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const bool withSlots = data[0] & 1;
  const std::vector<uint8_t> record(data + 1, data + size);
  CInstance* a = Fresh(withSlots);
  const uint32_t before = a->flags;
  const bool ok = Read(a, record);
  if (!ok) Check(a->flags == before && a->id == 1 && a->variables == nullptr);
  if (ok) {
    const std::vector<uint8_t> once = Write(a);
    CInstance* b = Fresh(false);
    Check(Read(b, once));
    const std::vector<uint8_t> twice = Write(b);
    CInstance* c = Fresh(false);
    Check(Read(c, twice));
    Check(Write(c) == twice);
    Release(b);
    Release(c);
  }
  Release(a);
  return 0;
}
