// The game code kit: values, names, calls, variables and `with`, and the macros that declare
// each kind of compiled game function. Game sources include this header only.
#pragma once

#include "game/kit/function.h"
#include "game/kit/names.h"
#include "game/kit/registry.h"
#include "game/kit/value.h"
