// Checked access to a parsed JSON description.
#include "tools/datafile_writer/json_reader.h"

#include <json.h>

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace {

std::string Join(const std::string& path, const char* key) {
  return path.empty() ? std::string(key) : path + "." + key;
}

}  // namespace

bool JsonValue::IsString() const { return obj_ && json_object_is_type(obj_, json_type_string); }
bool JsonValue::IsInt() const { return obj_ && json_object_is_type(obj_, json_type_int); }
bool JsonValue::IsArray() const { return obj_ && json_object_is_type(obj_, json_type_array); }
bool JsonValue::IsObject() const { return obj_ && json_object_is_type(obj_, json_type_object); }

const char* JsonValue::TypeName() const {
  if (!obj_) return "null";
  switch (json_object_get_type(obj_)) {
    case json_type_boolean: return "a boolean";
    case json_type_double: return "a fractional number";
    case json_type_int: return "an integer";
    case json_type_object: return "an object";
    case json_type_array: return "an array";
    case json_type_string: return "a string";
    default: return "null";
  }
}

void JsonValue::Fail(const std::string& what) const {
  throw DescriptionError((path_.empty() ? std::string("description") : path_) + ": " + what);
}

void JsonValue::RequireObject(std::initializer_list<const char*> allowed) const {
  RequireObject(std::vector<const char*>(allowed));
}

void JsonValue::RequireObject(const std::vector<const char*>& allowed) const {
  if (!IsObject()) Fail(std::string("expected an object, got ") + TypeName());
  json_object_object_foreach(obj_, key, value) {
    (void)value;
    bool known = false;
    for (const char* a : allowed) known = known || std::strcmp(a, key) == 0;
    if (!known) JsonValue(value, true, Join(path_, key)).Fail("unknown key");
  }
}

JsonValue JsonValue::Member(const char* key) const {
  json_object* child = nullptr;
  bool present = obj_ && json_object_is_type(obj_, json_type_object) &&
                 json_object_object_get_ex(obj_, key, &child);
  return JsonValue(child, present, Join(path_, key));
}

int64_t JsonValue::AsInt(int64_t min, int64_t max) const {
  if (!IsInt()) Fail(std::string("expected an integer, got ") + TypeName());
  errno = 0;
  int64_t v = json_object_get_int64(obj_);
  if (errno != 0 || v < min || v > max)
    Fail("integer " + std::string(json_object_get_string(obj_)) + " out of range " +
         std::to_string(min) + " .. " + std::to_string(max));
  return v;
}

double JsonValue::AsNumber() const {
  if (!obj_ || !(json_object_is_type(obj_, json_type_int) || json_object_is_type(obj_, json_type_double)))
    Fail(std::string("expected a number, got ") + TypeName());
  double v = json_object_get_double(obj_);
  if (!std::isfinite(v)) Fail("expected a finite number");
  return v;
}

bool JsonValue::AsBool() const {
  if (!obj_ || !json_object_is_type(obj_, json_type_boolean))
    Fail(std::string("expected true or false, got ") + TypeName());
  return json_object_get_boolean(obj_) != 0;
}

std::string JsonValue::AsString() const {
  if (!IsString()) Fail(std::string("expected a string, got ") + TypeName());
  const char* s = json_object_get_string(obj_);
  size_t len = static_cast<size_t>(json_object_get_string_len(obj_));
  if (std::memchr(s, 0, len)) Fail("a string may not hold a NUL character");
  return std::string(s, len);
}

std::vector<JsonValue> JsonValue::AsArray() const {
  if (!IsArray()) Fail(std::string("expected an array, got ") + TypeName());
  std::vector<JsonValue> out;
  size_t n = json_object_array_length(obj_);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i)
    out.emplace_back(json_object_array_get_idx(obj_, i), true, path_ + "[" + std::to_string(i) + "]");
  return out;
}

int32_t JsonValue::Int32(const char* key, int32_t def) const {
  JsonValue v = Member(key);
  return v.IsNull() ? def : v.AsInt32();
}

uint32_t JsonValue::U32(const char* key, uint32_t def) const {
  JsonValue v = Member(key);
  return v.IsNull() ? def : v.AsU32();
}

uint32_t JsonValue::Word(const char* key, uint32_t def) const {
  JsonValue v = Member(key);
  return v.IsNull() ? def : v.AsWord();
}

double JsonValue::Number(const char* key, double def) const {
  JsonValue v = Member(key);
  return v.IsNull() ? def : v.AsNumber();
}

bool JsonValue::Bool(const char* key, bool def) const {
  JsonValue v = Member(key);
  return v.IsNull() ? def : v.AsBool();
}

std::string JsonValue::String(const char* key, const std::string& def) const {
  JsonValue v = Member(key);
  return v.IsNull() ? def : v.AsString();
}

std::vector<JsonValue> JsonValue::Array(const char* key) const {
  JsonValue v = Member(key);
  return v.IsNull() ? std::vector<JsonValue>() : v.AsArray();
}

std::string JsonValue::RequireString(const char* key) const {
  JsonValue v = Member(key);
  if (v.IsNull()) v.Fail("missing");
  return v.AsString();
}

JsonDocument::JsonDocument(const std::string& text) {
  if (text.size() > INT32_MAX) throw DescriptionError("description: larger than 2 GiB");
  json_tokener* tok = json_tokener_new();
  if (!tok) throw DescriptionError("description: out of memory");
  json_tokener_set_flags(tok, JSON_TOKENER_STRICT);
  root_ = json_tokener_parse_ex(tok, text.c_str(), static_cast<int>(text.size()));
  json_tokener_error err = json_tokener_get_error(tok);
  if (err == json_tokener_continue) err = json_tokener_error_parse_eof;
  size_t at = tok->char_offset;
  if (err == json_tokener_success && at < text.size()) {
    // Only blanks may follow the top value.
    for (size_t i = at; i < text.size(); ++i) {
      if (!std::strchr(" \t\r\n", text[i])) { err = json_tokener_error_parse_unexpected; at = i; break; }
    }
  }
  json_tokener_free(tok);
  if (err != json_tokener_success) {
    json_object_put(root_);
    root_ = nullptr;
    size_t line = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
    throw DescriptionError("description: invalid JSON at line " + std::to_string(line) + ": " +
                           json_tokener_error_desc(err));
  }
  if (!json_object_is_type(root_, json_type_object)) {
    json_object_put(root_);
    root_ = nullptr;
    throw DescriptionError("description: the top value must be an object");
  }
}

JsonDocument::~JsonDocument() { json_object_put(root_); }
