// CDS_Grid: cell storage, combining values into cells, regions, disks, grid-to-grid copies,
// statistics, searches, shuffling and sorting rows.
#include "engine/lib/ds_grid.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/compare.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/lib/ds_gc_proxy.h"
#include "engine/lib/ds_sort.h"
#include "engine/lib/ds_table.h"
#include "engine/core/random.h"
#include "engine/platform/console.h"

bool RuntimeChecksEnabled = true;

namespace {

void MakeReal0(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_NUMBER;
}

void SetRealResult(RValue* out, double d) {
  RValueAssignReal(out, d);
  out->flags = 0;
}

// A counted copy as a cell keeps it: no container marks, and never the owner of a pointee.
void CopyIntoCell(RValue* cell, const RValue* value) {
  RValueSet(cell, value);
  cell->kind &= RVK_KIND_MASK;
  cell->flags &= ~RVF_OWNS_POINTEE;
}

RValue* AllocCells(int32_t width, int32_t height) {
  const int64_t n = static_cast<int64_t>(width) * height;
  auto* cells = static_cast<RValue*>(VN_ALLOC_CLEAR(static_cast<size_t>(n) * sizeof(RValue)));
  // Zero bytes already read as real 0.
  return cells;
}

void ReleaseCells(RValue* cells, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    RValueFree(&cells[i]);
    MakeReal0(&cells[i]);
  }
}

void RaiseTooLarge(int32_t width, int32_t height) {
  Error_Raise("ds_grid of %d x %d cells is too large", width, height);
}

// Clipped inclusive ranges; empty when from > to.
struct Range {
  int32_t x0, x1, y0, y1;
  bool Empty() const { return x0 > x1 || y0 > y1; }
};

Range ClipRegion(const CDS_Grid* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Range r{};
  if (!g->cells) return Range{0, -1, 0, -1};
  r.x0 = x1 < x2 ? x1 : x2;
  r.x1 = x1 < x2 ? x2 : x1;
  r.y0 = y1 < y2 ? y1 : y2;
  r.y1 = y1 < y2 ? y2 : y1;
  if (r.x0 < 0) r.x0 = 0;
  if (r.y0 < 0) r.y0 = 0;
  if (r.x1 > g->width - 1) r.x1 = g->width - 1;
  if (r.y1 > g->height - 1) r.y1 = g->height - 1;
  return r;
}

// The disk's bounding square clipped to the grid. Non-finite centres and radii select
// nothing, and the bounds are clamped as doubles so no conversion overflows.
bool ClipDisk(const CDS_Grid* g, double x, double y, double r, Range* out) {
  if (!g->cells || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) return false;
  const double xmin = std::fmax(0.0, std::floor(x - r));
  const double xmax = std::fmin(g->width - 1.0, std::ceil(x + r));
  const double ymin = std::fmax(0.0, std::floor(y - r));
  const double ymax = std::fmin(g->height - 1.0, std::ceil(y + r));
  if (!(xmin <= xmax) || !(ymin <= ymax)) return false;
  *out = Range{static_cast<int32_t>(xmin), static_cast<int32_t>(xmax), static_cast<int32_t>(ymin),
               static_cast<int32_t>(ymax)};
  return true;
}

bool InDisk(int32_t i, int32_t j, double x, double y, double r) {
  const double dx = i - x, dy = j - y;
  return dx * dx + dy * dy <= r * r;  // NaN compares false and excludes the cell
}

// Visits cells column by column (x outer); the visitor returns false to stop.
template <typename F>
void ForRegion(const CDS_Grid* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, F&& f) {
  const Range r = ClipRegion(g, x1, y1, x2, y2);
  if (r.Empty()) return;
  for (int32_t i = r.x0; i <= r.x1; ++i)
    for (int32_t j = r.y0; j <= r.y1; ++j)
      if (!f(i, j)) return;
}

template <typename F>
void ForDisk(const CDS_Grid* g, double x, double y, double radius, F&& f) {
  Range r;
  if (!ClipDisk(g, x, y, radius, &r)) return;
  for (int32_t i = r.x0; i <= r.x1; ++i)
    for (int32_t j = r.y0; j <= r.y1; ++j)
      if (InDisk(i, j, x, y, radius) && !f(i, j)) return;
}

double AsReal(const RValue* v) { return RValueKindOf(v) == RVK_NUMBER ? v->val : RValueToReal(v); }

// Extremes: the first visited cell is the candidate; ties keep the earlier one.
class Extreme {
 public:
  explicit Extreme(bool max) : max_(max) {}
  void Visit(const RValue* cell) {
    if (!candidate_) {
      candidate_ = cell;
      return;
    }
    const bool candString = RValueKindOf(candidate_) == RVK_STRING;
    const bool cellString = RValueKindOf(cell) == RVK_STRING;
    if (RuntimeChecksEnabled && candString != cellString) mixed_ = true;
    const int32_t c = RValueCompare(candidate_, cell, g_DsPrecision, false);
    // Unordered (-2) counts as less: it moves the maximum, never the minimum.
    if (max_ ? c < 0 : c > 0) candidate_ = cell;
  }
  void Finish(RValue* out, const char* name) const {
    if (!candidate_) return;
    if (mixed_)
      g_DebugConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
    RValue copy;
    RValueCopyConstruct(&copy, candidate_);
    RValueDestroy(out);
    *out = copy;
  }

 private:
  bool max_;
  bool mixed_ = false;
  const RValue* candidate_ = nullptr;
};

void RegionExtreme(const CDS_Grid* g, RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool max,
                   const char* name) {
  Extreme e(max);
  ForRegion(g, x1, y1, x2, y2, [&](int32_t i, int32_t j) {
    e.Visit(g->Cell(i, j));
    return true;
  });
  e.Finish(out, name);
}

void DiskExtreme(const CDS_Grid* g, RValue* out, double x, double y, double radius, bool max, const char* name) {
  Extreme e(max);
  ForDisk(g, x, y, radius, [&](int32_t i, int32_t j) {
    e.Visit(g->Cell(i, j));
    return true;
  });
  e.Finish(out, name);
}

// Sum and count of the numeric cells visited; other cells are passed over.
struct NumberTotal {
  double sum = 0.0;
  int64_t n = 0;
  bool Visit(const RValue* c) {
    if (RValueKindOf(c) == RVK_NUMBER) {
      sum += c->val;
      ++n;
    }
    return true;
  }
  double Mean() const { return n ? sum / static_cast<double>(n) : 0.0; }
};

struct SortContext {
  const CDS_Grid* grid;
  int32_t column;
  int32_t direction;
};

// Sort keys are reals holding row numbers; the comparison looks at the rows' cells.
int32_t CompareRows(const RValue* a, const RValue* b, void* context) {
  const auto* c = static_cast<const SortContext*>(context);
  const RValue* ca = c->grid->Cell(c->column, static_cast<int32_t>(a->val));
  const RValue* cb = c->grid->Cell(c->column, static_cast<int32_t>(b->val));
  return RValueCompare(ca, cb, g_DsPrecision, false) * c->direction;
}

void DeleteGrid(void* grid) {
  auto* g = static_cast<CDS_Grid*>(grid);
  g->Free();
  delete g;
}

void MarkGrid(const void* grid) { static_cast<const CDS_Grid*>(grid)->MarkValues(); }

// The tables reach grids through this entry; it exists as soon as grid code is linked in.
const bool s_KindInstalled = [] {
  g_DsGridKind.deleteContainer = DeleteGrid;
  g_DsGridKind.markValues = MarkGrid;
  return true;
}();

}  // namespace

bool DsGrid_SizeFits(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return true;
  return static_cast<int64_t>(width) * height <= DS_GRID_MAX_CELLS;
}

// ---------------------------------------------------------------------------------------
// Storage

CDS_Grid::CDS_Grid(int32_t w, int32_t h) { SetSize(w, h); }

CDS_Grid::~CDS_Grid() { Free(); }

bool CDS_Grid::SetSize(int32_t w, int32_t h) {
  (void)s_KindInstalled;
  if (cells) ReleaseCells(cells, static_cast<int64_t>(width) * height);
  VN_FREE(cells);
  cells = nullptr;
  if (!DsGrid_SizeFits(w, h)) {
    width = height = 0;
    RaiseTooLarge(w, h);
    return false;
  }
  if (w > 0 && h > 0) {
    cells = AllocCells(w, h);
    if (!cells) {
      width = height = 0;
      RaiseTooLarge(w, h);
      return false;
    }
  }
  width = w;
  height = h;
  return true;
}

void CDS_Grid::Free() {
  if (cells) ReleaseCells(cells, static_cast<int64_t>(width) * height);
  VN_FREE(cells);
  cells = nullptr;
  width = height = 0;
  DsGCProxy_Drop(&proxy);
}

bool CDS_Grid::Resize(int32_t w, int32_t h) {
  if (!DsGrid_SizeFits(w, h)) {
    RaiseTooLarge(w, h);
    return false;
  }
  RValue* fresh = nullptr;
  if (w > 0 && h > 0) {
    fresh = AllocCells(w, h);
    if (!fresh) {
      RaiseTooLarge(w, h);
      return false;
    }
  }
  bool needsProxy = false;
  if (cells) {
    const int32_t keepW = w < width ? w : width;
    const int32_t keepH = h < height ? h : height;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        RValue* old = Cell(x, y);
        if (fresh && x < keepW && y < keepH) {
          // Records move with their references.
          fresh[x + static_cast<int64_t>(y) * w] = *old;
          needsProxy = needsProxy || DsValue_NeedsProxy(old);
        } else {
          RValueFree(old);
        }
        MakeReal0(old);
      }
    }
    VN_FREE(cells);
  }
  cells = fresh;
  width = w;
  height = h;
  if (needsProxy) DsGCProxy_Ensure(&proxy, DS_KIND_GRID, this);
  return true;
}

void CDS_Grid::Assign(const CDS_Grid* source) {
  if (source == this) return;
  if (!SetSize(source->width, source->height)) return;
  if (source->proxy) DsGCProxy_Ensure(&proxy, DS_KIND_GRID, this);
  if (!cells) return;
  DsWriteOwner owner(proxy);
  const int64_t n = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < n; ++i) CopyIntoCell(&cells[i], &source->cells[i]);
}

void CDS_Grid::Clear(const RValue* value) {
  if (!cells) return;
  const RValue v = *value;
  if (DsValue_NeedsProxy(&v)) DsGCProxy_Ensure(&proxy, DS_KIND_GRID, this);
  DsWriteOwner owner(proxy);
  const int64_t n = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < n; ++i) CopyIntoCell(&cells[i], &v);
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const RValue* value) {
  if (DsValue_NeedsProxy(value)) DsGCProxy_Ensure(&proxy, DS_KIND_GRID, this);
  DsWriteOwner owner(proxy);
  CopyIntoCell(Cell(x, y), value);
}

void CDS_Grid::MarkValues() const {
  if (!cells) return;
  const int64_t n = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < n; ++i) GC_QueueValueForMark(&cells[i]);
}

// ---------------------------------------------------------------------------------------
// Combining values into cells

void DsGrid_CombineValue(DsGridOp op, RValue* cell, const RValue* value) {
  const uint32_t ck = RValueKindOf(cell), vk = RValueKindOf(value);
  const bool cs = ck == RVK_STRING, vs = vk == RVK_STRING;
  if (op == DS_GRID_ADD && cs && vs) {
    // The joined text is made as long as it needs to be.
    const char* a = cell->pRefString && cell->pRefString->text ? cell->pRefString->text : "";
    const char* b = value->pRefString && value->pRefString->text ? value->pRefString->text : "";
    const size_t la = std::strlen(a), lb = std::strlen(b);
    if (la + lb > static_cast<size_t>(INT32_MAX)) return;
    char* joined = static_cast<char*>(VN_ALLOC(la + lb + 1));
    if (!joined) return;
    std::memcpy(joined, a, la);
    std::memcpy(joined + la, b, lb);
    joined[la + lb] = '\0';
    RValueSetString(cell, joined);
    VN_FREE(joined);
    return;
  }
  if (op == DS_GRID_SET || (op == DS_GRID_ADD && (cs || vs || ck == RVK_STRUCT || vk == RVK_STRUCT))) {
    CopyIntoCell(cell, value);
    return;
  }
  if (cs || vs) return;  // multiply leaves strings alone
  const double a = AsReal(cell), b = AsReal(value);
  RValueAssignReal(cell, op == DS_GRID_ADD ? a + b : a * b);
  cell->flags = 0;
}

void CDS_Grid::OperateCell(int32_t index, DsGridOp op, int32_t x, int32_t y, const RValue* value) {
  if (!Inside(x, y)) {
    g_DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y,
                           width, height);
    return;
  }
  const RValue v = *value;
  if (DsValue_NeedsProxy(&v)) DsGCProxy_Ensure(&proxy, DS_KIND_GRID, this);
  DsWriteOwner owner(proxy);
  DsGrid_CombineValue(op, Cell(x, y), &v);
}

void CDS_Grid::OperateRegion(DsGridOp op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
  const RValue v = *value;
  if (DsValue_NeedsProxy(&v)) DsGCProxy_Ensure(&proxy, DS_KIND_GRID, this);
  DsWriteOwner owner(proxy);
  ForRegion(this, x1, y1, x2, y2, [&](int32_t i, int32_t j) {
    DsGrid_CombineValue(op, Cell(i, j), &v);
    return true;
  });
}

void CDS_Grid::OperateDisk(DsGridOp op, double x, double y, double radius, const RValue* value) {
  const RValue v = *value;
  if (DsValue_NeedsProxy(&v)) DsGCProxy_Ensure(&proxy, DS_KIND_GRID, this);
  DsWriteOwner owner(proxy);
  ForDisk(this, x, y, radius, [&](int32_t i, int32_t j) {
    DsGrid_CombineValue(op, Cell(i, j), &v);
    return true;
  });
}

void CDS_Grid::OperateGridRegion(DsGridOp op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2, int32_t xpos, int32_t ypos) {
  if (!source->cells || !cells) return;
  const Range s = ClipRegion(source, x1, y1, x2, y2);
  if (s.Empty()) return;
  // Source column c lands on c - sx0 + xpos; in 64 bits so far-off positions cannot wrap.
  const int64_t dxOff = static_cast<int64_t>(xpos) - s.x0, dyOff = static_cast<int64_t>(ypos) - s.y0;
  int64_t cFirst = s.x0 + (xpos < 0 ? -static_cast<int64_t>(xpos) : 0);
  int64_t rFirst = s.y0 + (ypos < 0 ? -static_cast<int64_t>(ypos) : 0);
  int64_t cLast = s.x1, rLast = s.y1;
  if (cLast > width - 1 - dxOff) cLast = width - 1 - dxOff;
  if (rLast > height - 1 - dyOff) rLast = height - 1 - dyOff;
  if (cFirst > cLast || rFirst > rLast) return;
  if (source->proxy) DsGCProxy_Ensure(&proxy, DS_KIND_GRID, this);
  // Walk away from the destination so a shifted copy within one grid reads each cell first.
  const bool colsUp = cFirst >= cFirst + dxOff;
  const bool rowsUp = rFirst >= rFirst + dyOff;
  DsWriteOwner owner(proxy);
  for (int64_t ci = 0; ci <= cLast - cFirst; ++ci) {
    const int64_t c = colsUp ? cFirst + ci : cLast - ci;
    for (int64_t ri = 0; ri <= rLast - rFirst; ++ri) {
      const int64_t r = rowsUp ? rFirst + ri : rLast - ri;
      const int64_t dc = c + dxOff, dr = r + dyOff;
      if (!source->Inside(static_cast<int32_t>(c), static_cast<int32_t>(r)) || dc < 0 || dr < 0 ||
          !Inside(static_cast<int32_t>(dc), static_cast<int32_t>(dr)))
        continue;
      RValue v;
      RValueCopyConstruct(&v, source->Cell(static_cast<int32_t>(c), static_cast<int32_t>(r)));
      DsGrid_CombineValue(op, Cell(static_cast<int32_t>(dc), static_cast<int32_t>(dr)), &v);
      RValueDestroy(&v);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Statistics and searches

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  RegionExtreme(this, out, x1, y1, x2, y2, true, "ds_grid_get_max");
}

void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  RegionExtreme(this, out, x1, y1, x2, y2, false, "ds_grid_get_min");
}

void CDS_Grid::GetDiskMax(RValue* out, double x, double y, double radius) const {
  DiskExtreme(this, out, x, y, radius, true, "ds_grid_get_disk_max");
}

void CDS_Grid::GetDiskMin(RValue* out, double x, double y, double radius) const {
  DiskExtreme(this, out, x, y, radius, false, "ds_grid_get_disk_min");
}

void CDS_Grid::GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0.0;
  // Each cell is read as a built-in argument, with that reader's conversions and errors.
  ForRegion(this, x1, y1, x2, y2, [&](int32_t i, int32_t j) {
    sum += Arg_GetReal(Cell(i, j), 0);
    return true;
  });
  SetRealResult(out, sum);
}

void CDS_Grid::GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  NumberTotal t;
  ForRegion(this, x1, y1, x2, y2, [&](int32_t i, int32_t j) { return t.Visit(Cell(i, j)); });
  SetRealResult(out, t.Mean());
}

void CDS_Grid::GetDiskSum(RValue* out, double x, double y, double radius) const {
  NumberTotal t;
  ForDisk(this, x, y, radius, [&](int32_t i, int32_t j) { return t.Visit(Cell(i, j)); });
  SetRealResult(out, t.sum);
}

void CDS_Grid::GetDiskMean(RValue* out, double x, double y, double radius) const {
  NumberTotal t;
  ForDisk(this, x, y, radius, [&](int32_t i, int32_t j) { return t.Visit(Cell(i, j)); });
  SetRealResult(out, t.Mean());
}

namespace {

enum class Answer { Exists, X, Y };

void Report(RValue* out, Answer a, bool found, int32_t x, int32_t y) {
  switch (a) {
    case Answer::Exists: SetRealResult(out, found ? 1.0 : 0.0); break;
    case Answer::X: SetRealResult(out, found ? x : -1.0); break;
    case Answer::Y: SetRealResult(out, found ? y : -1.0); break;
  }
}

template <typename Walk>
void Search(RValue* out, Answer a, const CDS_Grid* g, const RValue* value, Walk&& walk) {
  bool found = false;
  int32_t fx = -1, fy = -1;
  walk([&](int32_t i, int32_t j) {
    if (RValueCompare(g->Cell(i, j), value, g_DsPrecision, false) != 0) return true;
    found = true;
    fx = i;
    fy = j;
    return false;
  });
  Report(out, a, found, fx, fy);
}

}  // namespace

#define VN_GRID_REGION_SEARCH(Name, A)                                                                     \
  void CDS_Grid::Name(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) \
      const {                                                                                              \
    Search(out, A, this, value, [&](auto&& f) { ForRegion(this, x1, y1, x2, y2, f); });                   \
  }
#define VN_GRID_DISK_SEARCH(Name, A)                                                                        \
  void CDS_Grid::Name(RValue* out, double x, double y, double radius, const RValue* value) const {         \
    Search(out, A, this, value, [&](auto&& f) { ForDisk(this, x, y, radius, f); });                        \
  }
VN_GRID_REGION_SEARCH(ValueExists, Answer::Exists)
VN_GRID_REGION_SEARCH(ValueX, Answer::X)
VN_GRID_REGION_SEARCH(ValueY, Answer::Y)
VN_GRID_DISK_SEARCH(ValueDiskExists, Answer::Exists)
VN_GRID_DISK_SEARCH(ValueDiskX, Answer::X)
VN_GRID_DISK_SEARCH(ValueDiskY, Answer::Y)
#undef VN_GRID_REGION_SEARCH
#undef VN_GRID_DISK_SEARCH

// ---------------------------------------------------------------------------------------
// Shuffle and sort

void CDS_Grid::Shuffle() {
  if (!cells) return;
  const int64_t attempts = static_cast<int64_t>(width) * height * 8;
  for (int64_t k = 0; k < attempts; ++k) {
    const int32_t xa = static_cast<int32_t>(Random_Below(width));
    const int32_t xb = static_cast<int32_t>(Random_Below(width));
    const int32_t ya = static_cast<int32_t>(Random_Below(height));
    const int32_t yb = static_cast<int32_t>(Random_Below(height));
    if (xa == xb && ya == yb) continue;
    const RValue t = *Cell(xa, ya);
    *Cell(xa, ya) = *Cell(xb, yb);
    *Cell(xb, yb) = t;
  }
}

void CDS_Grid::Sort(int32_t column, int32_t direction) {
  if (!cells || column < 0 || column >= width) return;
  auto* keys = static_cast<RValue*>(VN_ALLOC(static_cast<size_t>(height) * sizeof(RValue)));
  auto* moved = static_cast<RValue*>(VN_ALLOC(static_cast<size_t>(width) * height * sizeof(RValue)));
  if (!keys || !moved) {
    VN_FREE(keys);
    VN_FREE(moved);
    MemoryManager_ReportFailure(static_cast<size_t>(width) * height * sizeof(RValue));
    return;
  }
  for (int32_t j = 0; j < height; ++j) {
    keys[j].val = j;
    keys[j].flags = 0;
    keys[j].kind = RVK_NUMBER;
  }
  SortContext context{this, column, direction};
  try {
    DsSort_Values(keys, height, CompareRows, &context);
  } catch (...) {
    VN_FREE(keys);
    VN_FREE(moved);
    throw;
  }
  // Each row moves whole, once, through one copy of every cell.
  for (int32_t j = 0; j < height; ++j) {
    const int32_t from = static_cast<int32_t>(keys[j].val);
    std::memcpy(static_cast<void*>(&moved[static_cast<int64_t>(j) * width]), &cells[static_cast<int64_t>(from) * width],
                static_cast<size_t>(width) * sizeof(RValue));
  }
  std::memcpy(static_cast<void*>(cells), moved, static_cast<size_t>(width) * height * sizeof(RValue));
  VN_FREE(keys);
  VN_FREE(moved);
}
