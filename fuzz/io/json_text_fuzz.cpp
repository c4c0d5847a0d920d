// Fuzz target: JSON texts from outside (json_decode, json_parse, secure loads) converted to
// maps and lists and to script values, then written and read once more.
#include <json-c/json.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/io/json.h"
#include "engine/lib/ds_table.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Nothing collects here: the structs and arrays the conversions made are freed by hand,
// structs first so that no array is counted down after it was deleted.
void FreeMadeObjects() {
  std::vector<KXObjectBase*> structs, arrays;
  for (int32_t i = 0; i < GCObjectSlots_Capacity(); ++i) {
    KXObjectBase* o = GCObjectSlots_Get(i);
    if (!o) continue;
    const bool made = o->className && std::strcmp(o->className, "___struct___") == 0;
    if (!made && o->objectKind != OBJECT_KIND_ARRAY) continue;
    GCObjectSlots_Free(i);
    (made ? structs : arrays).push_back(o);
  }
  for (KXObjectBase* o : structs) delete o;
  for (KXObjectBase* o : arrays) {
    auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
    for (int32_t k = 0; k < a->length; ++k)
      if (RValueKindOf(&a->items[k]) == RVK_ARRAY) a->items[k].kind = RVK_UNDEFINED;
  }
  for (KXObjectBase* o : arrays) delete o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  char* text = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = 0;

  // As a map: what it makes prints, and the print reads back as a map.
  const int32_t map = JsonText_ToDsMap(text, -1);
  if (map >= 0) {
    char* printed = nullptr;
    DsMap_ToJsonText(map, &printed);
    Require(printed != nullptr);
    Require(JsonText_ToDsMap(printed, -1) >= 0);
    VN_FREE(printed);
  }
  DsTables_DestroyAll();

  // As a value: what it makes prints as JSON again.
  json_object* json = nullptr;
  if (Json_Parse(text, &json)) {
    RValue v;
    Json_ToValue(json, &v);
    json_object* again = Json_FromValue(&v);
    char* printed = Json_ToText(again, JSON_FORM_PLAIN);
    json_object* reread = nullptr;
    Require(printed && Json_Parse(printed, &reread));
    json_object_put(reread);
    VN_FREE(printed);
    json_object_put(again);
    RValueDestroy(&v);
  }
  json_object_put(json);
  FreeMadeObjects();
  std::free(text);
  return 0;
}
