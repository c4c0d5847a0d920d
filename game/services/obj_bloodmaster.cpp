// obj_bloodmaster: every room starts without a blood map until something in it makes one.
#include "game/kit/kit.h"

KIT_OBJECT_EVENT(obj_bloodmaster, Other, 4) { call(kit::builtin<"event_user">, 0); }

KIT_OBJECT_EVENT(obj_bloodmaster, Other, 10) { global.set(kit::var<"has_bloodmap">, false); }
