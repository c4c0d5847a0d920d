// obj_sfxmaster and its twin obj_sfxmaster_old: the one place sound effects start. Each end
// step it places the listener, turns the queued six-value requests into voices (sharing the
// gain among copies of one sound started at positions together) and keeps every voice it
// started bent by slow motion and scaled by the effect volume option while it plays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

auto& temp_sfx_list = V<"temp_sfx_list">;
auto& temp_sfx_x_list = V<"temp_sfx_x_list">;
auto& temp_sfx_y_list = V<"temp_sfx_y_list">;
auto& temp_sfx_intensity_list = V<"temp_sfx_intensity_list">;
auto& sfx_list = V<"sfx_list">;
auto& sfx_x_list = V<"sfx_x_list">;
auto& sfx_y_list = V<"sfx_y_list">;
auto& sfx_intensity_list = V<"sfx_intensity_list">;
auto& sfx_pitch_list = V<"sfx_pitch_list">;
auto& sfx_vol_list = V<"sfx_vol_list">;
auto& prev_sfx_scale = V<"prev_sfx_scale">;
auto& new_sound = V<"new_sound">;
auto& sound = V<"sound">;

auto& sfx_queue = V<"sfx_queue">;
auto& frame_sounds = V<"frame_sounds">;
auto& listener_x = V<"listener_x">;
auto& listener_y = V<"listener_y">;
auto& sfx_scaler = V<"sfx_scaler">;
auto& mode = V<"mode">;
auto& slowdown = V<"slowdown">;
auto& xview = V<"xview">;
auto& yview = V<"yview">;
auto& wview = V<"wview">;
auto& hview = V<"hview">;

// The listener sits this far above the player's origin, at the head.
constexpr double kHeadLift = 30;
// The listener stands back from the room plane.
constexpr double kListenerZ = -500;
// A positional request carries this far per unit of intensity; it is still started up to
// twice as far.
constexpr double kReach = 300;
// Intensity of a request whose pitch slow motion never bends, and the pitch kept for it.
constexpr double kUnbentIntensity = -1000;
constexpr double kUnbentPitch = -999;
// Plain requests and their priority.
constexpr double kNoPosition = -1;
constexpr double kPlainPriority = 50;
// In the versus mode every request is plain, a little quieter and heard twice as far.
constexpr double kVersusVolume = 0.8;
// How far slow motion pulls a pitch down: 0.6 / 0.8 of the time lost.
constexpr double kPitchBend = 0.75;

// The parallel lists of the voices started at positions this step, then of the tracked ones.
kit::Var* const kTempLists[] = {&temp_sfx_list, &temp_sfx_x_list, &temp_sfx_y_list, &temp_sfx_intensity_list};
kit::Var* const kTrackedLists[] = {&sfx_list, &sfx_pitch_list, &sfx_x_list, &sfx_y_list, &sfx_intensity_list,
                                   &sfx_vol_list};

void Create(kit::Body& b) {
  b.global.set(sfx_queue, b.call(B<"ds_queue_create">));
  for (kit::Var* list : kTempLists) b.self.set(*list, b.call(B<"ds_list_create">));
  for (kit::Var* list : {&sfx_list, &sfx_x_list, &sfx_y_list, &sfx_intensity_list, &sfx_pitch_list, &sfx_vol_list})
    b.self.set(*list, b.call(B<"ds_list_create">));
  b.self.set(prev_sfx_scale, b.global.get(sfx_scaler));
  b.global.set(frame_sounds, b.call(B<"ds_list_create">));
  b.global.set(listener_x, 0);
  b.global.set(listener_y, 0);
}

bool Exists(kit::Body& b, int32_t object) { return kit::truth(b.call(B<"instance_exists">, object)); }

// At the player's head, else at the tied-up player's, else (and always in the versus mode) at
// the centre of the view.
void PlaceListener(kit::Body& b) {
  Value x, y;
  const int32_t heard[] = {OBJ_player, OBJ_player_tiedup};
  bool placed = false;
  if (b.global.get(mode) == 0) {
    for (int32_t object : heard) {
      if (!Exists(b, object)) continue;
      x = b.at(object).get(V<"x">);
      y = b.at(object).get(V<"y">) - kHeadLift;
      placed = true;
      break;
    }
  }
  if (!placed) {
    x = b.global.get(xview) + b.global.get(wview) / 2;
    y = b.global.get(yview) + b.global.get(hview) / 2;
  }
  b.global.set(listener_x, x);
  b.global.set(listener_y, y);
  b.call(B<"audio_listener_set_position">, 0, x, y, kListenerZ);
  b.call(B<"audio_listener_set_orientation">, 0, 0, 1, 0, 0, 0, 1);
}

// Sounds started at positions this step: each distinct sound once with its count, and for
// every voice of the temporary lists the row of its sound.
struct PositionedCopies {
  std::vector<Value> sounds;
  std::vector<int32_t> counts;
  std::vector<size_t> rowOfVoice;

  void Add(const Value& s) {
    for (size_t i = 0; i < sounds.size(); ++i) {
      if (sounds[i] == s) {
        ++counts[i];
        rowOfVoice.push_back(i);
        return;
      }
    }
    sounds.push_back(s);
    counts.push_back(1);
    rowOfVoice.push_back(sounds.size() - 1);
  }
};

void Append(kit::Body& b, kit::Var& list, const Value& v) { b.call(B<"ds_list_add">, b.self.get(list), v); }

void StartRequests(kit::Body& b, PositionedCopies* copies) {
  auto& random = B<"random">;
  const Value queue = b.global.get(sfx_queue);
  auto take = [&] { return b.call(B<"ds_queue_dequeue">, queue); };
  while (!kit::truth(b.call(B<"ds_queue_empty">, queue))) {
    const Value s = take();
    Value x = take();
    Value y = take();
    Value intensity = take();
    const Value spread = take();
    Value volume = take();

    const Value up = b.call(random, spread / 2);
    Value pitch = 1 + up - b.call(random, spread / 2);
    if (intensity == kUnbentIntensity) pitch = kUnbentPitch;
    if (b.global.get(mode) == 1) {
      intensity = intensity * 2;
      volume = volume * kVersusVolume;
      x = kNoPosition;
      y = kNoPosition;
    }

    if (x == kNoPosition && y == kNoPosition) {
      b.self.set(new_sound, b.call(B<"audio_play_sound">, s, kPlainPriority, false));
      const Value voice = b.self.get(new_sound);
      b.call(B<"audio_sound_gain">, voice, volume * b.self.get(prev_sfx_scale), 0);
      // The start pitch is applied by the upkeep of this same step.
      Append(b, sfx_list, voice);
      Append(b, sfx_pitch_list, pitch);
      Append(b, sfx_x_list, x);
      Append(b, sfx_y_list, y);
      Append(b, sfx_intensity_list, intensity);
      Append(b, sfx_vol_list, volume);
      continue;
    }

    const Value d =
        b.call(B<"point_distance">, x, y, b.global.get(listener_x), b.global.get(listener_y));
    // Written as "not within" so a request without a number for its reach is dropped too.
    if (!(d <= 2 * kReach * intensity)) continue;
    copies->Add(s);
    const Value falloff = intensity * 100;
    b.self.set(new_sound, b.call(B<"audio_play_sound_at">, s, x, y, 0, falloff, falloff, 1, false, intensity));
    const Value voice = b.self.get(new_sound);
    b.call(B<"audio_sound_pitch">, voice, pitch);
    b.call(B<"audio_sound_gain">, voice, volume, 0);
    Append(b, temp_sfx_list, voice);
    Append(b, temp_sfx_x_list, x);
    Append(b, temp_sfx_y_list, y);
    Append(b, temp_sfx_intensity_list, intensity);
  }
}

// Copies of one sound started at positions together share its volume.
void ShareAmongCopies(kit::Body& b, const PositionedCopies& copies) {
  auto at = [&](kit::Var& list, size_t i) { return b.call(B<"ds_list_find_value">, b.self.get(list), static_cast<int>(i)); };
  // The temporary lists were emptied at the start of this step: they hold this step's voices.
  for (size_t i = 0; i < copies.rowOfVoice.size(); ++i) {
    const Value voice = at(temp_sfx_list, i);
    const double count = copies.counts[copies.rowOfVoice[i]];
    const Value g = b.call(B<"audio_sound_get_gain">, voice) / count;
    b.call(B<"audio_sound_gain">, voice, g * b.self.get(prev_sfx_scale), 0);
    Append(b, sfx_list, voice);
    Append(b, sfx_pitch_list, b.call(B<"audio_sound_get_pitch">, voice));
    Append(b, sfx_x_list, at(temp_sfx_x_list, i));
    Append(b, sfx_y_list, at(temp_sfx_y_list, i));
    Append(b, sfx_intensity_list, at(temp_sfx_intensity_list, i));
    Append(b, sfx_vol_list, g);
  }
}

// Every tracked voice: dropped once it has stopped, else bent by slow motion and, after a
// change of the volume option, given its gain again.
void KeepTrackedVoices(kit::Body& b, bool scaleChanged) {
  auto list = [&](kit::Var& l) { return b.self.get(l); };
  int32_t i = 0;
  while (i < b.call(B<"ds_list_size">, list(sfx_list)).i32()) {
    b.self.set(sound, b.call(B<"ds_list_find_value">, list(sfx_list), i));
    const Value voice = b.self.get(sound);
    const Value p = b.call(B<"ds_list_find_value">, list(sfx_pitch_list), i);
    if (!kit::truth(b.call(B<"audio_is_playing">, voice))) {
      for (kit::Var* l : kTrackedLists) b.call(B<"ds_list_delete">, list(*l), i);
      continue;
    }
    if (!(p == kUnbentPitch)) {
      b.call(B<"audio_sound_pitch">, voice, p - kPitchBend * (1 - b.global.get(slowdown)));
    }
    if (scaleChanged) {
      const Value base = b.call(B<"ds_list_find_value">, list(sfx_vol_list), i);
      b.call(B<"audio_sound_gain">, voice, base * b.self.get(prev_sfx_scale), 0);
    }
    ++i;
  }
}

void EndStep(kit::Body& b) {
  b.call(B<"ds_list_clear">, b.global.get(frame_sounds));
  for (kit::Var* list : kTempLists) b.call(B<"ds_list_clear">, b.self.get(*list));
  bool scaleChanged = false;
  if (!(b.self.get(prev_sfx_scale) == b.global.get(sfx_scaler))) {
    scaleChanged = true;
    b.self.set(prev_sfx_scale, b.global.get(sfx_scaler));
  }
  PositionedCopies copies;
  PlaceListener(b);
  StartRequests(b, &copies);
  ShareAmongCopies(b, copies);
  KeepTrackedVoices(b, scaleChanged);
}

// The bullets' whiz loops on voices of their own; nothing else ends with the room.
void RoomEnd(kit::Body& b) { b.call(B<"audio_stop_sound">, SND_bullet_whiz); }

}  // namespace

KIT_OBJECT_EVENT(obj_sfxmaster, Create, 0) { Create(*this); }
KIT_OBJECT_EVENT(obj_sfxmaster, Step, 2) { EndStep(*this); }
KIT_OBJECT_EVENT(obj_sfxmaster, Other, 5) { RoomEnd(*this); }

KIT_OBJECT_EVENT(obj_sfxmaster_old, Create, 0) { Create(*this); }
KIT_OBJECT_EVENT(obj_sfxmaster_old, Step, 2) { EndStep(*this); }
KIT_OBJECT_EVENT(obj_sfxmaster_old, Other, 5) { RoomEnd(*this); }
