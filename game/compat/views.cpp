// View properties by the numeric codes of older engine versions: 0-9 on the view's camera,
// 10-16 on the view itself, over the camera and view built-ins.
#include "game/kit/kit.h"

namespace {

using kit::Value;

// The code `what` selects: the first of 0-16 it equals by the runtime's comparison, -1 for none.
int Code(const Value& what) {
  if (what.is_string() || what.is_undefined() || what.is_array() || what.is_struct()) return -1;
  for (int c = 0; c <= 16; ++c) {
    if (what == Value(c)) return c;
  }
  return -1;
}

}  // namespace

KIT_SCRIPT(__view_get) {
  const Value& view = arg(1);
  const int code = Code(arg(0));
  if (code < 0) return -1;
  if (code <= 9) {
    const Value cam = call(kit::builtin<"view_get_camera">, view);
    switch (code) {
      case 0: return call(kit::builtin<"camera_get_view_x">, cam);
      case 1: return call(kit::builtin<"camera_get_view_y">, cam);
      case 2: return call(kit::builtin<"camera_get_view_width">, cam);
      case 3: return call(kit::builtin<"camera_get_view_height">, cam);
      case 4: return call(kit::builtin<"camera_get_view_angle">, cam);
      case 5: return call(kit::builtin<"camera_get_view_border_x">, cam);
      case 6: return call(kit::builtin<"camera_get_view_border_y">, cam);
      case 7: return call(kit::builtin<"camera_get_view_speed_x">, cam);
      case 8: return call(kit::builtin<"camera_get_view_speed_y">, cam);
      default: return call(kit::builtin<"camera_get_view_target">, cam);
    }
  }
  switch (code) {
    case 10: return call(kit::builtin<"view_get_visible">, view);
    case 11: return call(kit::builtin<"view_get_xport">, view);
    case 12: return call(kit::builtin<"view_get_yport">, view);
    case 13: return call(kit::builtin<"view_get_wport">, view);
    case 14: return call(kit::builtin<"view_get_hport">, view);
    case 15: return call(kit::builtin<"view_get_camera">, view);
    default: return call(kit::builtin<"view_get_surface_id">, view);
  }
}

// Writes one member of a pair: the other member is read from the same camera just before.
KIT_SCRIPT(__view_set_internal) {
  const Value& view = arg(1);
  const Value& value = arg(2);
  const int code = Code(arg(0));
  if (code < 0) return 0;
  if (code <= 9) {
    const Value cam = call(kit::builtin<"view_get_camera">, view);
    switch (code) {
      case 0:
        call(kit::builtin<"camera_set_view_pos">, cam, value, call(kit::builtin<"camera_get_view_y">, cam));
        break;
      case 1:
        call(kit::builtin<"camera_set_view_pos">, cam, call(kit::builtin<"camera_get_view_x">, cam), value);
        break;
      case 2:
        call(kit::builtin<"camera_set_view_size">, cam, value, call(kit::builtin<"camera_get_view_height">, cam));
        break;
      case 3:
        call(kit::builtin<"camera_set_view_size">, cam, call(kit::builtin<"camera_get_view_width">, cam), value);
        break;
      case 4: call(kit::builtin<"camera_set_view_angle">, cam, value); break;
      case 5:
        call(kit::builtin<"camera_set_view_border">, cam, value, call(kit::builtin<"camera_get_view_border_y">, cam));
        break;
      case 6:
        call(kit::builtin<"camera_set_view_border">, cam, call(kit::builtin<"camera_get_view_border_x">, cam), value);
        break;
      case 7:
        call(kit::builtin<"camera_set_view_speed">, cam, value, call(kit::builtin<"camera_get_view_speed_y">, cam));
        break;
      case 8:
        call(kit::builtin<"camera_set_view_speed">, cam, call(kit::builtin<"camera_get_view_speed_x">, cam), value);
        break;
      default: call(kit::builtin<"camera_set_view_target">, cam, value); break;
    }
    return 0;
  }
  switch (code) {
    case 10: call(kit::builtin<"view_set_visible">, view, value); break;
    case 11: call(kit::builtin<"view_set_xport">, view, value); break;
    case 12: call(kit::builtin<"view_set_yport">, view, value); break;
    case 13: call(kit::builtin<"view_set_wport">, view, value); break;
    case 14: call(kit::builtin<"view_set_hport">, view, value); break;
    case 15: call(kit::builtin<"view_set_camera">, view, value); break;
    default: call(kit::builtin<"view_set_surface_id">, view, value); break;
  }
  return 0;
}

KIT_SCRIPT(__view_set) {
  call(kit::script<"__view_set_internal">, arg(0), arg(1), arg(2));
  return call(kit::script<"__view_get">, arg(0), arg(1));
}

KIT_SCRIPT(__init_view) { return {}; }

KIT_GLOBAL_SCRIPT(__view_get) { bind_function(kit::var<"__view_get">, kit::script<"__view_get">); }
KIT_GLOBAL_SCRIPT(__view_set) { bind_function(kit::var<"__view_set">, kit::script<"__view_set">); }
KIT_GLOBAL_SCRIPT(__view_set_internal) {
  bind_function(kit::var<"__view_set_internal">, kit::script<"__view_set_internal">);
}
KIT_GLOBAL_SCRIPT(__init_view) { bind_function(kit::var<"__init_view">, kit::script<"__init_view">); }
