// obj_foreground_object: a placed object that shows nothing by its own events.
#include "game/kit/kit.h"

KIT_OBJECT_EVENT(obj_foreground_object, Create, 0) {
  self.set(kit::var<"dir">, 1);
  self.set(kit::var<"state">, 1);
  self.set(kit::var<"animation_index">, 0);
  call(kit::builtin<"event_inherited">);
}

KIT_OBJECT_EVENT(obj_foreground_object, Draw, 0) {}
