// Container text form: hexadecimal fields, the value codec in its four layouts, and the
// writers and readers of stacks, queues, lists, priority queues and grids.
#include "engine/lib/ds_text_form.h"

#include <cstring>

#include "engine/core/array.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/lib/ds_gc_proxy.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_priority.h"
#include "engine/lib/ds_stack_queue.h"
#include "engine/lib/ds_storage.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/console.h"

namespace {

constexpr int64_t kElementAllowance = 16;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void MakeUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_UNDEFINED;
}

template <typename T>
T ReadLittleEndian(DsTextReader* r) {
  uint64_t bits = 0;
  const size_t n = r->Remaining() < sizeof(T) ? r->Remaining() : sizeof(T);
  for (size_t i = 0; i < n; ++i) bits |= static_cast<uint64_t>(r->bytes[r->position + i]) << (8 * i);
  r->position += n;
  T out;
  if constexpr (sizeof(T) == 4) {
    const uint32_t b = static_cast<uint32_t>(bits);
    std::memcpy(&out, &b, sizeof out);
  } else {
    std::memcpy(&out, &bits, sizeof out);
  }
  return out;
}

template <typename T>
void WriteLittleEndian(DsTextWriter* w, T value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  for (size_t i = 0; i < sizeof value; ++i) w->bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void ReadValue(DsTextReader* r, RValue* v, int32_t mode, int32_t depth);

// A new array value of n elements, each read by readItem; false once the read is refused.
template <typename F>
bool ReadArray(DsTextReader* r, RValue* v, int64_t n, int32_t depth, F&& readItem) {
  if (depth >= DS_TEXT_MAX_DEPTH || !r->CountFits(n)) {
    r->refused = true;
    return false;
  }
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  v->pArray = a;
  v->flags = 0;
  v->kind = RVK_ARRAY;
  if (n > 0 && !Array_SetLength(a, static_cast<int32_t>(n))) {
    r->refused = true;
    return false;
  }
  for (int32_t i = 0; i < n && !r->refused; ++i) readItem(&a->items[i]);
  return !r->refused;
}

// Arrays of the older layouts: rows of values, each row an array of its own.
void ReadRows(DsTextReader* r, RValue* v, int32_t mode, int32_t depth) {
  const int32_t rows = r->ReadInt32();
  ReadArray(r, v, rows, depth, [&](RValue* row) {
    const int32_t n = r->ReadInt32();
    ReadArray(r, row, n, depth + 1, [&](RValue* item) { ReadValue(r, item, mode, depth + 2); });
  });
}

void ReadValue(DsTextReader* r, RValue* v, int32_t mode, int32_t depth) {
  RValueFree(v);
  MakeUndefined(v);
  if (r->refused) return;
  // The whole word is the kind: a word carrying container marks is no kind this form has.
  const uint32_t kind = static_cast<uint32_t>(r->ReadInt32());
  if (mode == DS_TEXT_MODE_LEGACY) {
    r->ReadReal();
    r->ReadString(v, false);
    return;
  }
  if (mode == DS_TEXT_MODE_FIRST) {
    switch (kind) {
      case RVK_NUMBER:
        v->val = r->ReadReal();
        v->kind = RVK_NUMBER;
        return;
      case RVK_STRING: r->ReadString(v, false); return;
      case RVK_ARRAY: ReadRows(r, v, mode, depth); return;
      // Kinds whose zero payload is a sound value keep their kind; reference kinds would
      // hold a null reference and read as undefined instead, and so do pointers.
      case RVK_INT32:
      case RVK_INT64:
      case RVK_NULL:
      case RVK_BOOL:
      case RVK_REF: v->kind = kind; return;
      default: return;
    }
  }
  switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
      v->val = r->ReadReal();
      v->kind = kind;
      return;
    case RVK_STRING: r->ReadString(v, true); return;
    case RVK_ARRAY:
      if (mode == DS_TEXT_MODE_SECOND) {
        const int32_t rows = r->ReadInt32();
        if (rows == 1) {
          const int32_t n = r->ReadInt32();
          ReadArray(r, v, n, depth, [&](RValue* item) { ReadValue(r, item, mode, depth + 1); });
        } else {
          ReadArray(r, v, rows, depth, [&](RValue* row) {
            const int32_t n = r->ReadInt32();
            ReadArray(r, row, n, depth + 1, [&](RValue* item) { ReadValue(r, item, mode, depth + 2); });
          });
        }
      } else {
        const int32_t n = r->ReadInt32();
        ReadArray(r, v, n, depth, [&](RValue* item) { ReadValue(r, item, mode, depth + 1); });
      }
      return;
    case RVK_PTR: r->ReadInt64(); return;  // an address from a text points nowhere: undefined
    case RVK_INT64:
    case RVK_REF:
      v->v64 = r->ReadInt64();
      v->kind = kind;
      return;
    case RVK_UNDEFINED: return;
    case RVK_INT32:
      v->v32 = r->ReadInt32();
      v->kind = RVK_INT32;
      return;
    default:
      g_DebugConsole->Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int32_t>(kind));
      return;
  }
}

void WriteValue(DsTextWriter* w, const RValue* v) {
  const uint32_t kind = RValueKindOf(v);
  w->WriteInt32(static_cast<int32_t>(kind));
  switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL: w->WriteReal(v->val); return;
    case RVK_STRING: w->WriteString(v->pRefString ? v->pRefString->text : nullptr); return;
    case RVK_ARRAY: {
      const RefDynamicArrayOfRValue* a = v->pArray;
      if (!a) {
        w->WriteInt32(0);
        return;
      }
      bool cycle = false;
      for (const void* open : w->arrays) cycle = cycle || open == a;
      if (cycle || static_cast<int32_t>(w->arrays.size()) >= DS_TEXT_MAX_DEPTH) {
        // Written empty so the text stays finite and readable.
        g_DebugConsole->Output("Attempting to WriteValue for an array that contains itself or nests too deep\n");
        w->WriteInt32(0);
        return;
      }
      w->arrays.push_back(a);
      w->WriteInt32(a->length);
      for (int32_t i = 0; i < a->length; ++i) WriteValue(w, &a->items[i]);
      w->arrays.pop_back();
      return;
    }
    case RVK_PTR:
    case RVK_INT64:
    case RVK_REF: w->WriteInt64(v->v64); return;
    case RVK_UNDEFINED: return;
    case RVK_INT32: w->WriteInt32(v->v32); return;
    default:
      g_DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(v->kind));
      return;
  }
}

// Reads a value and stores a counted copy through store, then lets the read value go.
template <typename Store>
void ReadInto(DsTextReader* r, int32_t mode, Store&& store) {
  RValue v;
  MakeUndefined(&v);
  ReadValue(r, &v, mode, 0);
  if (!r->refused) store(&v);
  RValueFree(&v);
}

// Makes *items exactly n slots of real 0 (no storage for 0).
bool ExactStorage(RValue** items, int32_t* capacity, int32_t n, const char* what) {
  DsStorage_Free(items, capacity);
  return n == 0 || DsStorage_Grow(items, capacity, n, what);
}

void StoreCopy(RValue* slot, const RValue* v, DS_GCProxy** proxy, int32_t kind, void* container) {
  if (DsValue_NeedsProxy(v)) DsGCProxy_Ensure(proxy, kind, container);
  DsWriteOwner owner(*proxy);
  RValueSet(slot, v);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Fields

void DsTextWriter::WriteInt32(int32_t v) { WriteLittleEndian(this, v); }
void DsTextWriter::WriteReal(double v) { WriteLittleEndian(this, v); }
void DsTextWriter::WriteInt64(int64_t v) { WriteLittleEndian(this, v); }

void DsTextWriter::WriteString(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  WriteInt32(static_cast<int32_t>(n));
  bytes.insert(bytes.end(), text, text + n);
}

char* DsTextWriter::ToHex() const {
  static const char kDigits[] = "0123456789ABCDEF";
  char* text = static_cast<char*>(VN_ALLOC(bytes.size() * 2 + 1));
  if (!text) return nullptr;
  for (size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  text[bytes.size() * 2] = '\0';
  return text;
}

DsTextReader::DsTextReader(const char* text) {
  if (!text) return;
  for (const char* p = text; p[0] && p[1]; p += 2) {
    const int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
    if (hi < 0 || lo < 0) break;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  elementBudget = static_cast<int64_t>(bytes.size()) + kElementAllowance;
}

int32_t DsTextReader::ReadInt32() { return ReadLittleEndian<int32_t>(this); }
double DsTextReader::ReadReal() { return ReadLittleEndian<double>(this); }
int64_t DsTextReader::ReadInt64() { return ReadLittleEndian<int64_t>(this); }

void DsTextReader::ReadString(RValue* out, bool emptyHasText) {
  const int32_t count = ReadInt32();
  RefString* s;
  if (count <= 0) {
    s = RefString_Create(emptyHasText ? "" : nullptr);
  } else {
    const size_t n = static_cast<size_t>(count) < Remaining() ? static_cast<size_t>(count) : Remaining();
    s = RefString_CreateBytes(reinterpret_cast<const char*>(bytes.data() + position), static_cast<int32_t>(n));
    position += n;
  }
  RValueFree(out);
  out->pRefString = s;
  out->flags = 0;
  out->kind = RVK_STRING;
}

bool DsTextReader::CountFits(int64_t count) {
  if (count >= 0 && count <= elementBudget) {
    elementBudget -= count;
    return true;
  }
  refused = true;
  return false;
}

void DsValue_Write(DsTextWriter* w, const RValue* v) { WriteValue(w, v); }

void DsValue_Read(DsTextReader* r, RValue* v, int32_t mode) { ReadValue(r, v, mode, 0); }

int32_t DsText_ModeOf(int32_t version, int32_t kindBase, bool legacy) {
  if (version < kindBase + 1 || version > kindBase + 3) return -1;
  if (legacy) return DS_TEXT_MODE_LEGACY;
  switch (version - kindBase) {
    case 1: return DS_TEXT_MODE_FIRST;
    case 2: return DS_TEXT_MODE_SECOND;
    default: return DS_TEXT_MODE_CURRENT;
  }
}

// ---------------------------------------------------------------------------------------
// Legacy map pair fields

namespace {
// Digit values as the old writer decoded them: upper-case letters are the only ones that
// give correct values, and nothing here reads past the field.
int LegacyDigit(char c) { return static_cast<unsigned char>(c) < 'A' ? c - '0' : c - 'A' + 10; }
bool FieldEnd(char c) { return c == '\0' || c == ':' || c == ','; }
}  // namespace

char* DsText_HexToText(const char** cursor) {
  const char* p = *cursor;
  size_t digits = 0;
  while (!FieldEnd(p[digits])) ++digits;
  char* text = static_cast<char*>(VN_ALLOC(digits / 2 + 1));
  size_t n = 0;
  for (size_t i = 0; i + 1 < digits; i += 2)
    text[n++] = static_cast<char>(LegacyDigit(p[i]) * 16 + LegacyDigit(p[i + 1]));
  text[n] = '\0';
  *cursor = p + digits;
  return text;
}

double DsText_HexToReal(const char** cursor) {
  const char* p = *cursor;
  size_t digits = 0;
  while (!FieldEnd(p[digits])) ++digits;
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i) {
    uint8_t byte = 0;
    if (2 * i + 1 < digits) byte = static_cast<uint8_t>(LegacyDigit(p[2 * i]) * 16 + LegacyDigit(p[2 * i + 1]));
    bits = bits << 8 | byte;
  }
  *cursor = p + digits;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// ---------------------------------------------------------------------------------------
// Stack

char* CDS_Stack::WriteText() const {
  DsTextWriter w;
  w.WriteInt32(DS_TEXT_STACK + 3);
  w.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) DsValue_Write(&w, &items[i]);
  return w.ToHex();
}

bool CDS_Stack::ReadText(const char* text, bool legacy) {
  DsTextReader r(text);
  const int32_t mode = DsText_ModeOf(r.ReadInt32(), DS_TEXT_STACK, legacy);
  if (mode < 0) return false;
  Clear();
  const int32_t n = r.ReadInt32();
  if (!r.CountFits(n) || !ExactStorage(&items, &capacity, n, "ds_stack")) return false;
  for (int32_t i = 0; i < n && !r.refused; ++i) {
    ReadInto(&r, mode, [&](const RValue* v) { StoreCopy(&items[i], v, &proxy, DS_KIND_STACK, this); });
    count = i + 1;
  }
  if (r.refused) Clear();
  return !r.refused;
}

// ---------------------------------------------------------------------------------------
// Queue

char* CDS_Queue::WriteText() const {
  DsTextWriter w;
  w.WriteInt32(DS_TEXT_QUEUE + 3);
  w.WriteInt32(tail);
  w.WriteInt32(head);
  w.WriteInt32(capacity);
  for (int32_t i = 0; i < capacity; ++i) DsValue_Write(&w, &items[i]);
  return w.ToHex();
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
  DsTextReader r(text);
  const int32_t mode = DsText_ModeOf(r.ReadInt32(), DS_TEXT_QUEUE, legacy);
  if (mode < 0) return false;
  Clear();
  const int32_t newTail = r.ReadInt32(), newHead = r.ReadInt32(), n = r.ReadInt32();
  // Head and tail must name a run of the slots the text gives.
  if (!r.CountFits(n) || newHead < 0 || newHead > newTail || newTail > n) return false;
  if (!ExactStorage(&items, &capacity, n, "ds_queue")) return false;
  for (int32_t i = 0; i < n && !r.refused; ++i)
    ReadInto(&r, mode, [&](const RValue* v) { StoreCopy(&items[i], v, &proxy, DS_KIND_QUEUE, this); });
  if (r.refused) {
    Clear();
    return false;
  }
  tail = newTail;
  head = newHead;
  return true;
}

// ---------------------------------------------------------------------------------------
// List

char* CDS_List::WriteText() const {
  DsTextWriter w;
  w.WriteInt32(DS_TEXT_LIST + 3);
  w.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) DsValue_Write(&w, &items[i]);
  return w.ToHex();
}

bool CDS_List::ReadText(const char* text, bool legacy) {
  DsTextReader r(text);
  const int32_t mode = DsText_ModeOf(r.ReadInt32(), DS_TEXT_LIST, legacy);
  if (mode < 0) return false;
  Clear();
  const int32_t n = r.ReadInt32();
  if (!r.CountFits(n) || !ExactStorage(&items, &capacity, n, "ds_list")) return false;
  for (int32_t i = 0; i < n && !r.refused; ++i) {
    ReadInto(&r, mode, [&](const RValue* v) { StoreCopy(&items[i], v, &proxy, DS_KIND_LIST, this); });
    count = i + 1;
  }
  if (r.refused) Clear();
  return !r.refused;
}

// ---------------------------------------------------------------------------------------
// Priority

char* CDS_Priority::WriteText() const {
  DsTextWriter w;
  w.WriteInt32(DS_TEXT_PRIORITY + 3);
  w.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) DsValue_Write(&w, &priorities[i]);
  for (int32_t i = 0; i < count; ++i) DsValue_Write(&w, &values[i]);
  return w.ToHex();
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
  DsTextReader r(text);
  const int32_t mode = DsText_ModeOf(r.ReadInt32(), DS_TEXT_PRIORITY, legacy);
  if (mode < 0) return false;
  Clear();
  const int32_t n = r.ReadInt32();
  // Two values per entry.
  if (!r.CountFits(static_cast<int64_t>(n) * 2) || !ExactStorage(&priorities, &priorityCapacity, n, "ds_priority") ||
      !ExactStorage(&values, &valueCapacity, n, "ds_priority")) {
    Clear();
    return false;
  }
  for (int32_t i = 0; i < n && !r.refused; ++i)
    ReadInto(&r, mode, [&](const RValue* v) { StoreCopy(&priorities[i], v, &proxy, DS_KIND_PRIORITY, this); });
  for (int32_t i = 0; i < n && !r.refused; ++i)
    ReadInto(&r, mode, [&](const RValue* v) { StoreCopy(&values[i], v, &proxy, DS_KIND_PRIORITY, this); });
  count = n;
  if (r.refused) Clear();
  return !r.refused;
}

// ---------------------------------------------------------------------------------------
// Grid

char* CDS_Grid::WriteText() const {
  DsTextWriter w;
  w.WriteInt32(DS_TEXT_GRID + 3);
  w.WriteInt32(width);
  w.WriteInt32(height);
  if (cells)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) DsValue_Write(&w, Cell(x, y));
  return w.ToHex();
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
  DsTextReader r(text);
  const int32_t mode = DsText_ModeOf(r.ReadInt32(), DS_TEXT_GRID, legacy);
  if (mode < 0) return false;
  const int32_t w = r.ReadInt32(), h = r.ReadInt32();
  // Sizes of zero or less are a grid without cells; a positive size must fit the text.
  const bool hasCells = w > 0 && h > 0;
  if (hasCells && !r.CountFits(static_cast<int64_t>(w) * h)) {
    SetSize(0, 0);
    return false;
  }
  if (!SetSize(w, h)) return false;
  for (int32_t x = 0; hasCells && x < w && !r.refused; ++x)
    for (int32_t y = 0; y < h && !r.refused; ++y)
      ReadInto(&r, mode, [&](const RValue* v) { SetCell(x, y, v); });
  if (r.refused) SetSize(0, 0);
  return !r.refused;
}
