// Runner options: the one record the command line fills.
#include "engine/runner/runner_options.h"

RunnerOptions g_RunnerOptions;
