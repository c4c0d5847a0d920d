// obj_camera: the gameplay camera, the instance the room's view follows. Each step it picks a
// target point (the player, camera-lock zones, the ground under the player, a scene's framing),
// lets its follow point close a tenth of the gap, in combat shifts the picture toward the mouse
// or along the right stick with a faster second smoothing, clamps to the room, adds the shake
// and the directional kick, and publishes the view rectangle for drawing and on-screen tests.
// Everything counts plain steps: slow motion does not slow the camera.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/controls/input_codes.h"
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

// Assets the data file knows by index only.
constexpr int32_t kGroundKind = 297;      // the solid scenery the probe scans down to
constexpr int32_t kCameraMask = 1772;     // the camera's own mask
constexpr int32_t kProbeMask = 1773;      // the ground probe's mask
constexpr int32_t kFreeRoom = RM_mansion_bikechase;  // no player: the view centres on the room

constexpr double kBorder = 32;       // margin kept to the room edge outside look-around
constexpr double kShakeMax = 32;
constexpr double kShakeDecay = 1.7;
constexpr double kEyeHeight = 128;   // the view centre sits this far above the feet
constexpr double kGrid = 32;         // the probe's grid and scan stride
constexpr double kScanLimit = 700;
constexpr double kMouseLookMax = 100;
constexpr double kWalkLookMax = 500;
constexpr double kStickDeadZone = 0.1;
constexpr double kStickLook = 400;
constexpr double kEdgeKeep = 16;     // the on-screen rectangle stays this far inside the room
constexpr double kOnScreenLift = 50;

auto& x = V<"x">;
auto& y = V<"y">;
auto& cx = V<"cx">;
auto& cy = V<"cy">;
auto& dest_x = V<"dest_x">;
auto& dest_y = V<"dest_y">;
auto& new_x = V<"new_x">;
auto& new_y = V<"new_y">;
auto& final_x = V<"final_x">;
auto& final_y = V<"final_y">;
auto& set = V<"set">;
auto& border = V<"border">;
auto& shake = V<"shake">;
auto& shake_x = V<"shake_x">;
auto& shake_y = V<"shake_y">;
auto& dir_shake_speed = V<"dir_shake_speed">;
auto& dir_shake_dir = V<"dir_shake_dir">;
auto& dir_shake_offset = V<"dir_shake_offset">;
auto& dir_shake_x = V<"dir_shake_x">;
auto& dir_shake_y = V<"dir_shake_y">;
auto& special_camera = V<"special_camera">;
auto& special_camera_id = V<"special_camera_id">;
auto& mouse_dir = V<"mouse_dir">;
auto& mouse_dist = V<"mouse_dist">;
auto& draw_layer = V<"draw_layer">;
auto& invincible = V<"invincible">;
auto& control = V<"control">;

auto& instance_exists = B<"instance_exists">;
auto& place_meeting = B<"place_meeting">;
auto& move_contact_solid = B<"move_contact_solid">;
auto& point_direction = B<"point_direction">;
auto& point_distance = B<"point_distance">;
auto& lengthdir_x = B<"lengthdir_x">;
auto& lengthdir_y = B<"lengthdir_y">;
auto& ground_meeting = kit::script<"ground_meeting">;
auto& controller_check = kit::script<"controller_check">;

// The runtime's rounding: to the nearest integer, ties to even.
double Round(double v) { return std::nearbyint(v); }
// The high bound wins when the bounds cross (a room smaller than the view).
double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
double Real(const Value& v) { return v.real(); }

bool Exists(kit::Body& b, int32_t object) { return kit::truth(b.call(instance_exists, object)); }

// What the step reads once, before it moves anything.
struct Frame {
  double scaler, vw, vh, xview, yview, mouse_x, mouse_y, rw, rh;
  bool fighting, right_stick;
  Value key_walk;
};

void TargetPoint(kit::Body& b, kit::Obj self, bool player) {
  const kit::Through p = b.at(OBJ_player);
  self.set(special_camera, false);
  if (player) self.set(dest_x, p.get(x));
  const Value id = self.get(special_camera_id);
  if (id == 1 && player && Exists(b, OBJ_enemy)) {
    const kit::Through e = b.at(OBJ_enemy);
    self.set(dest_x, (p.get(x) + e.get(x)) / 2);
    self.set(dest_y, (p.get(y) + e.get(y)) / 2 - 102);
    self.set(special_camera, true);
  }
  if (id == 2 && player && Exists(b, OBJ_slaughterhouse_cameratracker)) {
    const kit::Through t = b.at(OBJ_slaughterhouse_cameratracker);
    self.set(dest_x, (t.get(x) + p.get(x)) / 2);
    self.set(dest_y, (t.get(y) + p.get(y)) / 2 - 68);
    self.set(special_camera, true);
  }
  if (player && Exists(b, OBJ_minecart) && kit::truth(b.at(OBJ_minecart).get(V<"moving">)) &&
      !kit::truth(p.get(invincible))) {
    // Ahead of the cart, at most 400 pixels from the player's eye.
    const double px = Real(p.get(x)), py = Real(p.get(y));
    self.set(dest_x, px + 400);
    self.set(dest_y, (py + Real(b.at(OBJ_minecart).get(y))) / 2 - 136);
    if (Real(b.call(point_distance, self.get(dest_x), self.get(dest_y), px, py - kEyeHeight)) > 400) {
      const Value d = b.call(point_direction, px, py - kEyeHeight, self.get(dest_x), self.get(dest_y));
      self.set(dest_x, px + Real(b.call(lengthdir_x, 400, d)));
      self.set(dest_y, py - 136 + Real(b.call(lengthdir_y, 400, d)));
    }
    self.set(special_camera, true);
  }
  if (player && !kit::truth(p.get(invincible)) && kit::truth(p.get(V<"is_dragon">)) &&
      p.get(V<"dragon_dash_state">) == 1) {
    self.set(dest_x, (p.get(x) + p.get(V<"dragon_target_x">)) / 2);
    self.set(dest_y, (p.get(y) + p.get(V<"dragon_target_y">)) / 2 - 136);
    self.set(special_camera, true);
  }
}

// The target height outside lock zones: the ground below the player, so jumps do not move the
// picture. The probe borrows the instance's position and mask.
void GroundProbe(kit::Body& b, kit::Obj self) {
  const kit::Through p = b.at(OBJ_player);
  self.set(V<"sprite_index">, kProbeMask);
  self.set(x, p.get(x));
  self.set(y, p.get(y));
  self.set(draw_layer, p.get(draw_layer));
  self.set(V<"vsp">, 0);
  const double s = std::ceil(Real(self.get(y)) / kGrid) * kGrid;
  b.call(move_contact_solid, 270, std::fabs(s - Real(self.get(y))));
  const bool found = kit::truth(b.call(ground_meeting, self.get(x), self.get(y) + 1));
  if (!found) {
    self.set(y, s);
    double i = 0;
    while (!kit::truth(b.call(place_meeting, self.get(x), Real(self.get(y)) + i + 1, kGroundKind)) && i < kScanLimit) {
      i += kGrid;
    }
    self.add(y, i);
    if (kit::truth(b.call(place_meeting, self.get(x), self.get(y) + 1, OBJ_slope)) ||
        kit::truth(b.call(place_meeting, self.get(x), self.get(y) + 1, OBJ_slope2))) {
      self.add(y, -kGrid);
      b.call(move_contact_solid, 270, kGrid);
    }
  }
  if (found || kit::truth(b.call(ground_meeting, self.get(x), self.get(y) + 1))) {
    self.add(y, -kEyeHeight);
    self.set(dest_y, self.get(y));
  }
  self.set(V<"sprite_index">, kCameraMask);
}

// A tenth of the gap per step; the second test sees the moved position.
void Follow(kit::Obj self, kit::Var& pos, kit::Var& dest) {
  const double d = Real(self.get(dest));
  double v = Real(self.get(pos));
  if (d > v) v += (d - v) / 10;
  if (d < v) v -= (v - d) / 10;
  self.set(pos, v);
}

// A fifth of the gap per step; the view point was rounded before.
void Ease(kit::Obj self, kit::Var& pos, double target) {
  double v = Real(self.get(pos));
  if (v < target) v += std::fabs(v - target) * 0.2;
  if (v > target) v -= std::fabs(v - target) * 0.2;
  self.set(pos, v);
}

void LookAround(kit::Body& b, kit::Obj self, const Frame& f, bool player) {
  const double bd = Real(self.get(border));
  self.set(V<"center_x">, f.xview + f.vw / 2);
  self.set(V<"center_y">, f.yview + f.vh / 2);
  // The input scheme lives on the global controller; without one the look-ahead keeps still.
  if (player && Exists(b, OBJ_global_controller)) {
    const kit::Through gc = b.at(OBJ_global_controller);
    const double cx0 = f.xview + f.vw / 2, cy0 = f.yview + f.vh / 2;
    auto walking = [&] { return kit::truth(b.call(controller_check, f.key_walk)); };
    if (gc.get(control) == 0) {
      const double dist = Real(b.call(point_distance, cx0, cy0, f.mouse_x, f.mouse_y));
      self.set(mouse_dir, b.call(point_direction, cx0, cy0, f.mouse_x, f.mouse_y));
      self.set(mouse_dist, std::min(dist / 5, kMouseLookMax));
      if (walking()) self.set(mouse_dist, std::min(dist, kWalkLookMax));
    }
    if (gc.get(control) == 1) {
      if (f.right_stick) {
        const Value slot = gc.get(V<"controller_slot">);
        double h = Real(b.call(B<"gamepad_axis_value">, slot, controls::kAxisRightH));
        double v = Real(b.call(B<"gamepad_axis_value">, slot, controls::kAxisRightV));
        if (std::fabs(h) < kStickDeadZone) h = 0;
        if (std::fabs(v) < kStickDeadZone) v = 0;
        self.set(V<"h">, h);
        self.set(V<"v">, v);
        self.set(mouse_dir, b.call(point_direction, 0, 0, h, v));
        self.set(mouse_dist, Real(b.call(point_distance, 0, 0, h, v)) * kStickLook);
      } else {
        self.set(mouse_dir, 0);
        self.set(mouse_dist, 0);
      }
    }
    // The look point: the follow point displaced by the look vector.
    auto look = [&](double fx, double fy, double& nx, double& ny) {
      nx = Round(fx + Real(b.call(lengthdir_x, self.get(mouse_dist), self.get(mouse_dir))));
      ny = Round(fy + Real(b.call(lengthdir_y, self.get(mouse_dist), self.get(mouse_dir))));
    };
    double nx = 0, ny = 0;
    const Value scheme = gc.get(control);
    if (scheme == 1 || (scheme == 0 && walking())) {
      const double fx = Clamp(Round(Real(self.get(x))), bd + f.vw / 2, f.rw - f.vw / 2 - bd);
      const double fy = Clamp(Round(Real(self.get(y))), bd + f.vh / 2, f.rh - f.vh / 2 - bd);
      self.set(x, fx);
      self.set(y, fy);
      look(fx, fy, nx, ny);
      nx = Clamp(Round(nx), f.vw / 2, f.rw - f.vw / 2);
      ny = Clamp(Round(ny), f.vh / 2, f.rh - f.vh / 2);
    } else {
      look(Real(self.get(x)), Real(self.get(y)), nx, ny);
      nx = Clamp(Round(nx), bd + f.vw / 2, f.rw - f.vw / 2 - bd);
      ny = Clamp(Round(ny), bd + f.vh / 2, f.rh - f.vh / 2 - bd);
    }
    // No look-ahead while the item wheel is open or the input is scripted.
    if (Exists(b, OBJ_itemswapper) || kit::truth(gc.get(V<"control_override">))) {
      nx = Clamp(Round(Real(self.get(x))), bd + f.vw / 2, f.rw - f.vw / 2 - bd);
      ny = Clamp(Round(Real(self.get(y))), bd + f.vh / 2, f.rh - f.vh / 2 - bd);
    }
    self.set(final_y, Round(Real(self.get(final_y))));
    self.set(final_x, Round(Real(self.get(final_x))));
    if (kit::truth(b.at(OBJ_player).get(invincible))) {
      nx = Real(self.get(x));
      ny = Real(self.get(y));
    }
    self.set(new_x, nx);
    self.set(new_y, ny);
    Ease(self, final_x, nx);
    Ease(self, final_y, ny);
    // The first pass after placement snaps instead of easing.
    if (self.get(set) == 1) {
      self.set(final_x, nx);
      self.set(final_y, ny);
      self.set(set, 2);
    }
    self.set(x, self.get(final_x));
    self.set(y, self.get(final_y));
  }
  self.set(x, Clamp(Round(Real(self.get(x))), f.vw / 2, f.rw - f.vw / 2));
  self.set(y, Clamp(Round(Real(self.get(y))), f.vh / 2, f.rh - f.vh / 2));
}

void Shake(kit::Body& b, kit::Obj self, const Frame& f, bool paused) {
  if (self.get(shake) > 0 && !paused) {
    if (self.get(shake) > kShakeMax) self.set(shake, kShakeMax);
    const double range = Real(self.get(shake)) * 1.7;
    auto draw = [&] { return Round(Real(b.call(B<"random">, range))); };
    // Four draws in a fixed order: x's pair, then y's.
    const double x1 = draw(), x2 = draw();
    const double y1 = draw(), y2 = draw();
    const double sx = x1 - x2, sy = y1 - y2;
    self.add(shake, -kShakeDecay);
    self.set(shake_x, sx * f.scaler);
    self.set(shake_y, sy * f.scaler);
  } else {
    self.set(shake_x, 0);
    self.set(shake_y, 0);
  }
  // The kick springs out along its direction and back, then clears itself.
  if (self.get(dir_shake_offset) > 0) {
    if (!paused) {
      self.add(dir_shake_offset, self.get(dir_shake_speed) / 3);
      self.add(dir_shake_speed, self.get(dir_shake_speed) < 0 ? -0.5 : -1.5);
      self.set(dir_shake_x, b.call(lengthdir_x, self.get(dir_shake_offset), self.get(dir_shake_dir)));
      self.set(dir_shake_y, b.call(lengthdir_y, self.get(dir_shake_offset), self.get(dir_shake_dir)));
    }
  } else {
    self.set(dir_shake_offset, 0);
    self.set(dir_shake_x, 0);
    self.set(dir_shake_y, 0);
  }
}

// The view rectangle for drawing, and the on-screen rectangle of inside_camera: centred on the
// follow point (50 pixels above it), without look-ahead or kick, 16 pixels inside the room.
void Publish(kit::Body& b, kit::Obj self, double rw, double rh) {
  const Value wv = b.global.get(V<"wview">);
  const Value hv = b.global.get(V<"hview">);
  const double vw = Real(wv), vh = Real(hv);
  b.global.set(V<"xview">, Clamp(std::floor(Real(self.get(x)) - vw / 2), 0, rw - vw));
  b.global.set(V<"yview">, Clamp(std::floor(Real(self.get(y)) - vh / 2), 0, rh - vh));
  b.call(B<"camera_set_view_size">, b.call(B<"view_get_camera">, b.global.get(V<"view_current">)), wv, hv);
  self.set(V<"round_clamp_cx">,
           Clamp(Round(Real(self.get(cx))), vw / 2 + kEdgeKeep, rw - vw / 2 - kEdgeKeep) + Real(self.get(shake_x)) - vw / 2);
  self.set(V<"round_clamp_cy">, Clamp(Round(Real(self.get(cy))) - kOnScreenLift, vh / 2 + kEdgeKeep, rh - vh / 2 - kEdgeKeep) +
                                    Real(self.get(shake_y)) - vh / 2);
}

void FollowMe(kit::Body& b, kit::Obj self) {
  b.call(B<"camera_set_view_target">, b.call(B<"view_get_camera">, b.global.get(V<"view_current">)), self.get(V<"id">));
}

}  // namespace

KIT_OBJECT_EVENT(obj_camera, Create, 0) {
  self.set(cx, self.get(x));
  self.set(cy, self.get(y));
  self.set(V<"round_clamp_cx">, self.get(x));
  self.set(V<"round_clamp_cy">, self.get(y));
  self.set(shake, 0);
  self.set(shake_x, 0);
  self.set(shake_y, 0);
  self.set(dir_shake_speed, 0);
  self.set(dir_shake_dir, 0);
  self.set(dir_shake_offset, 0);
  self.set(dir_shake_x, 0);
  self.set(dir_shake_y, 0);
  self.set(dest_y, 0);
  self.set(dest_x, 0);
  self.set(set, false);
  self.set(final_x, 0);
  self.set(final_y, 0);
  self.set(V<"is_player">, false);
  self.set(V<"camera_override">, false);
  self.set(draw_layer, 0);
  self.set(V<"can_lookaround">, true);
  if (Exists(*this, OBJ_drug_sequence) || global.get(V<"room">) == kFreeRoom) self.set(V<"can_lookaround">, false);
  self.set(special_camera_id, 0);
  FollowMe(*this, self);
}

// Each room's view follows the camera again.
KIT_OBJECT_EVENT(obj_camera, Other, 4) { FollowMe(*this, self); }

// The camera draws nothing; its sprite is only the probe's mask.
KIT_OBJECT_EVENT(obj_camera, Draw, 0) {}

KIT_OBJECT_EVENT(obj_camera, Step, 0) {
  Frame f{};
  f.scaler = Real(global.get(V<"screenshake_scaler">));
  f.fighting = kit::truth(global.get(V<"fighting">));
  f.xview = Real(global.get(V<"xview">));
  f.vw = Real(global.get(V<"wview">));
  f.yview = Real(global.get(V<"yview">));
  f.vh = Real(global.get(V<"hview">));
  f.mouse_x = Real(global.get(V<"mouse_xposition">));
  f.mouse_y = Real(global.get(V<"mouse_yposition">));
  f.key_walk = global.get(V<"key_walk">);
  f.right_stick = kit::truth(global.get(V<"right_stick_camera">));
  f.rw = Real(global.get(V<"room_width">));
  f.rh = Real(global.get(V<"room_height">));

  self.set(border, kBorder);
  const bool player = Exists(*this, OBJ_player);

  // First placement: on the player, or centred on a room that has none.
  if (self.get(set) == 0 && player) {
    const kit::Through p = at(OBJ_player);
    self.set(cx, p.get(x));
    self.set(cy, p.get(y) - kEyeHeight);
    self.set(dest_x, self.get(cx));
    self.set(final_x, self.get(cx));
    self.set(dest_y, self.get(cy));
    self.set(final_y, self.get(cy));
    self.set(set, 1);
    self.set(draw_layer, p.get(draw_layer));
  }
  if (self.get(set) == 0 && global.get(V<"room">) == kFreeRoom) {
    self.set(cx, f.rw / 2);
    self.set(cy, f.rh / 2);
    self.set(final_x, self.get(cx));
    self.set(final_y, self.get(cy));
    self.set(set, 2);
  }

  // A scene or the replay moves the picture: only publish it.
  const bool replay = Exists(*this, OBJ_record) && kit::truth(at(OBJ_record).get(V<"play">));
  if (!kit::truth(self.get(V<"camera_override">)) && !replay) {
    Shake(*this, self, f, Exists(*this, OBJ_gamepaused));
    TargetPoint(*this, self, player);

    const bool special = kit::truth(self.get(special_camera));
    bool locked = false;
    if (player) {
      const kit::Through p = at(OBJ_player);
      locked = kit::truth(call(place_meeting, p.get(x), p.get(y), OBJ_camera_lock));
      if (locked && !special) {
        // In a lock zone the target height follows the player, jumps included.
        self.set(x, p.get(x));
        self.set(y, p.get(y) - kEyeHeight);
        self.set(dest_y, self.get(y));
      }
      if (!locked && !special) GroundProbe(*this, self);
    }

    self.set(x, self.get(cx));
    self.set(y, self.get(cy));
    if (player) {
      Follow(self, x, dest_x);
      Follow(self, y, dest_y);
    }
    self.set(cx, self.get(x));
    self.set(cy, self.get(y));

    const double bd = Real(self.get(border));
    if (f.fighting && kit::truth(self.get(V<"can_lookaround">))) {
      LookAround(*this, self, f, player);
    } else {
      self.set(x, Clamp(Round(Real(self.get(x))), bd + f.vw / 2, f.rw - f.vw / 2 - bd));
      self.set(y, Clamp(Round(Real(self.get(y))), bd + f.vh / 2, f.rh - f.vh / 2 - bd));
    }
    self.set(x, self.get(x) + self.get(shake_x) + self.get(dir_shake_x));
    self.set(y, self.get(y) + self.get(shake_y) + self.get(dir_shake_y));
  }
  Publish(*this, self, f.rw, f.rh);
}
