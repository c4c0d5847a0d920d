// INI text: the parser, look-ups, changes and the text written back.
#include "engine/io/ini_file.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/io/file_access.h"

namespace {

char* CopyRange(const char* text, size_t length) {
  char* copy = static_cast<char*>(VN_ALLOC(length + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsComment(char c) { return c == '#' || c == ';'; }

void FreeKeys(IniKey* key) {
  while (key) {
    IniKey* next = key->next;
    VN_FREE(key->name);
    VN_FREE(key->value);
    delete key;
    key = next;
  }
}

// The parse state over one text.
struct Parser {
  const char* text;
  size_t length;
  size_t pos;
  int32_t line;

  bool AtEnd() const { return pos >= length; }

  // Skips blanks and comments; true when a line end or a comment was passed.
  bool Skip() {
    bool passed = false;
    while (pos < length) {
      const char c = text[pos];
      if (IsComment(c)) {
        while (pos < length && text[pos] != '\r' && text[pos] != '\n') ++pos;
        if (pos < length && text[pos] == '\r') ++pos;
        if (pos < length && text[pos] == '\n') {
          ++pos;
          ++line;
        }
        passed = true;
      } else if (IsBlank(c)) {
        if (c == '\n') ++line;
        if (c == '\r' || c == '\n') passed = true;
        ++pos;
      } else {
        break;
      }
    }
    return passed;
  }

  size_t Find(char c) const {
    const void* hit = std::memchr(text + pos, c, length - pos);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text) : length;
  }
};

}  // namespace

IniFile::IniFile(const char* text, uint32_t length) {
  if (text) Parse(text, length);
}

IniFile::IniFile(const char* fileName) {
  if (!fileName) return;
  name_ = CopyRange(fileName, std::strlen(fileName));
  int64_t size = 0;
  void* block = LoadSave_ReadSaveFile(fileName, &size);
  if (!block) block = LoadSave_ReadBundleFile(fileName, &size);
  if (!block) return;
  if (size > 0 && size <= INT64_C(0xFFFFFFFF)) Parse(static_cast<const char*>(block), static_cast<uint32_t>(size));
  VN_FREE(block);
}

IniFile::~IniFile() {
  while (sections_) {
    IniSection* next = sections_->next;
    FreeKeys(sections_->keys);
    VN_FREE(sections_->name);
    delete sections_;
    sections_ = next;
  }
  VN_FREE(name_);
}

void IniFile::Parse(const char* text, uint32_t length) {
  Parser p{text, length, 0, 1};
  if (length > 2 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB)
    p.pos = static_cast<uint8_t>(text[2]) == 0xBF ? 3 : 0;
  p.Skip();
  p.pos = p.Find('[');  // keys before the first section are lost
  IniSection* section = nullptr;
  while (!p.AtEnd()) {
    if (text[p.pos] == '[') {
      ++p.pos;
      const size_t close = p.Find(']');
      if (close >= length) return;  // no closing bracket: the parse ends
      section = new IniSection{CopyRange(text + p.pos, close - p.pos), nullptr, sections_};
      sections_ = section;
      p.pos = close + 1;
      p.Skip();
      continue;
    }
    const size_t equals = p.Find('=');
    if (equals >= length) return;
    size_t keyEnd = equals;
    while (keyEnd > p.pos && (IsBlank(text[keyEnd - 1]) || IsComment(text[keyEnd - 1]))) --keyEnd;
    const char* keyStart = text + p.pos;
    const size_t keyLength = keyEnd - p.pos;
    p.pos = equals + 1;
    const char* value = "";
    size_t valueLength = 0;
    if (!p.AtEnd()) {
      if (p.Skip()) continue;  // the value was empty or only a comment: the key is dropped
      if (!p.AtEnd() && (text[p.pos] == '"' || text[p.pos] == '\'')) {
        const char quote = text[p.pos++];
        value = text + p.pos;
        while (!p.AtEnd() && text[p.pos] != quote && text[p.pos] != '\r' && text[p.pos] != '\n') ++p.pos;
        valueLength = static_cast<size_t>(text + p.pos - value);
        while (!p.AtEnd() && text[p.pos] != '\r' && text[p.pos] != '\n') ++p.pos;  // after the quote
      } else {
        value = text + p.pos;
        while (!p.AtEnd() && text[p.pos] != '\r' && text[p.pos] != '\n' && !IsComment(text[p.pos])) ++p.pos;
        valueLength = static_cast<size_t>(text + p.pos - value);
        while (valueLength > 0 && (value[valueLength - 1] == ' ' || value[valueLength - 1] == '\t')) --valueLength;
      }
    }
    auto* key = new IniKey{CopyRange(keyStart, keyLength), CopyRange(value, valueLength), section->keys};
    section->keys = key;
    p.Skip();
  }
}

IniSection* IniFile::FindSection(const char* section) const {
  if (!section) return nullptr;
  for (IniSection* s = sections_; s; s = s->next)
    if (s->name && std::strcmp(s->name, section) == 0) return s;
  return nullptr;
}

IniKey* IniFile::Find(const char* section, const char* key) const {
  if (!key) return nullptr;
  IniSection* s = FindSection(section);
  if (!s) return nullptr;
  for (IniKey* k = s->keys; k; k = k->next)
    if (k->name && std::strcmp(k->name, key) == 0) return k;
  return nullptr;
}

const char* IniFile::Read(const char* section, const char* key) const {
  const IniKey* k = Find(section, key);
  return k ? k->value : nullptr;
}

void IniFile::Set(const char* section, const char* key, const char* value) {
  changed_ = true;
  if (!section || !key) return;
  if (std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && value && std::strcmp(value, "NOW") == 0) Flush();
    return;
  }
  IniSection* s = FindSection(section);
  if (!s) {
    s = new IniSection{CopyRange(section, std::strlen(section)), nullptr, sections_};
    sections_ = s;
  }
  IniKey* k = nullptr;
  for (IniKey* it = s->keys; it && !k; it = it->next)
    if (it->name && std::strcmp(it->name, key) == 0) k = it;
  if (!k) {
    k = new IniKey{CopyRange(key, std::strlen(key)), nullptr, s->keys};
    s->keys = k;
  }
  VN_FREE(k->value);
  k->value = CopyRange(value ? value : "", value ? std::strlen(value) : 0);
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return false;
  for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
    IniKey* k = *link;
    if (!k->name || std::strcmp(k->name, key) != 0) continue;
    *link = k->next;
    k->next = nullptr;
    FreeKeys(k);
    changed_ = true;
    return true;
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  if (!section) return false;
  for (IniSection** link = &sections_; *link; link = &(*link)->next) {
    IniSection* s = *link;
    if (!s->name || std::strcmp(s->name, section) != 0) continue;
    *link = s->next;
    FreeKeys(s->keys);
    VN_FREE(s->name);
    delete s;
    changed_ = true;
    return true;
  }
  return false;
}

char* IniFile::BuildText(uint32_t* length) const {
  auto text = [](const char* s) { return s ? s : ""; };
  size_t total = 0;
  for (IniSection* s = sections_; s; s = s->next) {
    total += std::strlen(text(s->name)) + 4;
    for (IniKey* k = s->keys; k; k = k->next) total += std::strlen(text(k->name)) + std::strlen(text(k->value)) + 5;
  }
  char* out = static_cast<char*>(VN_ALLOC(total + 1));
  if (!out) {
    if (length) *length = 0;
    return nullptr;
  }
  char* w = out;
  auto put = [&w](const char* s) {
    const size_t n = std::strlen(s);
    std::memcpy(w, s, n);
    w += n;
  };
  for (IniSection* s = sections_; s; s = s->next) {
    put("[");
    put(text(s->name));
    put("]\r\n");
    for (IniKey* k = s->keys; k; k = k->next) {
      put(text(k->name));
      put("=\"");
      put(text(k->value));
      put("\"\r\n");
    }
  }
  *w = '\0';
  if (length) *length = static_cast<uint32_t>(total);
  return out;
}

void IniFile::Flush() {
  if (!name_ || !changed_) return;
  uint32_t length = 0;
  char* text = BuildText(&length);
  if (!text) return;
  LoadSave_WriteSaveFile(name_, text, length);  // a failed write is not reported
  VN_FREE(text);
  changed_ = false;
}

int32_t Ini_ReadInt(const char* value) { return value ? std::atoi(value) : 0; }
