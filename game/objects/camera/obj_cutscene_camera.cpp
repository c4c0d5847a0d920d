// obj_cutscene_camera: the close-up camera of a dialogue scene. It glides to the active textbox
// while zooming in, holds the close-up and follows the textbox from speaker to speaker, then
// glides back to the player (or where the game camera stood) while zooming out; at zoom 1 it
// goes and leaves a fresh game camera where it stands. A scene may fix the framing point itself;
// placed without the creating script it simply follows the player. The zoom is the view's size.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

constexpr double kScreenW = 1280, kScreenH = 720;
constexpr double kShakeMax = 32;
constexpr double kShakeShown = 20;
constexpr double kTextboxDrop = 35;  // the framed point lies this far below the textbox's top
constexpr double kLockOnRange = 10;
constexpr double kEdgeLift = 50;

// Phases of the close-up.
constexpr int kNotStarted = 0, kZoomingIn = 1, kHolding = 2, kDialogueOver = 3, kReturning = 4;

auto& x = V<"x">;
auto& y = V<"y">;
auto& cx = V<"cx">;
auto& cy = V<"cy">;
auto& real_x = V<"real_x">;
auto& real_y = V<"real_y">;
auto& start_x = V<"start_x">;
auto& start_y = V<"start_y">;
auto& dest_x = V<"dest_x">;
auto& dest_y = V<"dest_y">;
auto& dest_dir = V<"dest_dir">;
auto& dest_dist = V<"dest_dist">;
auto& new_x = V<"new_x">;
auto& new_y = V<"new_y">;
auto& cutscene_var = V<"cutscene_var">;
auto& cutscene_step = V<"cutscene_step">;
auto& zoom = V<"zoom">;
auto& zoom_amt = V<"zoom_amt">;
auto& cutscene = V<"cutscene">;
auto& can_move = V<"can_move">;
auto& buffer = V<"buffer">;
auto& die = V<"die">;
auto& shake = V<"shake">;
auto& shake_x = V<"shake_x">;
auto& shake_y = V<"shake_y">;
auto& screen_width = V<"screen_width">;
auto& screen_height = V<"screen_height">;
auto& wview = V<"wview">;
auto& hview = V<"hview">;
auto& lockon = V<"lockon">;

auto& instance_exists = B<"instance_exists">;
auto& point_direction = B<"point_direction">;
auto& point_distance = B<"point_distance">;

double Round(double v) { return std::nearbyint(v); }
double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
double Real(const Value& v) { return v.real(); }
bool Truth(const Value& v) { return kit::truth(v); }
bool Exists(kit::Body& b, int32_t object) { return Truth(b.call(instance_exists, object)); }

// A move from the start point toward the destination, by progress cutscene_var.
void AimFrom(kit::Body& b, kit::Obj self, kit::Var& fx, kit::Var& fy) {
  self.set(dest_dir, b.call(point_direction, self.get(fx), self.get(fy), self.get(dest_x), self.get(dest_y)));
  self.set(dest_dist, b.call(point_distance, self.get(fx), self.get(fy), self.get(dest_x), self.get(dest_y)));
}

void Shake(kit::Body& b, kit::Obj self) {
  if (self.get(shake) > 0 && !Exists(b, OBJ_gamepaused)) {
    const bool plain = self.get(V<"type">) == 0;
    if (plain && self.get(shake) > kShakeMax) self.set(shake, kShakeMax);
    if (plain) self.set(V<"ashake">, b.call(B<"min">, self.get(shake), kShakeShown));
    const double range = Real(self.get(shake)) * (plain ? 1.7 : 1.2);
    auto draw = [&] { return Round(Real(b.call(B<"random">, range))); };
    const double x1 = draw(), x2 = draw();
    const double y1 = draw(), y2 = draw();
    self.add(shake, plain ? -1.7 : -3.0);
    const double scaler = Real(b.global.get(V<"screenshake_scaler">));
    self.set(shake_x, (x1 - x2) * scaler);
    self.set(shake_y, (y1 - y2) * scaler);
  } else {
    self.set(shake_x, 0);
    self.set(shake_y, 0);
  }
}

// The framed textbox: a dialogue textbox, else (when asked) an ambient one. Starts a new move
// whenever the framed point changes outside the zoom phases.
void FrameTextbox(kit::Body& b, kit::Obj self) {
  const int32_t box = Exists(b, OBJ_textbox) ? OBJ_textbox : OBJ_passive_textbox;
  const kit::Through t = b.at(box);
  const Value sw = self.get(screen_width), sh = self.get(screen_height);
  const Value step = self.get(cutscene_step);
  // The target is clamped for the close-up's view size.
  if (step == kNotStarted) {
    b.global.set(wview, sw / self.get(zoom_amt));
    b.global.set(hview, sh / self.get(zoom_amt));
  }
  const double bf = Real(self.get(buffer));
  const double vw = Real(b.global.get(wview)), vh = Real(b.global.get(hview));
  const double rw = Real(b.global.get(V<"room_width">)), rh = Real(b.global.get(V<"room_height">));
  self.set(new_x, Clamp(Real(t.get(x) + t.get(V<"str_width">) / 2), vw / 2 + bf, rw - vw / 2 - bf));
  self.set(new_y, Clamp(Real(t.get(y) + kTextboxDrop + self.get(V<"textbox_yoffset">)), vh / 2 + bf, rh - vh / 2 - bf));
  b.global.set(wview, sw / self.get(zoom));
  b.global.set(hview, sh / self.get(zoom));
  const bool moved = !(self.get(dest_x) == self.get(new_x)) || !(self.get(dest_y) == self.get(new_y));
  if (step == kNotStarted || (moved && !(step == kZoomingIn) && !(step == kReturning))) {
    self.set(dest_x, self.get(new_x));
    self.set(dest_y, self.get(new_y));
    self.set(start_x, self.get(real_x));
    self.set(start_y, self.get(real_y));
    AimFrom(b, self, real_x, real_y);
    self.set(cutscene_var, 0);
    if (self.get(cutscene_step) == kNotStarted) self.set(cutscene_step, kZoomingIn);
    if (self.get(cutscene_step) == kDialogueOver) self.set(cutscene_step, kReturning);
  }
}

// The way back: to where the game camera stood, or to the player, clamped for the full view.
void ReturnTarget(kit::Body& b, kit::Obj self) {
  const double bf = Real(self.get(buffer));
  const double sw = Real(self.get(screen_width)), sh = Real(self.get(screen_height));
  const double rw = Real(b.global.get(V<"room_width">)), rh = Real(b.global.get(V<"room_height">));
  if (!Truth(self.get(can_move)) || Truth(self.get(V<"return_to_start">))) {
    self.set(new_x, self.get(V<"return_x">));
    self.set(new_y, self.get(V<"return_y">));
  } else if (Exists(b, OBJ_player)) {
    const kit::Through p = b.at(OBJ_player);
    self.set(new_x, Clamp(Real(p.get(x)), sw / 2 + bf, rw - sw / 2 - bf));
    self.set(new_y, Clamp(Real(p.get(y)), sh / 2 + bf, rh - sh / 2 - bf));
  } else {
    self.set(new_x, self.get(cx));
    self.set(new_y, self.get(cy));
  }
  self.set(dest_dist, b.call(point_distance, self.get(start_x), self.get(start_y), self.get(new_x), self.get(new_y)));
  self.set(dest_dir, b.call(point_direction, self.get(start_x), self.get(start_y), self.get(new_x), self.get(new_y)));
}

void CloseUp(kit::Body& b, kit::Obj self) {
  const bool talking = Exists(b, OBJ_dialogue_master);
  if (self.get(cutscene_step) >= kDialogueOver && talking && !Truth(self.get(die))) {
    self.set(cutscene_step, kNotStarted);  // a new dialogue while returning: frame it again
  }
  self.set(x, self.get(cx));
  self.set(y, self.get(cy));
  const bool moving = Truth(self.get(can_move));
  if (!talking && self.get(cutscene_step) == kHolding && moving) self.set(cutscene_step, kDialogueOver);
  if (Truth(self.get(die)) && self.get(cutscene_step) < kDialogueOver) self.set(cutscene_step, kNotStarted);

  // Ease-out progress: a fifteenth of the remaining way, at least 0.001, slowed by the scene.
  if (self.get(cutscene_var) < 1) {
    const double k = Truth(self.get(V<"slow">)) ? 4 : Truth(self.get(V<"slow_2">)) ? 2 : 1;
    const double left = std::fabs(1 - Real(self.get(cutscene_var)));
    self.add(cutscene_var, std::max(left * 0.06666666666666667, 0.001) / k);
  } else {
    self.set(cutscene_var, 1);
  }

  if (moving) {
    if (Exists(b, OBJ_textbox) || (Truth(self.get(V<"follow_passive">)) && Exists(b, OBJ_passive_textbox))) {
      FrameTextbox(b, self);
    }
    if (self.get(cutscene_step) == kDialogueOver) {
      self.set(start_x, self.get(real_x));
      self.set(start_y, self.get(real_y));
      self.set(cutscene_var, 0);
      self.set(cutscene_step, kReturning);
    }
  } else {
    // The scene gives the target and the start point.
    if (self.get(cutscene_step) == kNotStarted) {
      self.set(cutscene_step, kZoomingIn);
      self.set(cutscene_var, 0);
      if (!(self.get(dest_x) == 0) || !(self.get(dest_y) == 0)) AimFrom(b, self, real_x, real_y);
    }
    if (!talking && self.get(cutscene_step) == kHolding) {
      self.set(cutscene_var, 0);
      self.set(cutscene_step, kReturning);
      self.set(start_x, self.get(x));
      self.set(start_y, self.get(y));
    }
  }

  if (self.get(cutscene_step) == kZoomingIn) {
    if (self.get(zoom) < self.get(zoom_amt)) {
      self.set(zoom, 1 + (self.get(zoom_amt) - 1) * self.get(cutscene_var));
    }
    if (self.get(zoom) >= self.get(zoom_amt) - 0.01) {
      self.set(zoom, self.get(zoom_amt));
      self.set(cutscene_step, kHolding);
    }
  }
  if (self.get(cutscene_step) == kReturning) {
    ReturnTarget(b, self);
    if (self.get(zoom) > 1) self.set(zoom, self.get(zoom_amt) - (self.get(zoom_amt) - 1) * self.get(cutscene_var));
    // Gone once zoomed out; the rest of the step still runs.
    if (self.get(zoom) <= 1.0001) b.call(B<"instance_destroy">);
  }

  const Value reach = self.get(dest_dist) * self.get(cutscene_var);
  self.set(x, self.get(start_x) + b.call(B<"lengthdir_x">, reach, self.get(dest_dir)));
  self.set(y, self.get(start_y) + b.call(B<"lengthdir_y">, reach, self.get(dest_dir)));
  self.set(cx, self.get(x));
  self.set(cy, self.get(y));
  self.set(lockon, false);
}

// Without the creating script: follow the player (or a fixed point), tightly once caught up.
void FreeMode(kit::Body& b, kit::Obj self) {
  self.set(x, self.get(cx));
  self.set(y, self.get(cy));
  const bool player = Exists(b, OBJ_player);
  if (Truth(self.get(V<"override">))) {
    self.set(dest_x, self.get(V<"override_x">));
    self.set(dest_y, self.get(V<"override_y">));
  } else if (player) {
    self.set(dest_x, b.at(OBJ_player).get(x));
    self.set(dest_y, b.at(OBJ_player).get(y));
  }
  const double d = Truth(self.get(lockon)) ? 1.5 : 10;
  for (auto [pos, dest] : {std::pair<kit::Var*, kit::Var*>{&x, &dest_x}, {&y, &dest_y}}) {
    const Value gap = self.get(*dest) - self.get(*pos);
    if (!(gap == 0)) self.set(*pos, self.get(*pos) + gap / d);
  }
  self.set(cx, self.get(x));
  self.set(cy, self.get(y));
  if (player) {
    const kit::Through p = b.at(OBJ_player);
    if (b.call(point_distance, self.get(x), self.get(y), p.get(x), p.get(y)) < kLockOnRange) self.set(lockon, true);
  } else {
    self.set(lockon, false);
  }
}

void FollowMe(kit::Body& b, kit::Obj self) {
  b.call(B<"camera_set_view_target">, b.call(B<"view_get_camera">, b.global.get(V<"view_current">)), self.get(V<"id">));
}

}  // namespace

KIT_OBJECT_EVENT(obj_cutscene_camera, Create, 0) {
  self.set(cx, self.get(x));
  self.set(cy, self.get(y));
  self.set(real_x, self.get(x));
  self.set(real_y, self.get(y));
  self.set(start_x, self.get(x));
  self.set(start_y, self.get(y));
  self.set(dest_x, 0);
  self.set(dest_y, 0);
  self.set(dest_dir, 0);
  self.set(dest_dist, 0);
  self.set(cutscene_var, 0);
  self.set(cutscene_step, kNotStarted);
  self.set(zoom, 1);
  self.set(zoom_amt, 1.4);
  self.set(V<"textbox_yoffset">, 0);
  self.set(cutscene, false);
  self.set(can_move, true);
  self.set(V<"return_to_start">, false);
  self.set(buffer, 32);
  self.set(V<"clamp_amt">, 16);
  self.set(V<"slow">, false);
  self.set(V<"slow_2">, false);
  self.set(V<"override">, false);
  self.set(V<"override_x">, 0);
  self.set(V<"override_y">, 0);
  self.set(V<"follow_passive">, false);
  self.set(V<"min_x">, 0);
  self.set(V<"max_x">, global.get(V<"room_width">) + 1000);
  self.set(V<"min_y">, 0);
  self.set(V<"max_y">, global.get(V<"room_height">));
  self.set(screen_width, kScreenW);
  self.set(screen_height, kScreenH);
  self.set(V<"center_xoffset">, 0);
  self.set(V<"type">, 0);
  self.set(shake, 0);
  self.set(shake_x, 0);
  self.set(shake_y, 0);
  self.set(V<"ashake">, 0);
  self.set(V<"dir_shake_x">, 0);
  self.set(V<"dir_shake_y">, 0);
  self.set(V<"dir_shake_offset">, 0);
  self.set(lockon, false);
  self.set(die, false);
  self.set(V<"round_clamp_cx">, self.get(x));
  self.set(V<"round_clamp_cy">, self.get(y));
  FollowMe(*this, self);
}

KIT_OBJECT_EVENT(obj_cutscene_camera, Step, 0) {
  global.set(wview, self.get(screen_width) / self.get(zoom));
  global.set(hview, self.get(screen_height) / self.get(zoom));
  self.set(V<"center_xoffset">, 0);
  Shake(*this, self);
  self.set(V<"dir_shake_offset">, 0);
  self.set(V<"dir_shake_x">, 0);
  self.set(V<"dir_shake_y">, 0);
  if (!Truth(self.get(cutscene))) self.set(cutscene_step, kNotStarted);

  if (Truth(self.get(cutscene))) {
    CloseUp(*this, self);
  } else {
    FreeMode(*this, self);
  }

  // Placement and publication: the horizontal clamp keeps no buffer, the others do.
  const double vw = Real(global.get(wview)), vh = Real(global.get(hview));
  const double rw = Real(global.get(V<"room_width">)), rh = Real(global.get(V<"room_height">));
  const double bf = Real(self.get(buffer));
  const double min_x = Real(self.get(V<"min_x">)), max_x = Real(self.get(V<"max_x">));
  const double min_y = Real(self.get(V<"min_y">)), max_y = Real(self.get(V<"max_y">));
  const double sx = Real(self.get(shake_x)), sy = Real(self.get(shake_y));
  const double rcx = Round(Real(self.get(cx))), rcy = Round(Real(self.get(cy)));
  const double px = Clamp(rcx + Real(self.get(V<"center_xoffset">)), vw / 2 + min_x, std::min(rw, max_x) - vw / 2) + sx;
  const double py = Clamp(rcy, vh / 2 + bf + min_y, std::min(rh, max_y) - vh / 2 - bf) + sy;
  self.set(x, px);
  self.set(y, py);
  self.set(real_x, Clamp(rcx, vw / 2 + bf + min_x, std::min(rw, max_x) - vw / 2 - bf) + sx);
  self.set(real_y, py);
  if (self.get(zoom) == 1) {
    global.set(V<"xview">, std::floor(px - vw / 2));
    global.set(V<"yview">, std::floor(py - vh / 2));
  } else {
    global.set(V<"xview">, px - vw / 2);
    global.set(V<"yview">, py - vh / 2);
  }
  call(B<"camera_set_view_size">, call(B<"view_get_camera">, global.get(V<"view_current">)), vw, vh);
  const double keep = Real(self.get(V<"clamp_amt">));
  self.set(V<"round_clamp_cx">, Clamp(rcx, vw / 2 + keep, rw - vw / 2 - keep) + sx - vw / 2);
  self.set(V<"round_clamp_cy">, Clamp(rcy - kEdgeLift, vh / 2 + keep, rh - vh / 2 - keep) + sy - vh / 2);
}

// The hand-back: a fresh game camera continues from this picture.
KIT_OBJECT_EVENT(obj_cutscene_camera, Destroy, 0) {
  global.set(wview, self.get(screen_width));
  global.set(hview, self.get(screen_height));
  self.set(V<"new_cam">, call(kit::script<"instance_create">, 0, 0, OBJ_camera));
  self.set(cx, self.get(real_x));
  self.set(cy, self.get(real_y));
  const kit::Through cam = at(self.get(V<"new_cam">));
  for (kit::Var* v : {&x, &cx, &V<"final_x">, &dest_x}) cam.set(*v, self.get(cx));
  for (kit::Var* v : {&y, &cy, &V<"final_y">, &dest_y}) cam.set(*v, self.get(cy));
  cam.set(V<"set">, true);
}
