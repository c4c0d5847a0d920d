// Runner options: the one record the command line fills.
#include "engine/platform/runner_options.h"

RunnerOptions g_RunnerOptions;
