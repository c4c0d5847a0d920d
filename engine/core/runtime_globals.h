// The runtime's global tables in their starting state, made in one fixed order by an explicit
// call at start-up (nothing depends on the order of static initialisers) and destroyed in the
// reverse order.
#pragma once
#include <cstdint>

// One row per global: its name, and what makes and destroys it.
struct RuntimeGlobalRow {
  const char* name;
  bool (*init)();
  void (*destroy)();
};

// The rows in the order they are made.
const RuntimeGlobalRow* RuntimeGlobals_Rows(int32_t* count);

// Makes every row in order (destroying them first when made before). False, with the failing
// row's name in *failed when given, when one cannot be made (the rows made so far are
// destroyed again), and while objects are registered with the collector (nothing changes).
bool RuntimeGlobals_Init(const char** failed = nullptr);
// Destroys the rows made, last first. Nothing when Init has not run.
void RuntimeGlobals_Free();
bool RuntimeGlobals_IsInitialised();
