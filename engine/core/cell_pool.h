// Value cells: the pooled 16-byte values that hold hashed object variables.
#pragma once
#include <cstdint>

struct RValue;

// A cell whose content is undefined garbage; the caller writes kind and payload. Released
// cells are handed out again first. Null only when no memory could be had.
RValue* ValueCell_Alloc();
// The cell's value must already be released; the cell goes on the released-cells list.
void ValueCell_Release(RValue* cell);
// Puts a chain of released cells (linked through their payload, head to tail) on the list.
void ValueCell_ReleaseChain(RValue* head, RValue* tail);
// Cells waiting on the released-cells list (for statistics and tests).
int64_t ValueCell_ReleasedCount();

// Links cells of a chain through their payload.
inline RValue*& ValueCell_Next(RValue* cell) { return *reinterpret_cast<RValue**>(cell); }
