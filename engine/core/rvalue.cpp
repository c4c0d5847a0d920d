// RValue: releasing, copying and assigning values, making strings, and value records.
#include "engine/core/rvalue.h"

#include "engine/core/array.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/value_stream.h"

void RValueFree(RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_STRING:
      if (v->pRefString) RefString_Release(v->pRefString);
      v->pRefString = nullptr;
      break;
    case RVK_ARRAY:
      // Never freed here: an array nobody counts any more is the collector's to reclaim.
      if (RefDynamicArrayOfRValue* a = v->pArray) {
        --a->referenceCount;
        if (!a->owner) a->owner = g_CurrentSelf;
      }
      break;
    case RVK_PTR:
      if ((v->flags & RVF_OWNS_POINTEE) && v->ptr) {
        delete static_cast<CRuntimeObject*>(v->ptr);
        v->ptr = nullptr;  // a second release must not delete it again
      }
      break;
    default: break;  // structs and accessors belong to the collector
  }
}

RValue* RValueCopy(RValue* dst, const RValue* src) {
  switch (RValueKindOf(src)) {
    case RVK_STRING:
      dst->pRefString = src->pRefString;
      if (dst->pRefString) RefString_AddRef(dst->pRefString);
      break;
    case RVK_ARRAY:
      dst->pArray = src->pArray;
      if (RefDynamicArrayOfRValue* a = dst->pArray) {
        ++a->referenceCount;
        if (!a->owner) a->owner = g_CurrentSelf;
        GC_WriteBarrier(GCRootStack_Top(), a);
      }
      break;
    case RVK_STRUCT:
      dst->pObj = src->pObj;
      if (dst->pObj) GC_WriteBarrier(GCRootStack_Top(), dst->pObj);
      break;
    default: break;  // the caller copies the payload bytes
  }
  return dst;
}

RValue* RValueCopyConstruct(RValue* dst, const RValue* src) {
  dst->kind = src->kind;
  dst->flags = src->flags;
  if (RValueHoldsReference(src)) return RValueCopy(dst, src);
  dst->v64 = src->v64;
  return dst;
}

RValue* RValueCopyInit(RValue* dst, const RValue* src) { return RValueCopyConstruct(dst, src); }

// The new reference is taken before the old one is let go, so a dst that holds the last
// reference to what src names (the same array, or a string that src only borrows) keeps it.
RValue* RValueAssignSlow(RValue* dst, const RValue* src) {
  if (dst == src) return dst;
  RValue copy;
  RValueCopyConstruct(&copy, src);
  if (RValueHoldsReference(dst)) RValueFree(dst);
  *dst = copy;
  return dst;
}

void RValueSet(RValue* dst, const RValue* src) {
  RValue copy;
  RValueCopyConstruct(&copy, src);
  if (RValueHoldsReference(dst)) RValueFree(dst);
  *dst = copy;
}

void RValueInitConstString(RValue* v, const char* text) {
  v->pRefString = RefString_CreateConstant(text);
  v->kind = RVK_STRING;
}

void RValueInitString(RValue* v, const char* text) {
  v->pRefString = RefString_Create(text);
  v->kind = RVK_STRING;
}

// The copy is made before the old content goes, so text may point into v's own string.
void RValueSetString(RValue* v, const char* text) {
  RefString* s = RefString_Create(text);
  if (RValueHoldsReference(v)) RValueFree(v);
  v->pRefString = s;
  v->kind = RVK_STRING;
}

void RValueAssignStringRecord(RValue* v, RefString* record) {
  if (record) RefString_AddRef(record);
  if (RValueHoldsReference(v)) RValueFree(v);
  v->pRefString = record;
  v->kind = RVK_STRING;
}

// ---------------------------------------------------------------------------------------
// Value records: the kind word as u32, then the payload the kind calls for.

namespace {

bool WriteU32(IValueStream* b, uint32_t u) {
  RValue w;
  w.v64 = u;
  w.flags = 0;
  w.kind = RVK_INT64;
  return b->Write(buffer_u32, &w) == BUFFER_OK;
}

bool WriteS32(IValueStream* b, int32_t i) {
  RValue w;
  w.v64 = 0;
  w.v32 = i;
  w.flags = 0;
  w.kind = RVK_INT32;
  return b->Write(buffer_s32, &w) == BUFFER_OK;
}

bool WriteBits64(IValueStream* b, int32_t dataType, const RValue* v) {
  RValue w;
  w.v64 = v->v64;
  w.flags = 0;
  w.kind = dataType == buffer_f64 ? RVK_NUMBER : RVK_INT64;
  return b->Write(dataType, &w) == BUFFER_OK;
}

// depth is the number of arrays enclosing v. False only when the buffer took no more.
bool Serialise(const RValue* v, IValueStream* b, int depth, bool* cut) {
  // Marks belong to the container the value sat in, not to the value: a marked word would
  // leave the reader expecting no payload.
  const uint32_t kind = RValueKindOf(v);
  if (kind == RVK_ARRAY && depth >= RVALUE_RECORD_MAX_DEPTH) {
    // Deeper than any reader accepts (or a cycle): it stands as undefined so that the
    // record stays readable, and the caller learns that it was cut.
    *cut = true;
    return WriteU32(b, RVK_UNDEFINED);
  }
  if (!WriteU32(b, kind)) return false;
  switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL: return WriteBits64(b, buffer_f64, v);
    case RVK_INT32: return WriteS32(b, v->v32);
    case RVK_PTR:
    case RVK_INT64:
    case RVK_REF: return WriteBits64(b, buffer_u64, v);
    case RVK_STRING: return b->Write(buffer_string, v) == BUFFER_OK;
    case RVK_ARRAY: {
      const RefDynamicArrayOfRValue* a = v->pArray;
      const int32_t n = a ? a->length : 0;
      if (!WriteS32(b, n)) return false;
      for (int32_t i = 0; i < n; ++i)
        if (!Serialise(&a->items[i], b, depth + 1, cut)) return false;
      return true;
    }
    default: return true;
  }
}

struct RecordReader {
  IValueStream* buffer;
  int64_t elementBudget;  // every element costs at least its 4-byte kind word
};

bool KnownKind(uint32_t kind) { return kind <= RVK_REF || kind == RVK_UNSET; }

void InitScratch(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_UNDEFINED;
}

// Frees what a refused read had built; none of it has been seen by anyone else.
void Discard(RValue* v) {
  const uint32_t kind = RValueKindOf(v);
  if (kind == RVK_ARRAY && v->pArray) {
    RefDynamicArrayOfRValue* a = v->pArray;
    for (int32_t i = 0; i < a->length; ++i) Discard(&a->items[i]);
    delete a;
  } else if (kind == RVK_STRING) {
    RValueFree(v);
  }
  v->v64 = 0;
  v->kind = RVK_UNDEFINED;
}

bool ReadInto(RValue* v, RecordReader* r, int depth) {
  IValueStream* b = r->buffer;
  RValue word;
  InitScratch(&word);
  v->v64 = 0;
  v->kind = RVK_UNDEFINED;
  if (b->Read(buffer_s32, &word) != BUFFER_OK) return false;
  const uint32_t kind = static_cast<uint32_t>(word.v32);
  if (!KnownKind(kind & RVK_KIND_MASK)) return false;
  // An address from a file owns nothing, marked word or not.
  if ((kind & RVK_KIND_MASK) == RVK_PTR) v->flags &= ~RVF_OWNS_POINTEE;
  bool ok = true;
  // Dispatch on the whole word, as the record was written: a marked word carries nothing.
  switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
    case RVK_INT32:
    case RVK_PTR:
    case RVK_INT64:
    case RVK_REF: {
      const int32_t type = kind == RVK_INT32 ? buffer_s32
                           : (kind == RVK_NUMBER || kind == RVK_BOOL) ? buffer_f64 : buffer_u64;
      RValue part;
      InitScratch(&part);
      if (b->Read(type, &part) != BUFFER_OK) return false;
      v->v64 = type == buffer_s32 ? static_cast<uint32_t>(part.v32) : part.v64;
      break;
    }
    case RVK_STRING: {
      RValue text;
      InitScratch(&text);
      const bool read = b->Read(buffer_string, &text) == BUFFER_OK;
      if (read && b->Remaining() >= 0) {
        v->pRefString = text.pRefString;  // the fresh record moves into v
        v->kind = RVK_STRING;
        return true;
      }
      RValueDestroy(&text);
      return false;  // truncated: the text ran into the end of the buffer
    }
    case RVK_ARRAY: {
      RValue count;
      InitScratch(&count);
      if (depth >= RVALUE_RECORD_MAX_DEPTH) return false;
      if (b->Read(buffer_s32, &count) != BUFFER_OK) return false;
      const int32_t n = count.v32;
      if (n < 0 || n > r->elementBudget) return false;
      r->elementBudget -= n;
      RefDynamicArrayOfRValue* a = Array_CreateEmpty();
      v->pArray = a;
      v->kind = RVK_ARRAY;
      if (!Array_SetLength(a, n)) {
        Discard(v);
        return false;
      }
      for (int32_t i = 0; i < n && ok; ++i) ok = ReadInto(&a->items[i], r, depth + 1);
      if (!ok) Discard(v);
      return ok;
    }
    default: break;  // nothing follows: undefined, null, struct, accessor, vectors, iterator, unset
  }
  v->kind = kind;
  return ok;
}

}  // namespace

bool RValueSerialise(const RValue* v, IValueStream* buffer) {
  bool cut = false;
  return Serialise(v, buffer, 0, &cut) && !cut;
}

bool RValueDeserialise(RValue* v, IValueStream* buffer) {
  const int64_t left = buffer->Remaining();
  RecordReader reader{buffer, left > 0 ? left / 4 : 0};
  if (ReadInto(v, &reader, 0)) return true;
  Discard(v);
  return false;
}
