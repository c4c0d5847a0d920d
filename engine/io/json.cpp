// JSON conversions: script values, structs, ds_maps and ds_lists to json-c values and back,
// the marker strings, and the map texts the secure save stores.
#include "engine/io/json.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_nested.h"
#include "engine/lib/ds_table.h"

namespace {

constexpr const char* kNan = "@@nan$$";
constexpr const char* kInfinity = "@@infinity$$";
constexpr const char* kMinusInfinity = "@@-infinity$$";
constexpr const char* kInt64Open = "@i64@";
constexpr const char* kInt64Close = "$i64$";

// Script values nest without a bound of their own; deeper ones convert to null.
constexpr size_t kMaxWriteDepth = 512;

// The containers (arrays, structs, maps, lists) a conversion is inside.
struct Walk {
  std::vector<const void*> open;
  bool Enter(const void* c) {
    if (open.size() >= kMaxWriteDepth) return false;
    for (const void* o : open)
      if (o == c) return false;
    open.push_back(c);
    return true;
  }
  void Leave() { open.pop_back(); }
};

json_object* FromValue(const RValue* v, Walk* walk);

json_object* FromMap(const CDS_Map* map, Walk* walk) {
  if (!walk->Enter(map)) return nullptr;
  json_object* object = json_object_new_object();
  for (const HashChainNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const DsMapEntry* e = CDS_Map::EntryOf(n);
    json_object* value = FromValue(&e->value, walk);
    if (RValueKindOf(&e->key) == RVK_STRING) {
      const char* key = e->key.pRefString && e->key.pRefString->text ? e->key.pRefString->text : "";
      json_object_object_add(object, key, value);
    } else {
      char *write = nullptr, *start = nullptr;
      int32_t capacity = 0;
      RValue key = e->key;
      key.kind &= RVK_KIND_MASK;
      RValueAppendText(&write, &start, &capacity, &key);
      json_object_object_add(object, start ? start : "", value);
      VN_FREE(start);
    }
  }
  walk->Leave();
  return object;
}

json_object* FromList(const CDS_List* list, Walk* walk) {
  if (!walk->Enter(list)) return nullptr;
  json_object* array = json_object_new_array();
  for (int32_t i = 0; i < list->count; ++i) json_object_array_add(array, FromValue(&list->items[i], walk));
  walk->Leave();
  return array;
}

// A struct's set variables that are not methods, its own first, then its prototypes'; a name
// met again later replaces the earlier value in place.
json_object* FromStruct(KXObjectBase* object, Walk* walk) {
  if (!walk->Enter(object)) return nullptr;
  json_object* json = json_object_new_object();
  auto member = [&](int32_t id, const RValue* value) {
    const uint32_t kind = RValueKindOf(value);
    if (kind == RVK_UNSET) return;
    if (kind == RVK_STRUCT && value->pObj && value->pObj->objectKind == OBJECT_KIND_METHOD) return;
    const char* name = VarName_GetName(id);
    if (!name) return;
    json_object_object_add(json, name, FromValue(value, walk));
  };
  for (KXObjectBase* o = object; o; o = o->prototype) {
    if (o != object && !walk->Enter(o)) break;  // a prototype chain that loops
    if (o->slots)
      for (int32_t i = 0; i < o->slotCount; ++i) member(i, &o->slots[i]);
    if (o->variables)
      for (int32_t i = 0; o->variables && i < o->variables->capacity; ++i) {
        const IntHashSlot* s = &o->variables->slots[i];
        if (s->hash > 0) member(s->key, static_cast<const RValue*>(s->value));
      }
    if (o != object) walk->Leave();
  }
  walk->Leave();
  return json;
}

json_object* FromInt64(int64_t i) {
  if (i >= -2147483647 && i <= 2147483646) return json_object_new_int64(i);
  const double d = static_cast<double>(i);
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == i)
    return json_object_new_double(d);
  char text[40];
  std::snprintf(text, sizeof text, "%s%" PRIx64 "%s", kInt64Open, static_cast<uint64_t>(i), kInt64Close);
  return json_object_new_string(text);
}

json_object* FromValue(const RValue* v, Walk* walk) {
  if (v->kind & DS_MARKS) {
    RValue plain = *v;
    plain.kind &= RVK_KIND_MASK;
    const int32_t index = RValueToInt32(&plain);
    if (DsValue_IsMarkedMap(v)) {
      const CDS_Map* map = DsMap_Get(index);
      return map ? FromMap(map, walk) : nullptr;
    }
    const CDS_List* list = DsList_Find(index);
    return list ? FromList(list, walk) : nullptr;
  }
  switch (RValueKindOf(v)) {
    case RVK_NUMBER:
      if (std::isnan(v->val)) return json_object_new_string(kNan);
      if (std::isinf(v->val)) return json_object_new_string(v->val > 0 ? kInfinity : kMinusInfinity);
      return json_object_new_double(v->val);
    case RVK_INT32: return json_object_new_int(v->v32);
    case RVK_REF: return json_object_new_int64(v->v32);
    case RVK_INT64: return FromInt64(v->v64);
    case RVK_BOOL: return json_object_new_boolean(v->val != 0.0);
    case RVK_STRING: {
      const RefString* s = v->pRefString;
      return json_object_new_string(s && s->text ? s->text : "");
    }
    case RVK_ARRAY: {
      const RefDynamicArrayOfRValue* a = v->pArray;
      if (!a || !walk->Enter(a)) return nullptr;
      json_object* array = json_object_new_array();
      for (int32_t i = 0; i < a->length; ++i) json_object_array_add(array, FromValue(&a->items[i], walk));
      walk->Leave();
      return array;
    }
    case RVK_PTR: {
      if (!v->ptr) return nullptr;
      char text[24];
      std::snprintf(text, sizeof text, "%p", v->ptr);
      return json_object_new_string(text);
    }
    case RVK_STRUCT: return v->pObj ? FromStruct(v->pObj, walk) : nullptr;
    default: return nullptr;
  }
}

void MakeNullPointer(RValue* out) {
  out->ptr = nullptr;
  out->flags = 0;
  out->kind = RVK_PTR;
}

void MakeReal(RValue* out, double d) {
  out->val = d;
  out->flags = 0;
  out->kind = RVK_NUMBER;
}

// Booleans, numbers and strings, markers read back.
void ScalarToValue(json_object* json, RValue* out) {
  switch (json_object_get_type(json)) {
    case json_type_boolean: MakeReal(out, json_object_get_boolean(json) ? 1.0 : 0.0); return;
    case json_type_double: MakeReal(out, json_object_get_double(json)); return;
    case json_type_int: MakeReal(out, json_object_get_int(json)); return;  // saturates at int32
    case json_type_string: {
      const char* s = json_object_get_string(json);
      const size_t n = static_cast<size_t>(json_object_get_string_len(json));
      if (std::strcmp(s, kNan) == 0) return MakeReal(out, NAN);
      if (std::strcmp(s, kInfinity) == 0) return MakeReal(out, INFINITY);
      if (std::strcmp(s, kMinusInfinity) == 0) return MakeReal(out, -INFINITY);
      if (n > 10 && std::strncmp(s, kInt64Open, 5) == 0 && std::strcmp(s + n - 5, kInt64Close) == 0) {
        out->v64 = static_cast<int64_t>(std::strtoull(s + 5, nullptr, 16));
        out->flags = 0;
        out->kind = RVK_INT64;
        return;
      }
      out->flags = 0;
      RValueInitString(out, s);
      return;
    }
    default: MakeNullPointer(out); return;
  }
}

// Under DsMutex: the members of object added to map, nested objects and arrays as new marked
// containers.
void FillMap(CDS_Map* map, json_object* object);

void ContainerValue(json_object* json, RValue* out, bool nullIsUndefined) {
  switch (json_object_get_type(json)) {
    case json_type_null:
      if (nullIsUndefined) {
        out->v64 = 0;
        out->flags = 0;
        out->kind = RVK_UNDEFINED;
      } else {
        MakeNullPointer(out);
      }
      return;
    case json_type_object:
      MakeReal(out, Json_ToDsMap(json));
      DsValue_Mark(out, DS_MARK_MAP);
      return;
    case json_type_array:
      MakeReal(out, Json_ToDsList(json));
      DsValue_Mark(out, DS_MARK_LIST);
      return;
    default: ScalarToValue(json, out); return;
  }
}

void FillMap(CDS_Map* map, json_object* object) {
  json_object_object_foreach(object, name, member) {
    RValue key, value;
    key.flags = 0;
    RValueInitString(&key, name);
    ContainerValue(member, &value, false);
    map->Add(&key, &value);
    RValueDestroy(&key);
    RValueDestroy(&value);
  }
}

}  // namespace

json_object* Json_FromValue(const RValue* v) {
  Walk walk;
  return FromValue(v, &walk);
}

json_object* Struct_ToJson(KXObjectBase* object) {
  if (!object) return nullptr;
  Walk walk;
  return FromStruct(object, &walk);
}

json_object* Json_FromDsMap(const CDS_Map* map) {
  Walk walk;
  return FromMap(map, &walk);
}

void Json_ToValue(json_object* json, RValue* out) {
  switch (json_object_get_type(json)) {
    case json_type_object: {
      RValueNewStruct(out);
      out->flags = 0;
      out->pObj->className = "___struct___";
      json_object_object_foreach(json, name, member) {
        RValue v;
        Json_ToValue(member, &v);
        out->pObj->AddRValue(name, &v, 0);
        RValueDestroy(&v);
      }
      return;
    }
    case json_type_array: {
      RefDynamicArrayOfRValue* a = Array_CreateEmpty();
      const size_t n = json_object_array_length(json);
      out->pArray = a;
      out->flags = 0;
      out->kind = RVK_ARRAY;
      if (n == 0 || n > static_cast<size_t>(INT32_MAX) || !Array_SetLength(a, static_cast<int32_t>(n))) return;
      for (size_t i = n; i-- > 0;) {
        RValue item;
        Json_ToValue(json_object_array_get_idx(json, i), &item);
        a->items[i] = item;
      }
      return;
    }
    default: ScalarToValue(json, out); return;
  }
}

int32_t Json_ToDsMap(json_object* object) {
  DsMutexLock lock;
  const int32_t index = DsMap_Create();
  if (CDS_Map* map = DsMap_Get(index)) FillMap(map, object);
  return index;
}

int32_t Json_ToDsList(json_object* array) {
  DsMutexLock lock;
  const int32_t index = DsList_Create();
  CDS_List* list = DsList_Find(index);
  const size_t n = json_object_array_length(array);
  for (size_t i = 0; list && i < n; ++i) {
    RValue v;
    ContainerValue(json_object_array_get_idx(array, i), &v, true);
    list->Add(&v);
    RValueDestroy(&v);
  }
  return index;
}

bool Json_Parse(const char* text, json_object** out) {
  *out = nullptr;
  if (!text) return false;
  json_tokener* tok = json_tokener_new_ex(JSON_MAX_DEPTH);
  if (!tok) return false;
  // As json-c's own one-call parse: the terminating zero ends the input.
  json_object* json = json_tokener_parse_ex(tok, text, -1);
  const bool ok = json_tokener_get_error(tok) == json_tokener_success;
  json_tokener_free(tok);
  if (!ok) {
    json_object_put(json);
    return false;
  }
  *out = json;
  return true;
}

char* Json_ToText(json_object* json, JsonForm form) {
  const int flags = form == JSON_FORM_PRETTY   ? JSON_C_TO_STRING_PRETTY
                    : form == JSON_FORM_SPACED ? JSON_C_TO_STRING_SPACED
                                               : JSON_C_TO_STRING_PLAIN;
  size_t n = 0;
  const char* text = json_object_to_json_string_length(json, flags, &n);
  char* copy = static_cast<char*>(VN_ALLOC(n + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

void DsMap_ToJsonText(int32_t index, char** text) {
  DsMutexLock lock;
  const CDS_Map* map = DsMap_Get(index);
  if (!map) return;
  json_object* json = Json_FromDsMap(map);
  char* made = Json_ToText(json, JSON_FORM_SPACED);
  json_object_put(json);
  if (!made) return;
  VN_FREE(*text);
  *text = made;
}

int32_t JsonText_ToDsMap(const char* text, int32_t index) {
  json_object* json = nullptr;
  if (!Json_Parse(text, &json) || json_object_get_type(json) != json_type_object) {
    json_object_put(json);
    return -1;
  }
  int32_t result = -1;
  if (index < 0) {
    result = Json_ToDsMap(json);
  } else {
    DsMutexLock lock;
    if (CDS_Map* map = DsMap_Get(index)) FillMap(map, json);
  }
  json_object_put(json);
  return result;
}
