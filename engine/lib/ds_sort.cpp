// Sorting stored values: a bottom-up merge sort on private copies of the records.
#include "engine/lib/ds_sort.h"

#include <cstring>
#include <vector>

#include "engine/core/rvalue.h"

void DsSort_Values(RValue* items, int32_t count, DsCompareFn compare, void* context) {
  if (count < 2) return;
  const size_t n = static_cast<size_t>(count);
  std::vector<RValue> a(items, items + n), b(n);
  RValue* from = a.data();
  RValue* to = b.data();
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = lo + width < n ? lo + width : n;
      const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      size_t i = lo, j = mid, k = lo;
      // The right item goes first only when it is less than the left one: a merge never
      // looks outside its two runs, whatever the comparison answers.
      while (i < mid && j < hi) to[k++] = compare(&from[j], &from[i], context) < 0 ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    RValue* t = from;
    from = to;
    to = t;
  }
  std::memcpy(static_cast<void*>(items), from, n * sizeof(RValue));
}
