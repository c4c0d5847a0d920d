// Fuzz target: container texts read into every kind, with and without the legacy flag; what a
// read keeps writes back and settles after one more round.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/lib/ds_gc_proxy.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_map_text.h"
#include "engine/lib/ds_priority.h"
#include "engine/lib/ds_stack_queue.h"
#include "engine/lib/ds_table.h"

namespace {

std::string Take(char* text) {
  std::string s = text ? text : "";
  VN_FREE(text);
  return s;
}

// Reads text into a fresh container of the kind and answers what it writes.
template <typename T>
std::string Round(const char* text, bool legacy) {
  T c;
  c.ReadText(text, legacy);
  return Take(c.WriteText());
}

template <>
std::string Round<CDS_Grid>(const char* text, bool legacy) {
  CDS_Grid g(0, 0);
  g.ReadText(text, legacy);
  return Take(g.WriteText());
}

template <>
std::string Round<CDS_Map>(const char* text, bool /*legacy*/) {
  DsMutexLock lock;
  CDS_Map m;
  DsMap_ReadText(&m, text);
  return Take(DsMap_WriteText(&m));
}

template <typename T>
void Check(const char* text, bool legacy) {
  const std::string once = Round<T>(text, legacy);
  const std::string twice = Round<T>(once.c_str(), false);
  const std::string thrice = Round<T>(twice.c_str(), false);
  // Map keys that are arrays hash by reference, so a map's order may differ between rounds;
  // its text keeps its length.
  const bool settled = std::is_same_v<T, CDS_Map> ? twice.size() == thrice.size() : twice == thrice;
  if (!settled) std::abort();
}

// Nothing collects here: arrays the reads made and proxies the containers dropped are freed
// by hand once every container is gone.
void FreeLeftovers() {
  std::vector<KXObjectBase*> doomed;
  for (int32_t i = 0; i < GCObjectSlots_Capacity(); ++i) {
    KXObjectBase* o = GCObjectSlots_Get(i);
    const auto* proxy = dynamic_cast<const DS_GCProxy*>(o);
    if (!o || (o->objectKind != OBJECT_KIND_ARRAY && !(proxy && proxy->kind == -1))) continue;
    GCObjectSlots_Free(i);
    doomed.push_back(o);
    // Arrays are all going: none may count down another after it was deleted.
    if (auto* a = dynamic_cast<RefDynamicArrayOfRValue*>(o))
      for (int32_t k = 0; k < a->length; ++k)
        if (RValueKindOf(&a->items[k]) == RVK_ARRAY) a->items[k].kind = RVK_UNDEFINED;
  }
  for (KXObjectBase* o : doomed) delete o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  // The first byte picks the kind and the legacy flag; the rest is the text.
  const uint8_t pick = data[0];
  char* text = static_cast<char*>(std::malloc(size));
  std::memcpy(text, data + 1, size - 1);
  text[size - 1] = 0;
  const bool legacy = (pick & 8) != 0;
  switch (pick % 6) {
    case 0: Check<CDS_Stack>(text, legacy); break;
    case 1: Check<CDS_Queue>(text, legacy); break;
    case 2: Check<CDS_List>(text, legacy); break;
    case 3: Check<CDS_Map>(text, legacy); break;
    case 4: Check<CDS_Priority>(text, legacy); break;
    default: Check<CDS_Grid>(text, legacy); break;
  }
  std::free(text);
  FreeLeftovers();
  return 0;
}
