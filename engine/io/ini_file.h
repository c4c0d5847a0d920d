// INI text: sections of key/value pairs, parsed, looked up, changed and written back whole.
#pragma once
#include <cstdint>

struct IniKey {
  char* name;
  char* value;
  IniKey* next;
};

struct IniSection {
  char* name;
  IniKey* keys;  // newest first
  IniSection* next;
};

class IniFile {
 public:
  // From a text of length bytes (no name: never written).
  IniFile(const char* text, uint32_t length);
  // From a file: the save area's copy when there is one, else the bundle's; missing = empty.
  explicit IniFile(const char* fileName);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Look-ups take the first match in list order: the last of equal names in the text.
  IniKey* Find(const char* section, const char* key) const;
  const char* Read(const char* section, const char* key) const;  // the value, or null
  IniSection* FindSection(const char* section) const;
  // Sets the value (the changed flag first, always). Section "SYSTEM_COMMAND" stores nothing:
  // key "INI_FILE_FLUSH" with value "NOW" writes the file at once.
  void Set(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);
  // The whole text: "[name]\r\n" then "key=\"value\"\r\n" per key, in list order. A
  // memory-manager block the caller frees; *length gets its length.
  char* BuildText(uint32_t* length) const;
  // Writes the text into the save area when named and changed, and clears the flag.
  void Flush();

  const char* name() const { return name_; }
  bool changed() const { return changed_; }
  IniSection* sections() const { return sections_; }

 private:
  void Parse(const char* text, uint32_t length);

  char* name_ = nullptr;
  bool changed_ = false;
  IniSection* sections_ = nullptr;
};

// The leading decimal integer of a value (0 without one), as atoi reads it.
int32_t Ini_ReadInt(const char* value);
