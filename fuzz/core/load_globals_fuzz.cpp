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
  v->kind = RVK_UNSET;
}

// Known globals before every input: a number, a text, one never set, and two flags.
void Reset() {
  if (!g_GlobalObject) {
    g_GlobalObject = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    Variable_Global_SetSaveSlotCount(kSlots);
  }
  for (int32_t i = 0; i < kSlots; ++i)
    if (RValue* slot = g_GlobalObject->FindHashedVariable(VARIABLE_ID_NAMED_BASE + i)) FreeTree(slot);
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, 12.5);
  Variable_SetGlobal(VARIABLE_ID_NAMED_BASE, ARRAY_INDEX_WHOLE, &v);
  RValueInitString(&v, "kept");
  Variable_SetGlobal(VARIABLE_ID_NAMED_BASE + 1, ARRAY_INDEX_WHOLE, &v);
  RValueDestroy(&v);
  Variable_Global_Init();
  Variable_SetGlobalFlag(VARIABLE_ID_NAMED_BASE, 1);
  Variable_SetGlobalFlag(VARIABLE_ID_NAMED_BASE + 2, 1);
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
    return 0;
  }
  // What was loaded saves and loads again to the same bytes.
  const std::vector<uint8_t> loaded = Snapshot();
  Check(Load(loaded.data(), loaded.size()));
  Check(Snapshot() == loaded);
  return 0;
}
