// JSON built-ins: maps to and from JSON texts (json_encode, json_decode) and any value to and
// from them (json_stringify, json_parse).
#include "engine/io/json_builtins.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/json.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"

namespace {

#define JSON_BUILTIN(name)                                                                  \
  void name([[maybe_unused]] RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, \
            [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void SetText(RValue& result, json_object* json, bool pretty) {
  char* text = Json_ToText(json, pretty ? JSON_FORM_PRETTY : JSON_FORM_PLAIN);
  RValueSetString(&result, text ? text : "");
  result.flags = 0;
  VN_FREE(text);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string AsDefaultString(const std::string& text) { return "{ \"default\" : \"" + text + "\" }"; }

// The text json_decode parses first: an object as it is; anything else becomes the value of
// a single key "default".
std::string Wrapped(const std::string& trimmed) {
  const bool object = !trimmed.empty() && trimmed.front() == '{' && trimmed.back() == '}';
  if (object) return trimmed;
  if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']')
    return "{ \"default\" : " + trimmed + " }";
  return AsDefaultString(trimmed);
}

JSON_BUILTIN(F_JsonEncode) {
  RValueSetString(&result, "");
  result.flags = 0;
  if (argc < 1) return;
  const int32_t index = Arg_GetInt32(args, 0);
  const bool pretty = argc > 1 && Arg_GetBool(args, 1);
  DsMutexLock lock;
  const CDS_Map* map = DsMap_Get(index);
  if (!map) return;
  json_object* json = Json_FromDsMap(map);
  SetText(result, json, pretty);
  json_object_put(json);
}

JSON_BUILTIN(F_JsonDecode) {
  RValueAssignReal(&result, -1.0);
  result.flags = 0;
  if (argc < 1) return;
  std::string text;
  if (RValueKindOf(&args[0]) == RVK_STRING) {
    const RefString* s = args[0].pRefString;
    if (!s || !s->text) return;
    text = s->text;
  } else {
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", Arg_GetReal(args, 0));
    text = AsDefaultString(number);
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t from = 0, to = text.size();
  while (from < to && IsSpace(text[from])) ++from;
  while (to > from && IsSpace(text[to - 1])) --to;
  const std::string trimmed = text.substr(from, to - from);
  json_object* json = nullptr;
  if (!Json_Parse(Wrapped(trimmed).c_str(), &json)) Json_Parse(AsDefaultString(trimmed).c_str(), &json);
  if (json && json_object_get_type(json) == json_type_object) RValueAssignReal(&result, Json_ToDsMap(json));
  json_object_put(json);
}

JSON_BUILTIN(F_JsonStringify) {
  if (argc < 1) {
    Error_Raise("json_stringify expects a parameter");
    return;
  }
  const bool pretty = argc > 1 && Arg_GetBool(args, 1);
  json_object* json = Json_FromValue(&args[0]);
  SetText(result, json, pretty);
  json_object_put(json);
}

JSON_BUILTIN(F_JsonParse) {
  if (argc < 1 || RValueKindOf(&args[0]) != RVK_STRING) {
    Error_Raise("json_parse : expects a string argument");
    return;
  }
  const RefString* s = args[0].pRefString;
  if (!s || !s->text) return;
  json_object* json = nullptr;
  if (!Json_Parse(s->text, &json)) {
    Error_Raise("JSON parse error");
    return;
  }
  RValue value;
  Json_ToValue(json, &value);
  json_object_put(json);
  RValueDestroy(&result);
  result = value;
}

#undef JSON_BUILTIN

}  // namespace

void Json_RegisterBuiltins() {
  Function_Add("json_encode", F_JsonEncode, -1);
  Function_Add("json_decode", F_JsonDecode, 1);
  Function_Add("json_stringify", F_JsonStringify, -1);
  Function_Add("json_parse", F_JsonParse, 1);
}
