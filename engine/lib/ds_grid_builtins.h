// Grid built-ins: the ds_grid_* entries Ds_RegisterBuiltins puts in the table.
#pragma once

#include "engine/core/tsl_function.h"

struct DsBuiltinEntry {
  const char* name;
  TSLBuiltinFn function;
  int argumentCount;  // as registered, -1 for any
};

// The grid entries in table order, and how many there are.
extern const DsBuiltinEntry g_DsGridEntries[];
extern const int g_DsGridEntryCount;
