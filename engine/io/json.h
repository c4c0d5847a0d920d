// JSON: script values, ds_maps and ds_lists to json-c values and back, with marker strings
// for NaN, the infinities and 64-bit integers a double cannot hold.
#pragma once
#include <cstdint>

struct RValue;
struct json_object;
class CDS_Map;
class KXObjectBase;

// json-c's nesting limit for the texts read here.
constexpr int32_t JSON_MAX_DEPTH = 128;

// Text forms of json-c's writer.
enum JsonForm : int32_t {
  JSON_FORM_PLAIN = 0,
  JSON_FORM_SPACED = 1,
  JSON_FORM_PRETTY = 2,
};

// New json-c values (json_object_put to free); null stands for JSON null. A container met
// again inside itself converts to null.
json_object* Json_FromValue(const RValue* v);
json_object* Json_FromDsMap(const CDS_Map* map);  // the caller holds DsMutex
// A struct as a JSON object: the members of it and then of each prototype up the chain that
// are set and are not methods, each whole in its JSON form. Null for a null object.
json_object* Struct_ToJson(KXObjectBase* object);

// A new value for a parsed JSON value: objects become plain structs, arrays arrays. out is
// overwritten, not released.
void Json_ToValue(json_object* json, RValue* out);
// New containers for a JSON object or array, nested ones marked; their indices.
int32_t Json_ToDsMap(json_object* object);
int32_t Json_ToDsList(json_object* array);

// Parses text with the nesting limit into *out (null for JSON null); false when it is not JSON.
bool Json_Parse(const char* text, json_object** out);
// The text of a JSON value in a form, as a new text (MemoryManager_Free).
char* Json_ToText(json_object* json, JsonForm form);

// Under DsMutex: when index names a live map, replaces *text (freed with MemoryManager_Free)
// by the map's JSON text in the spaced form; otherwise leaves it.
void DsMap_ToJsonText(int32_t index, char** text);
// Parses text: -1 when it is no JSON object. A negative index gives the index of a new map
// made from it; otherwise the members are added to that map and the result is -1.
int32_t JsonText_ToDsMap(const char* text, int32_t index);
