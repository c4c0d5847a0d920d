// Grid built-ins: argument reading, the missing-index error, bounds messages and results of
// the ds_grid_* family, the accessors compiled code calls and their two bindings.
#include "engine/lib/ds_grid_builtins.h"

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/console.h"

namespace {

#define GRID_BUILTIN(name)                                                                  \
  void name([[maybe_unused]] RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, \
            [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

constexpr const char* kMissing = "Data structure with index does not exist.";
constexpr const char* kReading = "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n";
constexpr const char* kWriting = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";

DsTable* Grids() { return Ds_GetTable(DS_KIND_GRID); }

CDS_Grid* GridAt(int32_t index) { return static_cast<CDS_Grid*>(DsTable_Get(Grids(), index)); }

// The grid argument n names, or null once the error has been raised.
CDS_Grid* GridArg(const RValue* args, int n) {
  CDS_Grid* g = GridAt(Arg_GetInt32(args, n));
  if (!g) Error_Raise("%s", kMissing);
  return g;
}

void SetReal(RValue& result, double d) {
  RValueAssignReal(&result, d);
  result.flags = 0;
}

void SetCopy(RValue& result, const RValue* v) {
  RValue copy;
  RValueCopyConstruct(&copy, v);
  copy.flags &= ~RVF_OWNS_POINTEE;
  RValueDestroy(&result);
  result = copy;
}

// ---------------------------------------------------------------------------------------
// Size and storage

GRID_BUILTIN(F_DsGridCreate) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t w = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1);
  const int32_t index = DsGrid_Create(w, h);
  if (index >= 0) SetReal(result, index);
}

GRID_BUILTIN(F_DsGridDestroy) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t index = Arg_GetInt32(args, 0);
  CDS_Grid* g = GridAt(index);
  if (!g) {
    Error_Raise("%s", kMissing);
    return;
  }
  Grids()->items[index] = nullptr;
  g->Free();
  delete g;
}

GRID_BUILTIN(F_DsGridCopy) {
  if (!Builtin_HasArgs(argc, 2)) return;
  CDS_Grid* dst = GridArg(args, 0);
  if (!dst) return;
  if (CDS_Grid* src = GridArg(args, 1)) dst->Assign(src);
}

GRID_BUILTIN(F_DsGridResize) {
  if (!Builtin_HasArgs(argc, 3)) return;
  if (CDS_Grid* g = GridArg(args, 0)) g->Resize(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

GRID_BUILTIN(F_DsGridWidth) {
  SetReal(result, 0.0);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (CDS_Grid* g = GridArg(args, 0)) SetReal(result, g->width);
}

GRID_BUILTIN(F_DsGridHeight) {
  SetReal(result, 0.0);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (CDS_Grid* g = GridArg(args, 0)) SetReal(result, g->height);
}

GRID_BUILTIN(F_DsGridClear) {
  if (!Builtin_HasArgs(argc, 2)) return;
  if (CDS_Grid* g = GridArg(args, 0)) g->Clear(&args[1]);
}

// ---------------------------------------------------------------------------------------
// Single cells

GRID_BUILTIN(F_DsGridSet) {
  if (!Builtin_HasArgs(argc, 4)) return;
  DsGrid_AccessorSet(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

// The release form: no messages. It still touches nothing outside the table and the grid.
GRID_BUILTIN(F_DsGridSetFast) {
  if (!Builtin_HasArgs(argc, 4)) return;
  CDS_Grid* g = GridAt(Arg_GetInt32(args, 0));
  const int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  if (g && g->Inside(x, y)) g->SetCell(x, y, &args[3]);
}

// Writes value to (x, y) after the bounds test; old, when given, gets the cell's old value.
CDS_Grid* CheckedWrite(const RValue* args, int32_t* x, int32_t* y) {
  const int32_t index = Arg_GetInt32(args, 0);
  CDS_Grid* g = GridAt(index);
  if (!g) {
    Error_Raise("%s", kMissing);
    return nullptr;
  }
  *x = Arg_GetInt32(args, 1);
  *y = Arg_GetInt32(args, 2);
  if (!g->Inside(*x, *y)) {
    g_DebugConsole->Output(kWriting, index, *x, *y, g->width, g->height);
    return nullptr;
  }
  return g;
}

GRID_BUILTIN(F_DsGridSetPre) {
  if (!Builtin_HasArgs(argc, 4)) return;
  int32_t x, y;
  CDS_Grid* g = CheckedWrite(args, &x, &y);
  if (!g) return;
  const RValue v = args[3];
  g->SetCell(x, y, &v);
  SetCopy(result, &v);
}

GRID_BUILTIN(F_DsGridSetPost) {
  if (!Builtin_HasArgs(argc, 4)) return;
  int32_t x, y;
  CDS_Grid* g = CheckedWrite(args, &x, &y);
  if (!g) return;
  SetCopy(result, g->Cell(x, y));
  g->SetCell(x, y, &args[3]);
}

void OperateCell(int argc, RValue* args, DsGridOp op) {
  if (!Builtin_HasArgs(argc, 4)) return;
  const int32_t index = Arg_GetInt32(args, 0);
  CDS_Grid* g = GridAt(index);
  if (!g) {
    Error_Raise("%s", kMissing);
    return;
  }
  g->OperateCell(index, op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

GRID_BUILTIN(F_DsGridAdd) { OperateCell(argc, args, DS_GRID_ADD); }
GRID_BUILTIN(F_DsGridMultiply) { OperateCell(argc, args, DS_GRID_MULTIPLY); }

GRID_BUILTIN(F_DsGridGet) {
  if (!Builtin_HasArgs(argc, 3)) return;
  DsGrid_AccessorGet(&result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

GRID_BUILTIN(F_DsGridGetFast) {
  if (!Builtin_HasArgs(argc, 3)) return;
  CDS_Grid* g = GridAt(Arg_GetInt32(args, 0));
  const int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  if (g && g->Inside(x, y)) SetCopy(result, g->Cell(x, y));
}

// ---------------------------------------------------------------------------------------
// Regions, disks and grid-to-grid copies

void Region(int argc, RValue* args, DsGridOp op) {
  if (!Builtin_HasArgs(argc, 6)) return;
  CDS_Grid* g = GridArg(args, 0);
  if (!g) return;
  g->OperateRegion(op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                   Arg_GetInt32(args, 4), &args[5]);
}

GRID_BUILTIN(F_DsGridSetRegion) { Region(argc, args, DS_GRID_SET); }
GRID_BUILTIN(F_DsGridAddRegion) { Region(argc, args, DS_GRID_ADD); }
GRID_BUILTIN(F_DsGridMultiplyRegion) { Region(argc, args, DS_GRID_MULTIPLY); }

void Disk(int argc, RValue* args, DsGridOp op) {
  if (!Builtin_HasArgs(argc, 5)) return;
  CDS_Grid* g = GridArg(args, 0);
  if (!g) return;
  g->OperateDisk(op, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
}

GRID_BUILTIN(F_DsGridSetDisk) { Disk(argc, args, DS_GRID_SET); }
GRID_BUILTIN(F_DsGridAddDisk) { Disk(argc, args, DS_GRID_ADD); }
GRID_BUILTIN(F_DsGridMultiplyDisk) { Disk(argc, args, DS_GRID_MULTIPLY); }

void GridRegion(int argc, RValue* args, DsGridOp op) {
  if (!Builtin_HasArgs(argc, 8)) return;
  CDS_Grid* dst = GridArg(args, 0);
  if (!dst) return;
  CDS_Grid* src = GridArg(args, 1);
  if (!src) return;
  dst->OperateGridRegion(op, src, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                         Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

GRID_BUILTIN(F_DsGridSetGridRegion) { GridRegion(argc, args, DS_GRID_SET); }
GRID_BUILTIN(F_DsGridAddGridRegion) { GridRegion(argc, args, DS_GRID_ADD); }
GRID_BUILTIN(F_DsGridMultiplyGridRegion) { GridRegion(argc, args, DS_GRID_MULTIPLY); }

// ---------------------------------------------------------------------------------------
// Statistics and searches

using RegionQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RegionSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

void AskRegion(RValue& result, int argc, RValue* args, RegionQuery q) {
  if (!Builtin_HasArgs(argc, 5)) return;
  if (CDS_Grid* g = GridArg(args, 0))
    (g->*q)(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

void AskDisk(RValue& result, int argc, RValue* args, DiskQuery q) {
  if (!Builtin_HasArgs(argc, 4)) return;
  if (CDS_Grid* g = GridArg(args, 0))
    (g->*q)(&result, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3));
}

void SearchRegion(RValue& result, int argc, RValue* args, RegionSearch q) {
  if (!Builtin_HasArgs(argc, 6)) return;
  if (CDS_Grid* g = GridArg(args, 0))
    (g->*q)(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
            &args[5]);
}

void SearchDisk(RValue& result, int argc, RValue* args, DiskSearch q) {
  if (!Builtin_HasArgs(argc, 5)) return;
  if (CDS_Grid* g = GridArg(args, 0))
    (g->*q)(&result, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
}

GRID_BUILTIN(F_DsGridGetSum) { AskRegion(result, argc, args, &CDS_Grid::GetSum); }
GRID_BUILTIN(F_DsGridGetMax) { AskRegion(result, argc, args, &CDS_Grid::GetMax); }
GRID_BUILTIN(F_DsGridGetMin) { AskRegion(result, argc, args, &CDS_Grid::GetMin); }
GRID_BUILTIN(F_DsGridGetMean) { AskRegion(result, argc, args, &CDS_Grid::GetMean); }
GRID_BUILTIN(F_DsGridGetDiskSum) { AskDisk(result, argc, args, &CDS_Grid::GetDiskSum); }
GRID_BUILTIN(F_DsGridGetDiskMax) { AskDisk(result, argc, args, &CDS_Grid::GetDiskMax); }
GRID_BUILTIN(F_DsGridGetDiskMin) { AskDisk(result, argc, args, &CDS_Grid::GetDiskMin); }
GRID_BUILTIN(F_DsGridGetDiskMean) { AskDisk(result, argc, args, &CDS_Grid::GetDiskMean); }
GRID_BUILTIN(F_DsGridValueExists) { SearchRegion(result, argc, args, &CDS_Grid::ValueExists); }
GRID_BUILTIN(F_DsGridValueX) { SearchRegion(result, argc, args, &CDS_Grid::ValueX); }
GRID_BUILTIN(F_DsGridValueY) { SearchRegion(result, argc, args, &CDS_Grid::ValueY); }
GRID_BUILTIN(F_DsGridValueDiskExists) { SearchDisk(result, argc, args, &CDS_Grid::ValueDiskExists); }
GRID_BUILTIN(F_DsGridValueDiskX) { SearchDisk(result, argc, args, &CDS_Grid::ValueDiskX); }
GRID_BUILTIN(F_DsGridValueDiskY) { SearchDisk(result, argc, args, &CDS_Grid::ValueDiskY); }

// ---------------------------------------------------------------------------------------
// Shuffle, sort and the text form

GRID_BUILTIN(F_DsGridShuffle) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (CDS_Grid* g = GridArg(args, 0)) g->Shuffle();
}

GRID_BUILTIN(F_DsGridSort) {
  if (!Builtin_HasArgs(argc, 3)) return;
  CDS_Grid* g = GridArg(args, 0);
  if (!g) return;
  const int32_t column = Arg_GetInt32(args, 1);
  g->Sort(column, Arg_GetBool(args, 2) ? 1 : -1);
}

GRID_BUILTIN(F_DsGridWrite) {
  if (!Builtin_HasArgs(argc, 1)) return;
  CDS_Grid* g = GridArg(args, 0);
  if (!g) return;
  char* text = g->WriteText();
  RValueSetString(&result, text);
  VN_FREE(text);
}

GRID_BUILTIN(F_DsGridRead) {
  if (!Builtin_HasArgs(argc, 2)) return;
  CDS_Grid* g = GridArg(args, 0);
  if (!g) return;
  const char* text = Arg_GetString(args, 1);
  const bool legacy = argc > 2 && Arg_GetInt32(args, 2) > 0;
  g->ReadText(text, legacy);
}

#undef GRID_BUILTIN

}  // namespace

// ---------------------------------------------------------------------------------------
// Entry points

int32_t DsGrid_Create(int32_t width, int32_t height) {
  if (!DsGrid_SizeFits(width, height)) {
    Error_Raise("ds_grid of %d x %d cells is too large", width, height);
    return -1;
  }
  auto* g = new CDS_Grid(width, height);
  if (width > 0 && height > 0 && !g->cells) {  // storage refused (and reported)
    delete g;
    return -1;
  }
  const int32_t slot = DsTable_AllocSlot(Grids());
  if (slot < 0) {
    delete g;
    return -1;
  }
  Grids()->items[slot] = g;
  return slot;
}

CDS_Grid* DsGrid_Find(int32_t index) { return GridAt(index); }

void DsGrid_AccessorGet(RValue* result, int32_t index, int32_t x, int32_t y) {
  CDS_Grid* g = GridAt(index);
  if (!RuntimeChecksEnabled) {
    if (g && g->Inside(x, y)) SetCopy(*result, g->Cell(x, y));
    return;
  }
  if (!g) {
    Error_Raise("%s", kMissing);
    return;
  }
  if (!g->Inside(x, y)) {
    g_DebugConsole->Output(kReading, index, x, y, g->width, g->height);
    return;
  }
  SetCopy(*result, g->Cell(x, y));
}

void DsGrid_AccessorSet(int32_t index, int32_t x, int32_t y, const RValue* value) {
  CDS_Grid* g = GridAt(index);
  if (!RuntimeChecksEnabled) {
    if (g && g->Inside(x, y)) g->SetCell(x, y, value);
    return;
  }
  if (!g) {
    Error_Raise("%s", kMissing);
    return;
  }
  if (!g->Inside(x, y)) {
    g_DebugConsole->Output(kWriting, index, x, y, g->width, g->height);
    return;
  }
  g->SetCell(x, y, value);
}

void DsGrid_BindAccessors(bool strict) {
  Function_ReplaceByName("ds_grid_set", strict ? F_DsGridSet : F_DsGridSetFast);
  Function_ReplaceByName("ds_grid_get", strict ? F_DsGridGet : F_DsGridGetFast);
}

const DsBuiltinEntry g_DsGridEntries[] = {
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};
const int g_DsGridEntryCount = static_cast<int>(sizeof g_DsGridEntries / sizeof g_DsGridEntries[0]);
