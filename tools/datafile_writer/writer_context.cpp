// The string pool, name lookup and the shared record shapes of the chunk writers.
#include "tools/datafile_writer/writer_context.h"

#include <cctype>

uint32_t WriterContext::Intern(const std::string& text) {
  auto it = stringIds.find(text);
  if (it != stringIds.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(strings.size());
  strings.push_back(text);
  stringIds.emplace(text, id);
  return id;
}

void WriterContext::StringRef(const std::string& text) {
  stringRefs.push_back({out.Placeholder(), Intern(text)});
}

void WriterContext::StringRefOrZero(const JsonValue& v) {
  if (v.IsNull()) out.U32(0);
  else StringRef(v.AsString());
}

int32_t WriterContext::Index(const JsonValue& v, const std::unordered_map<std::string, int32_t>& names,
                             const char* what, bool allowNone) const {
  if (v.IsNull()) {
    if (allowNone) return -1;
    v.Fail("missing");
  }
  if (v.IsString()) {
    std::string name = v.AsString();
    auto it = names.find(name);
    if (it == names.end()) v.Fail(std::string("no ") + what + " named \"" + name + "\"");
    if (it->second == kAmbiguous) v.Fail(std::string("more than one ") + what + " is named \"" + name + "\"");
    return it->second;
  }
  int32_t index = v.AsInt32();
  if (index < (allowNone ? -1 : 0)) v.Fail(std::string("not a valid ") + what + " index");
  return index;
}

void WritePointerList(WriterContext& ctx, const std::vector<JsonValue>& items,
                      const std::function<void(const JsonValue&, size_t)>& item) {
  ctx.out.U32(static_cast<uint32_t>(items.size()));
  size_t table = ctx.out.Position();
  for (size_t i = 0; i < items.size(); ++i) ctx.out.U32(0);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].IsNull()) continue;
    ctx.out.PatchU32(table + 4 * i, static_cast<uint32_t>(ctx.out.Position()));
    item(items[i], i);
  }
}

void WriteActionList(WriterContext& ctx, int32_t codeIndex) {
  ctx.out.U32(1);
  ctx.out.U32(static_cast<uint32_t>(ctx.out.Position() + 4));
  ctx.out.Zeros(32);  // the readers take nothing but the code index
  ctx.out.I32(codeIndex);
}

std::vector<uint8_t> ReadBytes(const JsonValue& v) {
  std::vector<uint8_t> bytes;
  if (v.IsNull()) return bytes;
  if (v.IsArray()) {  // 32-bit instruction and operand words
    for (const JsonValue& w : v.AsArray()) {
      uint32_t word = w.AsWord();
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    return bytes;
  }
  std::string hex = v.AsString();  // bytes in file order; blanks between them are allowed
  int high = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) v.Fail("expected hexadecimal digits");
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0) v.Fail("odd number of hexadecimal digits");
  return bytes;
}

