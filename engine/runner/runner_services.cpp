// The service tables: empty until their layers install them.
#include "engine/runner/runner_services.h"

const RunnerServices* g_RunnerServices = nullptr;
const InputServices* g_InputServices = nullptr;
