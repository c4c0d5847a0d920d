// Runner state the value layer reads.
#include "engine/core/runner_state.h"

bool g_RunnerRunning = false;
