// The runtime's global tables: the rows of the subsystems built so far, in their fixed order.
#include "engine/core/runtime_globals.h"

#include "engine/core/gc_internal.h"
#include "engine/core/rollback_settings.h"
#include "engine/core/var_names.h"
#include "engine/core/random.h"

namespace {

constexpr int32_t kNameTableStart = 8;

bool InitNameTables() {
  VarName_InitTables(kNameTableStart, kNameTableStart);
  return true;
}

// The state that seeding with 0 gives.
bool InitRandom() {
  Random_SetSeed(0);
  return true;
}

void Nothing() {}

const RuntimeGlobalRow kRows[] = {
    {"collector object table", GCObjectSlots_Init, GCObjectSlots_FreeTable},
    {"collector generations", GC_InitGenerations, GC_FreeGenerations},
    {"variable names", InitNameTables, VarName_FreeTables},
    {"random generator", InitRandom, Nothing},
    {"rollback service endpoints", RollbackSettings_InitHosts, RollbackSettings_FreeHosts},
    {"rollback bit widths", RollbackSettings_InitBitWidths, Nothing},
    {"rollback event names", RollbackSettings_InitEventNames, RollbackSettings_FreeEventNames},
};
constexpr int32_t kRowCount = static_cast<int32_t>(sizeof kRows / sizeof kRows[0]);

int32_t s_Made = 0;  // rows made, from the first
bool s_Initialised = false;

}  // namespace

const RuntimeGlobalRow* RuntimeGlobals_Rows(int32_t* count) {
  if (count) *count = kRowCount;
  return kRows;
}

bool RuntimeGlobals_Init(const char** failed) {
  if (GCObjectSlots_LiveCount() > 0) {  // registered objects hold slots of these tables
    if (failed) *failed = kRows[0].name;
    return false;
  }
  RuntimeGlobals_Free();
  for (s_Made = 0; s_Made < kRowCount; ++s_Made) {
    if (kRows[s_Made].init()) continue;
    if (failed) *failed = kRows[s_Made].name;
    RuntimeGlobals_Free();
    return false;
  }
  s_Initialised = true;
  return true;
}

void RuntimeGlobals_Free() {
  while (s_Made > 0) kRows[--s_Made].destroy();
  s_Initialised = false;
}

bool RuntimeGlobals_IsInitialised() { return s_Initialised; }
