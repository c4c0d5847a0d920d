// Property objects: accessors whose reads and writes call a native getter and setter.
#pragma once
#include <cstdint>

#include "engine/core/tsl_function.h"

struct RValue;
class KXObjectBase;

// An accessor (object kind 4, class "Property") whose slots 0, 1 and 2 hold the bound object
// (an object value the accessor keeps alive; null: bound to whichever self reads it), the
// getter and the setter as ptr values.
KXObjectBase* Property_Create(KXObjectBase* bound, TSLScriptFn getter, TSLScriptFn setter);

// One member of an accessor prototype (KXObjectBase::InitAccessorPrototype).
struct KXAccessorEntry {
  const char* name;
  TSLScriptFn getter;
  TSLScriptFn setter;
};

// True for a struct value whose object is a property accessor.
bool RValueIsProperty(const RValue* v);

// Reads through the getter into out, passing index as one int64 argument; self stands in for
// a missing bound object. Raises (and answers false) without a getter or without any self.
bool Property_Get(KXObjectBase* property, KXObjectBase* self, RValue* out, int64_t index);
// Writes source through the setter, with index as a second int64 argument.
bool Property_Set(KXObjectBase* property, KXObjectBase* self, const RValue* source, int64_t index);
