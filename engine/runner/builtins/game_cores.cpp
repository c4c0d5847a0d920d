#include "engine/runner/builtins/game_cores.h"

#include "engine/core/error.h"

const GameServiceCores* g_GameServiceCores = nullptr;
const MotionPlanCores* g_MotionPlanCores = nullptr;
const VariableServiceCores* g_VariableServices[VARIABLE_SERVICE_COUNT] = {};

void GameCores_Missing(const char* what, const char* service) {
  Error_Raise("%s: %s is not available", what, service);
}
