// The share of its full level at which the music master now holds its song: loops that follow
// the music fade out and in with it in that proportion.
#pragma once
#include <optional>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace audio {

// Nothing while no music master wants a track (no master, or its `track` is -1). Otherwise the
// song's gain over its track volume times the music option; `whenSilent` when that level is 0
// or less (no track current).
inline std::optional<kit::Value> MusicFadeShare(kit::Body& b, double whenSilent) {
  if (!kit::truth(b.call(kit::builtin<"instance_exists">, OBJ_musicmaster))) return std::nullopt;
  const kit::Through music = b.at(OBJ_musicmaster);
  if (music.get(kit::var<"track">) == -1) return std::nullopt;
  const kit::Value current = music.get(kit::var<"current_track">);
  kit::Value m = 0;
  if (!(current == -1)) m = music.get(kit::var<"track_volume">)[current] * b.global.get(kit::var<"music_scaler">);
  const kit::Value g = b.call(kit::builtin<"audio_sound_get_gain">, music.get(kit::var<"current_song">));
  if (m > 0) return g / m;
  return kit::Value(whenSilent);
}

// The pitch of a loop under slow motion, as the sound-effect master bends effects.
inline kit::Value SlowMotionPitch(kit::Body& b) {
  return 1 - (1 - b.global.get(kit::var<"slowdown">)) / 0.8 * 0.6;
}

}  // namespace audio
