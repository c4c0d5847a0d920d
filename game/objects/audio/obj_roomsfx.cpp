// obj_roomsfx: a room's ambience loop without position. It fades in after it starts, follows
// the music's fades unless told not to, and fades out and ends on request. create_roomsfx starts
// its voice.
#include "game/kit/kit.h"
#include "game/objects/audio/music_fade.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

auto& my_sfx = V<"my_sfx">;
auto& vol = V<"vol">;
auto& fadein_spd = V<"fadein_spd">;
auto& fadein_amt = V<"fadein_amt">;
auto& fadeout = V<"fadeout">;
auto& my_vol = V<"my_vol">;
auto& vol_scale = V<"vol_scale">;
auto& override_scaler = V<"override_scaler">;
auto& ignore_music_vol = V<"ignore_music_vol">;
auto& sfx_scaler = V<"sfx_scaler">;

constexpr double kFadeOutStep = 0.01;

}  // namespace

KIT_OBJECT_EVENT(obj_roomsfx, Create, 0) {
  self.set(my_sfx, -1);
  self.set(vol, 1);
  self.set(fadein_spd, 1);
  self.set(fadein_amt, 0);
  self.set(fadeout, false);
  self.set(my_vol, 1);
  self.set(override_scaler, false);
  self.set(ignore_music_vol, false);
}

KIT_OBJECT_EVENT(obj_roomsfx, Step, 0) {
  const Value voice = self.get(my_sfx);
  call(B<"audio_sound_pitch">, voice, audio::SlowMotionPitch(*this));
  if (self.get(fadein_amt) < 1) {
    self.add(fadein_amt, self.get(fadein_spd));
    if (self.get(fadein_amt) > 1) self.set(fadein_amt, 1);
  }

  if (kit::truth(self.get(fadeout))) {
    self.add(my_vol, -kFadeOutStep);
    if (self.get(my_vol) <= 0) call(B<"instance_destroy">);
    call(B<"audio_sound_gain">, voice, self.get(my_vol) * global.get(sfx_scaler), 0);
    return;
  }
  self.set(my_vol, self.get(vol) * self.get(fadein_amt));
  const std::optional<Value> share =
      kit::truth(self.get(ignore_music_vol)) ? std::nullopt : audio::MusicFadeShare(*this, 1);
  if (!share) {
    call(B<"audio_sound_gain">, voice, self.get(my_vol) * global.get(sfx_scaler), 0);
    return;
  }
  self.set(vol_scale, kit::truth(self.get(override_scaler)) ? Value(1) : *share);
  call(B<"audio_sound_gain">, voice, self.get(my_vol) * global.get(sfx_scaler) * self.get(vol_scale), 0);
}

KIT_OBJECT_EVENT(obj_roomsfx, CleanUp, 0) { call(B<"audio_stop_sound">, self.get(my_sfx)); }
