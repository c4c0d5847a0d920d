// Sound requests: short effects go onto the sound-effect master's queue as six values (sound,
// x, y, intensity, pitch spread, volume), at most once per frame for the plain requests and not
// at all for positional ones while game time stands still. Looping room sounds, audio loopers
// and the sudden music stop start or change their sounds at once.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

// x and y of a request that has no position.
constexpr double kNoPosition = -1;
// Intensity of a plain request whose pitch may follow slow motion.
constexpr double kPlainIntensity = -1;
// Intensity marking a sound whose pitch slow motion never bends.
constexpr double kUnbentIntensity = -1000;
// Room sounds start at this priority, silent, and fade in by their own step.
constexpr double kRoomSoundPriority = 50;

}  // namespace

KIT_SCRIPT(play_sound) {
  const Value& sound = arg(0);
  const Value sounds = global.get(V<"frame_sounds">);
  if (!(call(B<"ds_list_find_index">, sounds, sound) == -1)) return {};
  call(B<"ds_queue_enqueue">, global.get(V<"sfx_queue">), sound, kNoPosition, kNoPosition, kPlainIntensity, arg(1), 1);
  call(B<"ds_list_add">, sounds, sound);
  return {};
}

KIT_SCRIPT(play_sound_basic) {
  const Value& sound = arg(0);
  if (kit::truth(arg(2))) return call(B<"audio_play_sound">, sound, arg(1), arg(2));
  const Value sounds = global.get(V<"frame_sounds">);
  if (call(B<"ds_list_find_index">, sounds, sound) == -1) {
    call(B<"ds_list_add">, sounds, sound);
    call(B<"ds_queue_enqueue">, global.get(V<"sfx_queue">), sound, kNoPosition, kNoPosition, kUnbentIntensity, 0, 1);
  }
  // Every plain call also gives the cue of its own, played at once.
  return call(B<"audio_play_sound">, SND_play_basic, 0, false);
}

KIT_SCRIPT(play_sound_pos) {
  if (!(global.get(V<"fr">) == 0)) {
    call(B<"ds_queue_enqueue">, global.get(V<"sfx_queue">), arg(0), arg(1), arg(2), arg(3), arg(4), 1);
  }
  return {};
}

KIT_SCRIPT(play_sound_ext) {
  if (!(global.get(V<"fr">) == 0)) {
    const Value volume = call(B<"min">, arg(5), 1);
    call(B<"ds_queue_enqueue">, global.get(V<"sfx_queue">), arg(0), arg(1), arg(2), arg(3), arg(4), volume);
  }
  return {};
}

KIT_SCRIPT(create_roomsfx) {
  const Value sfx = call(kit::script<"instance_create">, 0, 0, OBJ_roomsfx);
  const Value voice = call(B<"audio_play_sound">, arg(0), kRoomSoundPriority, true);
  at(sfx).set(V<"my_sfx">, voice);
  at(sfx).set(V<"vol">, arg(1));
  at(sfx).set(V<"fadein_spd">, arg(2));
  call(B<"audio_sound_gain">, at(sfx).get(V<"my_sfx">), 0, 0);
  return sfx;
}

KIT_SCRIPT(create_audio_looper) {
  self.set(V<"newobj">, call(kit::script<"instance_create">, self.get(V<"x">), self.get(V<"y">), OBJ_audiolooper));
  const Value looper = self.get(V<"newobj">);
  at(looper).set(V<"parent">, self.get(V<"id">));
  at(looper).set(V<"sound_id">, arg(0));
  at(looper).set(V<"range">, arg(1));
  return looper;
}

KIT_SCRIPT(stop_music_sudden) {
  for (kit::Obj music : with(OBJ_musicmaster)) {
    call(B<"audio_sound_gain">, music.get(V<"current_song">), 0, 0);
    music.set(V<"current_track">, -1);
    music.set(V<"track">, -1);
  }
  return {};
}
