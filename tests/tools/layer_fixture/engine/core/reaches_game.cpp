// A planted include of the game from the engine.
#include "game/kit/registry.h"
