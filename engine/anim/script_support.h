// What the accessor properties of the sequence classes share: the access index, the refusal of
// an index on a property that is not an array, object values and arrays of them, number
// conversions, and prototypes that outlive a run only while they still stand.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/property.h"

struct RValue;
class KXObjectBase;

namespace seqscript {

bool Whole(int64_t index);
int64_t GetterIndex(int argc, RValue** args);
int64_t SetterIndex(RValue** args);
// False (after raising "trying to index a property which is not an array") for an index.
bool NotIndexed(int64_t index);

// The result becomes the object as a struct, or -1 for none.
void ObjectOrMinusOne(RValue* result, KXObjectBase* object);
// A new array of the objects as struct values.
void ObjectArray(RValue* result, const std::vector<KXObjectBase*>& objects);
// An indexed read of a list: raises "trying to access index %d from an array with %d
// elements" outside it; false then.
bool IndexInside(int64_t index, int32_t length);

// The script value as the runtime converts it, never undefined behaviour for NaN or huge values.
float ToFloat(const RValue* v);
int32_t ToInt32(const RValue* v);
bool ToBool(const RValue* v);
// The value as an integer in [low, high]; false, with "Trying to set <property> property of
// <owner> to out-of-bounds value" on the debug console, outside it.
bool ToInt32InRange(const RValue* v, int32_t low, int32_t high, const char* property, const char* owner,
                    int32_t* out);
// A string's text, any other value's printed form.
std::string TextOf(const RValue* v);
// A string value's own text; false for anything else.
bool StringOf(const RValue* v, std::string* out);

// A number, bool or integer value.
bool IsNumeric(const RValue* v);

// The object of a struct value when it is of that kind; else null.
KXObjectBase* StructOfKind(const RValue* v, int32_t kind);

// The elements of a whole-array write, each a struct of that kind. False after raising for an
// index (indexMessage), an array with elements but no storage (storageMessage) or an element
// of another kind (entryMessage, with its index); false without a raise for a value that is no
// array (the write is ignored).
bool TakeObjects(const RValue* v, int64_t index, int32_t kind, const char* indexMessage, const char* storageMessage,
                 const char* entryMessage, std::vector<KXObjectBase*>* out);

// The prototype cell, emptied when what it holds was left by an earlier run (no longer a root,
// or keyed by another run's member ids).
KXObjectBase** LivePrototype(KXObjectBase** cell, const char* member);
void InitPrototype(KXObjectBase* object, KXObjectBase** cell, const char* className, const char* prototypeClass,
                   const KXAccessorEntry* table, int count);

}  // namespace seqscript

#define SEQ_GETTER(fn) \
  RValue* fn([[maybe_unused]] KXObjectBase* self, KXObjectBase*, RValue* result, [[maybe_unused]] int argc, [[maybe_unused]] RValue** args)
#define SEQ_SETTER(fn) \
  RValue* fn([[maybe_unused]] KXObjectBase* self, KXObjectBase*, RValue* result, int, [[maybe_unused]] RValue** args)
