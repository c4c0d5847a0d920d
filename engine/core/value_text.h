// Value to text: the printed form of every kind of value, appended to a growable print buffer.
#pragma once
#include <cstdint>

struct RValue;
class KXObjectBase;

// A print buffer is the caller's (write position, block start, capacity); the text in the
// block is always zero-terminated at the write position. An empty buffer is (null, null, 0).
// The block comes from the memory manager and is the caller's to free.

// Numbers: NaN, inf or -inf, integers without decimals (-0 as 0), others with two decimals
// (numbers beyond the int64 range in full). Arrays as "[ a,b ]" with nested strings quoted;
// a container inside itself prints a warning in place of the inner occurrence. A struct prints
// what its callable "toString" member (own or inherited) returns, else nothing. An unset value
// raises "STRING argument is unset".
void RValueAppendText(char** write, char** start, int32_t* capacity, const RValue* v);
void Text_AppendToBuffer(char** write, char** start, int32_t* capacity, const char* text);

// The arrays and structs whose printing is in progress, shared by every printer of values so
// that none recurses into a container that contains itself. Emptied whenever a print starts
// at the outermost level.
int32_t PrintVisited_Insert(KXObjectBase* object);  // its position, or -1 when out of memory
bool PrintVisited_Contains(const KXObjectBase* object);
// Removes the entry at position when it is object; otherwise removes nothing.
void PrintVisited_Remove(int32_t position, KXObjectBase* object);
// Brackets a print made piece by piece outside RValueAppendText (a struct's own text): the
// visited set survives the values printed inside, and nested strings are quoted.
void PrintNesting_Enter();
void PrintNesting_Leave();

// The native "toString" of method values: "function", then " " and the method's name when it
// has one.
void Function_ToString(RValue* result, KXObjectBase* method);
