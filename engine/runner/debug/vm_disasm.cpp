// Bytecode listings and source-line lookup.
#include "engine/runner/debug/vm_disasm.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/runtime_error.h"
#include "engine/core/var_names.h"
#include "engine/core/vm.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/debug_info.h"

namespace {

const char* Mnemonic(uint8_t op, int16_t low) {
  switch (op) {
    case 0x05: return "popv";
    case 0x07: return "conv";
    case 0x08: return "mul";
    case 0x09: return "div";
    case 0x0A: return "rem";
    case 0x0B: return "mod";
    case 0x0C: return "add";
    case 0x0D: return "sub";
    case 0x0E: return "and";
    case 0x0F: return "or";
    case 0x10: return "xor";
    case 0x11: return "neg";
    case 0x12: return "not";
    case 0x13: return "shl";
    case 0x14: return "shr";
    case 0x15: return "set";
    case 0x45: return "pop";
    case 0x80: return "pushv";
    case 0x84: return "push.i";
    case 0x86: return "dup";
    case 0x99: case 0xD9: return "call";
    case 0x9C: return "ret";
    case 0x9D: return "exit";
    case 0x9E: return "popz";
    case 0xB6: return "b";
    case 0xB7: return "bt";
    case 0xB8: return "bf";
    case 0xBA: return "pushenv";
    case 0xBB: return "popenv";
    case 0xC0: return "push";
    case 0xC1: return "push.l";
    case 0xC2: return "push.g";
    case 0xC3: return "push.b";
    case 0xFF: {
      static const char* const kBreak[] = {"chkindex", "pushaf", "popaf", "pushac", "setowner",
                                           "isstaticok", "setstatic", "savearef", "restorearef"};
      return (low <= -1 && low >= -9) ? kBreak[-low - 1] : "break";
    }
    default: return "unknown";
  }
}

const char* Suffix(uint8_t type) {
  static const char* const kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u",
                                          "", "", "", "", "", ".e"};
  return kSuffix[type & 15];
}

void PadTo(std::string* s, size_t* column, size_t to) {
  while (*column < to) {
    s->push_back(' ');
    ++*column;
  }
}

}  // namespace

std::string VM_DisassembleLine(const uint8_t* code, uint32_t size, uint32_t offset, uint64_t base, uint32_t* next) {
  char piece[4096];
  std::string line;
  std::snprintf(piece, sizeof piece, "[%08x] %08x : ", static_cast<uint32_t>(base + offset), offset);
  line += piece;
  if (offset >= size || size - offset < 4) {
    line += "<truncated>\n";
    if (next) *next = size;
    return line;
  }
  uint32_t word;
  std::memcpy(&word, code + offset, 4);
  const uint8_t op = static_cast<uint8_t>(word >> 24);
  const uint8_t t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
  const int16_t low = static_cast<int16_t>(word & 0xFFFF);
  uint32_t length = 4;
  if (word & 0x40000000u) length += static_cast<uint32_t>(VMOperandSize[t1]);
  const bool fits = size - offset >= length;
  if (!fits) length = size - offset;
  size_t column = 11;
  for (uint32_t k = 0; k < length; ++k) {
    std::snprintf(piece, sizeof piece, "%02x", code[offset + k]);
    line += piece;
    column += 2;
  }
  PadTo(&line, &column, 36);
  const char* name = Mnemonic(op, low);
  line += name;
  column += std::strlen(name);
  if ((op & 0xA0) == 0x80) {
    line += Suffix(t1);
    column += 2;
  } else if ((op & 0xA0) == 0) {
    line += Suffix(t1);
    line += Suffix(t2);
    column += 4;
  }
  PadTo(&line, &column, 46);
  if (!fits) {
    line += "<operand runs past the code>";
  } else if (op == 0x84) {
    std::snprintf(piece, sizeof piece, "%d", low);
    line += piece;
  } else if (word & 0x40000000u) {
    const uint8_t* p = code + offset + 4;
    uint32_t u32 = 0;
    if (VMOperandSize[t1] >= 4) std::memcpy(&u32, p, 4);
    switch (t1) {
      case 0: { double d; std::memcpy(&d, p, 8); std::snprintf(piece, sizeof piece, "%f", d); break; }
      case 1: { float f; std::memcpy(&f, p, 4); std::snprintf(piece, sizeof piece, "%f", static_cast<double>(f)); break; }
      case 2: {
        const int32_t v = static_cast<int32_t>(u32);
        const char* fn = nullptr;
        if ((op & 31) == 25 && v >= 0 && v < 100000 && v < Function_Count()) Function_Get(v, &fn, nullptr, nullptr);
        if (fn) std::snprintf(piece, sizeof piece, "%s", fn);
        else std::snprintf(piece, sizeof piece, "%d", v);
        break;
      }
      case 3: { int64_t l; std::memcpy(&l, p, 8); std::snprintf(piece, sizeof piece, "%" PRId64, l); break; }
      case 4: std::snprintf(piece, sizeof piece, "%s", u32 == 1 ? "true" : "false"); break;
      case 5:
        if (u32 & 0x20000000u) {
          const char* v = VarName_GetName(static_cast<int32_t>(u32 & 0x7FFFFFF));
          std::snprintf(piece, sizeof piece, "$%s$", v ? v : "<unknown>");
        } else {
          std::snprintf(piece, sizeof piece, "$unknown$");
        }
        break;
      case 6: case 7: {
        bool exists = false;
        const char* text = g_VMString ? g_VMString(u32, &exists) : nullptr;
        std::snprintf(piece, sizeof piece, "\"%s\"", text ? text : "");
        break;
      }
      default: piece[0] = 0; break;
    }
    line += piece;
  } else if (t1 == 15 && (op & 31) != 22 && !(op & 0x20)) {
    std::snprintf(piece, sizeof piece, "%d", low);
    line += piece;
  } else if (op & 0x20) {
    int32_t b = static_cast<int32_t>(word & 0x7FFFFF);
    if (b & 0x400000) b -= 0x800000;
    std::snprintf(piece, sizeof piece, "0x%08x", static_cast<uint32_t>(static_cast<int64_t>(offset) + b * 4));
    line += piece;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += "\n";
  if (next) *next = offset + length;
  return line;
}

uint32_t VM_DisassembleInstruction(const char*, const uint8_t* code, uint32_t size, uint32_t offset,
                                   tagIConsole* console) {
  uint32_t next = size;
  const std::string line =
      VM_DisassembleLine(code, size, offset, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(code)), &next);
  if (console) console->Output("%s", line.c_str());
  return next;
}

void VM_DisassembleBuffer(const char* name, const uint8_t* code, uint32_t size, tagIConsole* console) {
  for (uint32_t at = 0; at < size;) at = VM_DisassembleInstruction(name, code, size, at, console);
}

bool VM_FindPosition(const uint8_t* table, uint32_t tableBytes, int32_t offset, VMPositionPair* out) {
  if (!table || tableBytes < 4) return false;
  uint32_t n = 0;
  std::memcpy(&n, table, 4);
  uint32_t pairs = n / 2;
  if (pairs > (tableBytes - 4) / 8) pairs = (tableBytes - 4) / 8;
  bool found = false;
  for (uint32_t i = 0; i < pairs; ++i) {
    VMPositionPair p;
    std::memcpy(&p, table + 4 + 8 * i, 8);
    if (p.offset > offset) break;
    *out = p;
    found = true;
  }
  return found;
}

namespace {

struct LineRecord {
  int32_t position;
  int32_t line;
  std::string file;
};

std::map<const char*, std::vector<LineRecord>> s_LineIndexes;

// Length of the UTF-8 sequence starting with byte c (1 for stray bytes).
size_t CharBytes(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

// The directive begins its line: "#line NAME NUMBER".
const std::vector<LineRecord>& LineIndex(const char* text) {
  auto it = s_LineIndexes.find(text);
  if (it != s_LineIndexes.end()) return it->second;
  std::vector<LineRecord> index;
  index.push_back({0, 1, ""});
  int32_t line = 1;
  std::string file;
  int32_t chars = 0;
  for (const char* p = text; *p;) {
    const size_t n = CharBytes(static_cast<unsigned char>(*p));
    size_t k = 1;
    while (k < n && p[k]) ++k;
    const bool newline = *p == '\n';
    p += k;
    ++chars;
    if (!newline) continue;
    if (std::strncmp(p, "#line ", 6) == 0) {
      const char* t = p + 6;
      const char* e = t;
      while (*e && *e != ' ' && *e != '\t' && *e != '\n') ++e;
      file.assign(t, e);
      // The directive's own line counts as number - 1, so the line after it is number.
      line = static_cast<int32_t>(std::strtol(e, nullptr, 10)) - 2;
    }
    index.push_back({chars, line + 1, file});
    ++line;
  }
  index.push_back({chars, line, ""});
  return s_LineIndexes.emplace(text, std::move(index)).first->second;
}

}  // namespace

int32_t VM_SourceLineNumber(const VMPositionPair* pair, const char* source, std::string* file) {
  if (file) file->clear();
  if (!pair || !source || pair->position < 0) return -1;
  const std::vector<LineRecord>& index = LineIndex(source);
  size_t lo = 0, hi = index.size() - 1;
  if (pair->position >= index.back().position) lo = index.size() - 2;
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (index[mid].position <= pair->position) lo = mid;
    else hi = mid;
  }
  if (file) *file = index[lo].file;
  return index[lo].line;
}

std::string VM_SourceLineText(const VMPositionPair* pair, const char* source) {
  if (!pair || !source) return "<unknown source line>";
  int32_t count = 0;
  for (const char* p = source; *p; p += CharBytes(static_cast<unsigned char>(*p)) > std::strlen(p) ? std::strlen(p) : CharBytes(static_cast<unsigned char>(*p))) ++count;
  int32_t target = pair->position < count - 1 ? pair->position : count - 1;
  if (target < 0) target = 0;
  const char* lineStart = source;
  const char* p = source;
  for (int32_t i = 0; i < target && *p; ++i) {
    const bool newline = *p == '\n';
    size_t n = CharBytes(static_cast<unsigned char>(*p));
    if (n > std::strlen(p)) n = std::strlen(p);
    p += n;
    if (newline) lineStart = p;
  }
  std::string out;
  for (const char* q = lineStart; *q && *q != '\n';) {
    size_t n = CharBytes(static_cast<unsigned char>(*q));
    if (n > std::strlen(q)) n = std::strlen(q);
    if (out.size() + n > 255) break;
    out.append(q, n);
    q += n;
  }
  return out;
}

void VM_SourceLineCacheClear() { s_LineIndexes.clear(); }

bool VM_InterpretedFrame(InterpretedFrameInfo* out) {
  CCode* code = nullptr;
  const char* name = nullptr;
  int32_t pc = 0;
  if (!out || !VM_CurrentFrame(&code, &name, &pc)) return false;
  static std::string s_LineText;
  out->codeName = name;
  out->line = -1;
  out->sourceLine = nullptr;
  if (!code) return true;
  const uint8_t* table = DebugInfo_GetEntry(code->index);
  const char* source = DebugInfo_SourceText(code->index);
  if (!table || !source) return true;
  uint32_t n = 0;
  std::memcpy(&n, table, 4);  // the reader checked the whole table lies inside the file
  VMPositionPair pair{};
  if (!VM_FindPosition(table, 4 + (n / 2) * 8, pc, &pair)) return true;
  out->line = VM_SourceLineNumber(&pair, source, nullptr);
  s_LineText = VM_SourceLineText(&pair, source);
  out->sourceLine = s_LineText.c_str();
  return true;
}
