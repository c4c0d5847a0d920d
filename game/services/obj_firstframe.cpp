// obj_firstframe: `first` is true from a room's start until the end of that room's first step,
// so block tests made while a room is being set up see every block.
#include "game/kit/kit.h"

KIT_OBJECT_EVENT(obj_firstframe, Create, 0) { self.set(kit::var<"first">, true); }

KIT_OBJECT_EVENT(obj_firstframe, Other, 4) { self.set(kit::var<"first">, true); }

KIT_OBJECT_EVENT(obj_firstframe, Step, 2) { self.set(kit::var<"first">, false); }
