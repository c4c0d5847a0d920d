// CDS_Grid: the two-dimensional script container, its cell, region, disk and grid-to-grid
// operations, and the entry points compiled code and other subsystems use.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"

class DS_GCProxy;

// How a value enters a cell.
enum DsGridOp : int32_t {
  DS_GRID_SET = 1,
  DS_GRID_ADD = 2,
  DS_GRID_MULTIPLY = 3,
};

// A grid holds at most this many cells, so a cell's offset always fits an int32.
constexpr int64_t DS_GRID_MAX_CELLS = INT32_MAX;

// True when a grid of width x height can be given storage: sizes of zero or less give a
// grid without cells and always fit.
bool DsGrid_SizeFits(int32_t width, int32_t height);

class CDS_Grid {
 public:
  // Raises through Error_Raise (and leaves the grid 0 x 0) when the size does not fit.
  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // Releases every cell, then takes the new size with every cell real 0 (no storage when
  // either number is 0 or less). False, with the refusal raised, when the size does not fit
  // or the storage cannot be had; the grid is then 0 x 0.
  bool SetSize(int32_t width, int32_t height);
  void Free();  // cells and storage released, size 0 x 0, proxy dropped
  // Keeps the overlapping cells. False, with the grid unchanged, when the size does not fit.
  bool Resize(int32_t width, int32_t height);
  void Assign(const CDS_Grid* source);
  void Clear(const RValue* value);

  bool Inside(int32_t x, int32_t y) const {
    return cells && static_cast<uint32_t>(x) < static_cast<uint32_t>(width) &&
           static_cast<uint32_t>(y) < static_cast<uint32_t>(height);
  }
  RValue* Cell(int32_t x, int32_t y) { return &cells[x + static_cast<int64_t>(y) * width]; }
  const RValue* Cell(int32_t x, int32_t y) const { return &cells[x + static_cast<int64_t>(y) * width]; }
  // Stores a counted copy (without container marks); makes the proxy first when needed.
  void SetCell(int32_t x, int32_t y, const RValue* value);

  // The bounds message names the grid by its table index.
  void OperateCell(int32_t index, DsGridOp op, int32_t x, int32_t y, const RValue* value);
  void OperateRegion(DsGridOp op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
  // A centre or radius that is not finite selects nothing.
  void OperateDisk(DsGridOp op, double x, double y, double radius, const RValue* value);
  // source may be this grid: a shifted copy reads every source cell before it is overwritten.
  void OperateGridRegion(DsGridOp op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2,
                         int32_t y2, int32_t xpos, int32_t ypos);

  // Results are left as they were when nothing is visited (max, min); sums and means give a
  // real. out must hold a valid value; it is released before being replaced.
  void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetDiskMax(RValue* out, double x, double y, double radius) const;
  void GetDiskMin(RValue* out, double x, double y, double radius) const;
  void GetDiskSum(RValue* out, double x, double y, double radius) const;
  void GetDiskMean(RValue* out, double x, double y, double radius) const;
  void ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
  void ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
  void ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
  void ValueDiskExists(RValue* out, double x, double y, double radius, const RValue* value) const;
  void ValueDiskX(RValue* out, double x, double y, double radius, const RValue* value) const;
  void ValueDiskY(RValue* out, double x, double y, double radius, const RValue* value) const;

  void Shuffle();
  void Sort(int32_t column, int32_t direction);  // 1 ascending, -1 descending
  void MarkValues() const;

  // The text form: a new text (free with MemoryManager_Free), and the read that replaces the
  // size and cells; false (grid unchanged) for a text that is not a grid's.
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  RValue* cells = nullptr;  // width x height, cell (x, y) at x + y * width
  int32_t width = 0;
  int32_t height = 0;
  DS_GCProxy* proxy = nullptr;
};

// Combines value into cell (set, add or multiply).
void DsGrid_CombineValue(DsGridOp op, RValue* cell, const RValue* value);

// On at start; tsl_release_mode turns it off. Enables the mixed-kind warning of the maximum
// and minimum and selects the checking forms of ds_grid_set and ds_grid_get.
extern bool RuntimeChecksEnabled;
// Puts the checking (strict) or the fast forms of ds_grid_set and ds_grid_get in the table.
void DsGrid_BindAccessors(bool strict);

// A new grid in the first free slot (no lock); its index, or -1 when the size is refused.
int32_t DsGrid_Create(int32_t width, int32_t height);
// The grid at index, or null.
CDS_Grid* DsGrid_Find(int32_t index);
// Compiled accessors: copies out of and into a cell, with the checks of RuntimeChecksEnabled.
// result must hold a valid value.
void DsGrid_AccessorGet(RValue* result, int32_t index, int32_t x, int32_t y);
void DsGrid_AccessorSet(int32_t index, int32_t x, int32_t y, const RValue* value);
