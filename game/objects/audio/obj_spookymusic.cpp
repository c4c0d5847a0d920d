// obj_spookymusic: the music drifts up and down like a warped tape. The pitch accelerates
// towards a destination drawn at random, overshoots it and turns back; once told to `die` it
// glides back to normal and the object ends. It steers the music through the music master's
// pitch override.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& music_pitch = V<"music_pitch">;
auto& msp = V<"msp">;
auto& pitch_dest = V<"pitch_dest">;
auto& die = V<"die">;
auto& spooky_amt = V<"spooky_amt">;
auto& pitch_bend_override = V<"pitch_bend_override">;

// Destinations lie in (kHighest - kDepth x spooky_amt, kHighest].
constexpr double kHighest = 0.9;
constexpr double kDepth = 0.6;
// A destination counts as reached this close.
constexpr double kReached = 0.01;
// While dying the glide ends above this pitch.
constexpr double kBackToNormal = 0.99;
constexpr double kPull = 0.0001;
constexpr double kTopSpeed = 0.001;
constexpr double kLowest = 0.2;

void Override(kit::Body& b, const Value& pitch) {
  for (kit::Obj music : b.with(OBJ_musicmaster)) music.set(pitch_bend_override, pitch);
}

}  // namespace

KIT_OBJECT_EVENT(obj_spookymusic, Create, 0) {
  self.set(music_pitch, 1);
  self.set(msp, 0);
  self.set(pitch_dest, 1);
  self.set(die, false);
  self.set(spooky_amt, 1);
}

KIT_OBJECT_EVENT(obj_spookymusic, Step, 0) {
  const bool dying = kit::truth(self.get(die));
  if (dying) {
    self.set(pitch_dest, 1);
    if (self.get(music_pitch) > kBackToNormal) {
      self.set(music_pitch, 1);
      Override(*this, 1);
      call(kit::builtin<"instance_destroy">);
    }
  } else if (call(kit::builtin<"abs">, self.get(pitch_dest) - self.get(music_pitch)) < kReached) {
    self.set(pitch_dest, kHighest - call(kit::builtin<"random">, kDepth) * self.get(spooky_amt));
  }

  const Value pitch = self.get(music_pitch);
  const Value dest = self.get(pitch_dest);
  if (pitch > dest) self.add(msp, -kPull);
  if (pitch < dest) self.add(msp, kPull);
  // While dying the glide back is not limited.
  if (!dying) self.set(msp, call(kit::builtin<"clamp">, self.get(msp), -kTopSpeed, kTopSpeed));
  self.set(music_pitch, self.get(music_pitch) + self.get(msp));
  if (self.get(music_pitch) > 1) {
    self.set(msp, 0);
    self.set(music_pitch, 1);
  }
  if (self.get(music_pitch) < kLowest) self.set(music_pitch, kLowest);
  Override(*this, self.get(music_pitch));
}
