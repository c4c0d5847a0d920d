// A planted upward include: the layer check must name this file and line.
#include "engine/runner/startup.h"
#include "engine/platform/console.h"
