// obj_audiolooper: a looping sound on an emitter of its own where it was made (a generator, a
// fan, a television). Its gain falls with the listener's distance, follows the music's fades or
// its own fade-out, and it ends with the instance that made it.
#include "game/kit/kit.h"
#include "game/objects/audio/music_fade.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

auto& sound_id = V<"sound_id">;
auto& range = V<"range">;
auto& parent = V<"parent">;
auto& start_position = V<"start_position">;
auto& max_volume = V<"max_volume">;
auto& volume = V<"volume">;
auto& vol_scale = V<"vol_scale">;
auto& fadeout = V<"fadeout">;
auto& mute = V<"mute">;
auto& playing_sound = V<"playing_sound">;
auto& emitter = V<"emitter">;
auto& sound = V<"sound">;
auto& sfx_scaler = V<"sfx_scaler">;

constexpr double kNoFalloff = -1;
constexpr double kLoopPriority = 1;
// Full presence up to `range`, fading to silence over the next 0.75 x `range`.
constexpr double kFadeBand = 0.75;
constexpr double kFadeOutStep = 0.01;

// The loop starts on the first step, so the creator can set its parameters after creating it.
void Start(kit::Body& b) {
  b.self.set(emitter, b.call(B<"audio_emitter_create">));
  const Value reach = b.self.get(range);
  if (!(reach == kNoFalloff)) b.call(B<"audio_emitter_falloff">, b.self.get(emitter), reach, reach, 1);
  b.self.set(sound, b.call(B<"audio_play_sound_on">, b.self.get(emitter), b.self.get(sound_id), 1, true));
  if (!(b.self.get(start_position) == 0)) {
    b.call(B<"audio_sound_set_track_position">, b.self.get(sound), b.self.get(start_position));
  }
  b.self.set(playing_sound, true);
  // 1 stands for the sound's own gain.
  if (b.self.get(max_volume) == 1) {
    b.self.set(max_volume, b.call(B<"audio_sound_get_gain">, b.self.get(sound_id)));
    b.self.set(volume, b.self.get(max_volume));
  }
}

Value DistanceGain(kit::Body& b, const Value& d) {
  const Value reach = b.self.get(range);
  const Value top = b.self.get(max_volume);
  // A looper of no reach is heard only on its own spot (the fade band would divide by 0).
  if (reach == 0) return d <= 0 ? top : Value(0);
  return b.call(B<"clamp">, top * (1 - (d - reach) / (kFadeBand * reach)), 0, top);
}

void Play(kit::Body& b) {
  const Value x = b.self.get(V<"x">);
  const Value y = b.self.get(V<"y">);
  const Value voice = b.self.get(sound);
  b.call(B<"audio_emitter_position">, b.self.get(emitter), x, y, 0);
  b.call(B<"audio_sound_pitch">, voice, audio::SlowMotionPitch(b));
  const Value d = b.call(B<"point_distance">, x, y, b.global.get(V<"listener_x">), b.global.get(V<"listener_y">));
  b.self.set(volume, DistanceGain(b, d));
  if (kit::truth(b.self.get(fadeout))) {
    b.self.add(vol_scale, -kFadeOutStep);
    if (b.self.get(vol_scale) <= 0) b.call(B<"instance_destroy">);
  } else {
    b.self.set(vol_scale, audio::MusicFadeShare(b, 1).value_or(Value(1)));
  }
  b.call(B<"audio_sound_gain">, voice, b.self.get(vol_scale) * b.self.get(volume) * b.global.get(sfx_scaler), 0);
  if (kit::truth(b.self.get(mute))) b.call(B<"audio_sound_gain">, voice, 0, 0);
}

}  // namespace

KIT_OBJECT_EVENT(obj_audiolooper, Create, 0) {
  self.set(sound_id, 53);
  self.set(range, 400);
  self.set(parent, -1);
  self.set(start_position, 0);
  self.set(max_volume, 1);
  self.set(volume, 1);
  self.set(vol_scale, 1);
  self.set(fadeout, false);
  self.set(mute, false);
  self.set(playing_sound, false);
}

KIT_OBJECT_EVENT(obj_audiolooper, Step, 0) {
  if (!kit::truth(self.get(playing_sound))) Start(*this);
  if (kit::truth(self.get(playing_sound))) Play(*this);
  if (!kit::truth(call(B<"instance_exists">, self.get(parent)))) call(B<"instance_destroy">);
}

// A looper that never ran a step owns no voice and no emitter.
KIT_OBJECT_EVENT(obj_audiolooper, CleanUp, 0) {
  if (!kit::truth(self.get(playing_sound))) return;
  call(B<"audio_stop_sound">, self.get(sound));
  call(B<"audio_emitter_free">, self.get(emitter));
}
