// obj_screen: keeps the application surface switched as global.app_surface asks, once a step.
#include "game/kit/kit.h"

KIT_OBJECT_EVENT(obj_screen, Step, 0) {
  const bool wanted = kit::truth(global.get(kit::var<"app_surface">));
  if (wanted && !kit::truth(call(kit::builtin<"application_surface_is_enabled">))) {
    call(kit::builtin<"application_surface_enable">, true);
  }
  if (!wanted && kit::truth(call(kit::builtin<"application_surface_is_enabled">))) {
    call(kit::builtin<"application_surface_enable">, false);
  }
}
