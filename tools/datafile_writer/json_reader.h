// Checked access to a parsed JSON description: every value knows its path, so a wrong type,
// an unknown key or a value out of range is reported where it stands.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

struct json_object;

// Thrown for any fault in a description; the message starts with the value's path.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonValue {
 public:
  JsonValue() = default;
  JsonValue(json_object* obj, bool present, std::string path)
      : obj_(obj), present_(present), path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  bool Present() const { return present_; }  // false for a missing key
  bool IsNull() const { return obj_ == nullptr; }  // missing or JSON null
  bool IsString() const;
  bool IsInt() const;
  bool IsArray() const;
  bool IsObject() const;

  [[noreturn]] void Fail(const std::string& what) const;

  // Objects: refuses keys outside the list, so a misspelt key is never silently ignored.
  void RequireObject(std::initializer_list<const char*> allowed) const;
  void RequireObject(const std::vector<const char*>& allowed) const;
  JsonValue Member(const char* key) const;
  bool Has(const char* key) const { return !Member(key).IsNull(); }

  // Values. Integers are whole JSON numbers; Word takes -2^31 .. 2^32-1, so a field may be
  // given as a signed value or as its bit pattern.
  int64_t AsInt(int64_t min, int64_t max) const;
  int32_t AsInt32() const { return static_cast<int32_t>(AsInt(INT32_MIN, INT32_MAX)); }
  uint32_t AsU32() const { return static_cast<uint32_t>(AsInt(0, UINT32_MAX)); }
  uint32_t AsWord() const { return static_cast<uint32_t>(AsInt(INT32_MIN, UINT32_MAX)); }
  double AsNumber() const;
  bool AsBool() const;
  std::string AsString() const;
  std::vector<JsonValue> AsArray() const;

  // Members with a default for a missing or null key.
  int32_t Int32(const char* key, int32_t def) const;
  uint32_t U32(const char* key, uint32_t def) const;
  uint32_t Word(const char* key, uint32_t def) const;
  double Number(const char* key, double def) const;
  bool Bool(const char* key, bool def) const;
  std::string String(const char* key, const std::string& def) const;
  std::vector<JsonValue> Array(const char* key) const;  // empty when missing

  std::string RequireString(const char* key) const;

 private:
  const char* TypeName() const;

  json_object* obj_ = nullptr;
  bool present_ = false;
  std::string path_;
};

// Parses the text; the returned document owns the tree.
class JsonDocument {
 public:
  explicit JsonDocument(const std::string& text);
  ~JsonDocument();
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;
  JsonValue Root() const { return JsonValue(root_, true, ""); }

 private:
  json_object* root_ = nullptr;
};
