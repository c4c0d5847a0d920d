// Fuzz target: the globals block of a saved game read from untrusted bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/lib/buffer.h"

namespace {

constexpr int32_t kSlots = 3;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The collector frees arrays in the game; nothing collects here, so every array an input made
// (kept in a global, replaced, or read by a refused load) is deleted by hand once the input is
// done. Left to pile up they grew the heap without end and made every run a leak scan.
void FreeArrays() {
  for (int32_t i = 0; i < kSlots; ++i)
    if (RValue* slot = g_GlobalObject->FindHashedVariable(VARIABLE_ID_NAMED_BASE + i)) {
      if (RValueKindOf(slot) != RVK_ARRAY) RValueDestroy(slot);
      slot->v64 = 0;
      slot->kind = RVK_UNSET;
    }
  std::vector<KXObjectBase*> doomed;
  for (int32_t i = 0; i < GCObjectSlots_Capacity(); ++i) {
    KXObjectBase* o = GCObjectSlots_Get(i);
    if (!o || o->objectKind != OBJECT_KIND_ARRAY || o == g_GlobalObject) continue;
    doomed.push_back(o);
    // All are going: none may count down another after it was deleted.
    auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
    for (int32_t k = 0; k < a->length; ++k)
      if (RValueKindOf(&a->items[k]) == RVK_ARRAY) a->items[k].kind = RVK_UNDEFINED;
  }
  for (KXObjectBase* o : doomed) delete o;
}

void PutS32(IBuffer* b, int32_t i) {
  RValue w;
  w.flags = 0;
  w.kind = RVK_INT32;
  w.v32 = i;
  b->Write(buffer_s32, &w);
}

// The known state as a saved block: a number, a text, one never set, and a flag table of three
// with two flags set. Loading it is the reset: a new game's table has ten thousand flags, and
// writing them all out for every snapshot kept the target to a few dozen inputs a second.
std::vector<uint8_t> KnownBlock() {
  IBuffer b(0, buffer_grow, 1);
  PutS32(&b, kSlots);
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, 12.5);
  RValueSerialise(&v, &b);
  RValueInitString(&v, "kept");
  RValueSerialise(&v, &b);
  RValueDestroy(&v);
  v.v64 = 0;
  v.kind = RVK_UNSET;
  RValueSerialise(&v, &b);
  PutS32(&b, 3);
  for (int32_t flag : {1, 0, 1}) PutS32(&b, flag);
  return std::vector<uint8_t>(b.data, b.data + b.usedSize);
}

bool Load(const uint8_t* data, size_t size);

// Known globals before every input.
void Reset() {
  if (!g_GlobalObject) {
    g_GlobalObject = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    Variable_Global_SetSaveSlotCount(kSlots);
  }
  FreeArrays();
  static const std::vector<uint8_t> known = KnownBlock();
  Check(Load(known.data(), known.size()));
}

std::vector<uint8_t> Snapshot() {
  IBuffer b(0, buffer_grow, 1);
  Check(Variable_SaveGlobals(&b));
  return std::vector<uint8_t>(b.data, b.data + b.usedSize);
}

bool Load(const uint8_t* data, size_t size) {
  IBuffer in(const_cast<uint8_t*>(data), static_cast<int32_t>(size), buffer_fixed, 1, false);
  try {
    const bool loaded = Variable_LoadGlobals(&in);
    Check(in.position <= in.size + 1);
    return loaded;
  } catch (const KXTSLException&) {
    return false;  // another slot count
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  Reset();
  const std::vector<uint8_t> before = Snapshot();
  if (!Load(data, size)) {
    Check(Snapshot() == before);  // a refused block changes nothing
  } else {
    // What was loaded saves and loads again to the same bytes.
    const std::vector<uint8_t> loaded = Snapshot();
    Check(Load(loaded.data(), loaded.size()));
    Check(Snapshot() == loaded);
  }
  FreeArrays();
  return 0;
}
