// Sorting stored values with a comparison that may be inconsistent or may raise.
#pragma once
#include <cstdint>

struct RValue;

// Negative when a goes before b.
using DsCompareFn = int32_t (*)(const RValue* a, const RValue* b, void* context);

// Sorts items[0..count-1] by moving their records (no copies, no reference counts). Every
// comparison stays inside the range whatever it answers; the items change only once the
// sort has completed, so an exception from a comparison leaves them as they were.
void DsSort_Values(RValue* items, int32_t count, DsCompareFn compare, void* context);
