// `with` statements: the instances, instance or struct a target names, visited one by one with
// self and other set for the body; and instances by id.
#pragma once
#include <cstdint>

struct RValue;
class KXObjectBase;

// A local of the compiled function, one per `with` statement.
struct WithIterator {
  KXObjectBase* savedSelf;
  KXObjectBase* savedOther;
  KXObjectBase** list;  // list[0] is null; entries 1 .. count are visited from the last down
  int32_t cursor;
};

// Starts the statement: saves self and other, gathers what target names and sets self and
// other for the first pass. Answers how many passes run: above 0 run the body, then repeat it
// while VM_WithNext is true; 0 or -1 run nothing. Always end with VM_WithEnd.
int32_t VM_WithBegin(WithIterator* it, KXObjectBase** self, KXObjectBase** other, const RValue* target);
bool VM_WithNext(WithIterator* it, KXObjectBase** self, KXObjectBase** other);
// Frees the list and puts self and other back.
void VM_WithEnd(WithIterator* it, KXObjectBase** self, KXObjectBase** other);
// Frees the list only: the form used when an exception leaves the statement.
void WithIterator_Free(WithIterator* it);

// The instance with that id, whatever its state; null for negative ids and ids without one.
KXObjectBase* Instance_FindById(int32_t id);
