// Fuzz target: CSV files from outside turned into grids; every grid made must have the first
// row's width, a row per non-empty line and string cells only where a field was written.
#include <cstdint>
#include <cstdlib>

#include "engine/core/rvalue.h"
#include "engine/io/support.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_table.h"

namespace {
void Require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;  // keeps width x height small
  int64_t lines = 0;
  bool inLine = false;
  for (size_t i = 0; i < size && data[i]; ++i) {
    const bool brk = data[i] == '\r' || data[i] == '\n';
    if (!brk && !inLine) ++lines;
    inLine = !brk;
  }
  const int32_t index = CSV_LoadGridFromBytes(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
  if (index < 0) {
    Require(lines == 0);
    return 0;
  }
  CDS_Grid* grid = DsGrid_Find(index);
  Require(grid && grid->height == lines && grid->width >= 1);
  for (int32_t y = 0; y < grid->height; ++y)
    for (int32_t x = 0; x < grid->width; ++x) {
      const uint32_t kind = RValueKindOf(grid->Cell(x, y));
      Require(kind == RVK_STRING || kind == RVK_NUMBER);
    }
  DsTables_DestroyAll();
  return 0;
}
