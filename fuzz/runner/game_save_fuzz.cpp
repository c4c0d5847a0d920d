// Fuzz target: a saved game from untrusted bytes, loaded into a game of two live rooms.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/global_variables.h"
#include "engine/core/object.h"
#include "engine/core/var_names.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/runner/saves/game_save.h"
#include "engine/runner/saves/game_save_format.h"
#include "tests/runner/game_save_fake.h"

namespace {

constexpr int32_t kSlots = 2;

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

savefake::World g_World;

void Reset() {
  if (!g_GlobalObject) {
    g_GlobalObject = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    Variable_Global_SetSaveSlotCount(kSlots);
    savefake::Current() = &g_World;
  }
  GameSave_SetWorld(&savefake::kWorld);
  GameSave_SetLayers(&savefake::kLayers);
  for (int32_t i = 0; i < kSlots; ++i)
    if (RValue* slot = g_GlobalObject->FindHashedVariable(VARIABLE_ID_NAMED_BASE + i)) FreeTree(slot);
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, 3.5);
  Variable_SetGlobal(VARIABLE_ID_NAMED_BASE, ARRAY_INDEX_WHOLE, &v);
  Variable_Global_Free();  // an empty flag table keeps the corpus files small
  g_World = savefake::World{};
  savefake::Fill(&g_World);
}

std::vector<uint8_t> Snapshot() {
  IBuffer b(0, buffer_grow, 1);
  Check(GameSave_Write(&b));
  return std::vector<uint8_t>(b.data, b.data + b.usedSize);
}

bool Load(const uint8_t* data, size_t size) {
  const int32_t index = Buffer_Create(static_cast<int32_t>(size), buffer_fixed, 1);
  IBuffer* b = Buffer_Get(index);
  Check(b != nullptr);
  if (size) std::memcpy(b->data, data, size);
  Check(GameLoad_FromBuffer(index));
  bool loaded = false;
  try {
    loaded = GameLoad_Perform();
  } catch (const KXTSLException&) {
    loaded = false;  // another global slot count
  }
  Buffer_DestroyIndex(index);
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  Reset();
  const std::vector<uint8_t> before = Snapshot();
  if (!Load(data, size)) {
    Check(g_World.beginLoads == 0);
    Check(Snapshot() == before);  // a refused save changes nothing
    return 0;
  }
  // What was loaded saves and loads again to the same bytes.
  const std::vector<uint8_t> loaded = Snapshot();
  Check(Load(loaded.data(), loaded.size()));
  Check(Snapshot() == loaded);
  return 0;
}
