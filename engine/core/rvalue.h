// RValue: the 16-byte script value, its kinds and the operations that make, copy and release it.
#pragma once
#include <cstdint>

struct RefString;
class RefDynamicArrayOfRValue;
class KXObjectBase;
class IValueStream;

// Kinds live in the low 24 bits of the kind word; the top 8 bits are container marks that
// every copy carries along and every test ignores.
enum RValueKind : uint32_t {
  RVK_NUMBER = 0,
  RVK_STRING = 1,
  RVK_ARRAY = 2,
  RVK_PTR = 3,
  RVK_VEC3 = 4,
  RVK_UNDEFINED = 5,
  RVK_STRUCT = 6,
  RVK_INT32 = 7,
  RVK_VEC4 = 8,
  RVK_VEC44 = 9,
  RVK_INT64 = 10,
  RVK_ACCESSOR = 11,
  RVK_NULL = 12,
  RVK_BOOL = 13,
  RVK_ITERATOR = 14,
  RVK_REF = 15,
  RVK_UNSET = 0x00FFFFFF,
};
constexpr uint32_t RVK_KIND_MASK = 0x00FFFFFF;
constexpr uint32_t RVK_MARKER_MASK = 0xFF000000;

// Kind sets, tested over 1 << (kind & 31); unset lands on bit 31, outside all of them.
constexpr uint32_t RVK_SET_REFERENCE = 0x46;   // string, array, struct
constexpr uint32_t RVK_SET_COLLECTED = 0x844;  // array, struct, accessor
constexpr uint32_t RVK_SET_NUMERIC = 0x2481;   // number, int32, int64, bool

// flags bit 3: a ptr value owns (and deletes) its pointee.
constexpr uint32_t RVF_OWNS_POINTEE = 8;

// What an owning ptr value points at: any runtime object deleted through its vtable.
class CRuntimeObject {
 public:
  virtual ~CRuntimeObject() = default;
};

struct RValue {
  union {
    double val;
    int32_t v32;
    int64_t v64;
    void* ptr;
    RefString* pRefString;
    RefDynamicArrayOfRValue* pArray;
    KXObjectBase* pObj;
  };
  uint32_t flags;
  uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes everywhere it is stored");

inline uint32_t RValueKindOf(const RValue* v) { return v->kind & RVK_KIND_MASK; }
inline bool RValueKindIn(uint32_t kind, uint32_t set) { return ((set >> (kind & 31)) & 1) != 0; }
inline bool RValueHoldsReference(const RValue* v) {
  return RValueKindIn(v->kind, RVK_SET_REFERENCE);
}

// Lifecycle.
void RValueFree(RValue* v);                                // releases by kind; kind and flags stay
RValue* RValueCopy(RValue* dst, const RValue* src);        // payload plus the reference it needs
RValue* RValueCopyConstruct(RValue* dst, const RValue* src);
RValue* RValueCopyInit(RValue* dst, const RValue* src);
RValue* RValueAssignSlow(RValue* dst, const RValue* src);  // the reference-kind path of RValueAssign
void RValueSet(RValue* dst, const RValue* src);

inline void RValueDestroy(RValue* v) {
  if (RValueHoldsReference(v)) RValueFree(v);
}
// Exit-time destructor of function-local statics and of the literal string values.
inline void RValueDestroyStatic(RValue* v) { RValueDestroy(v); }

inline RValue* RValueAssign(RValue* dst, const RValue* src) {
  if (dst == src) return dst;
  if (RValueHoldsReference(dst) || RValueHoldsReference(src)) return RValueAssignSlow(dst, src);
  *dst = *src;
  return dst;
}

inline void RValueInitUnset(RValue* v) {
  v->v64 = 0;
  v->kind = RVK_UNSET;
}

// Constructors: write kind and payload of uninitialised storage, flags untouched.
inline void RValueFromReal(RValue* v, double d) {
  v->val = d;
  v->kind = RVK_NUMBER;
}
inline void RValueFromInt(RValue* v, int32_t i) { RValueFromReal(v, static_cast<double>(i)); }
inline void RValueFromFloat(RValue* v, float f) { RValueFromReal(v, static_cast<double>(f)); }
inline void RValueFromBool(RValue* v, bool b) {
  v->val = b ? 1.0 : 0.0;
  v->kind = RVK_BOOL;
}
// A constant record on the text itself: the text is never copied and never freed.
void RValueInitConstString(RValue* v, const char* text);
// A record on a fresh copy of the text.
void RValueInitString(RValue* v, const char* text);

// Setters: release the old content, then write kind and payload; flags untouched.
inline void RValueAssignReal(RValue* v, double d) {
  if (RValueHoldsReference(v)) RValueFree(v);
  RValueFromReal(v, d);
}
inline void RValueAssignInt(RValue* v, int32_t i) { RValueAssignReal(v, static_cast<double>(i)); }
inline void RValueAssignFloat(RValue* v, float f) { RValueAssignReal(v, static_cast<double>(f)); }
inline void RValueAssignBool(RValue* v, bool b) {
  if (RValueHoldsReference(v)) RValueFree(v);
  RValueFromBool(v, b);
}
inline void RValueAssignInt64(RValue* v, int64_t i) {
  if (RValueHoldsReference(v)) RValueFree(v);
  v->v64 = i;
  v->kind = RVK_INT64;
}
void RValueSetString(RValue* v, const char* text);
void RValueAssignStringRecord(RValue* v, RefString* record);

// Value records in byte buffers. Both return false when the record could not be written
// or read in full. A refused read leaves the value undefined and owning nothing.
constexpr int RVALUE_RECORD_MAX_DEPTH = 256;  // array nesting a record may have
bool RValueSerialise(const RValue* v, IValueStream* buffer);
bool RValueDeserialise(RValue* v, IValueStream* buffer);
